#include "patch_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstring>

#include "safe_file.h"

extern char **environ;

namespace {

// The first line of what the program said on standard error.
std::string first_line(const std::string &s)
{
    const size_t nl = s.find('\n');
    return nl == std::string::npos ? s : s.substr(0, nl);
}

} // namespace

std::vector<std::string> ql_patch_arguments(const ql_patch_request_t &r)
{
    // As the comparison ran: a missing file is an empty one.
    std::vector<std::string> a = {diff_get_program(), "-N", "-u"};
    if (r.opts.ignore_case)
        a.emplace_back("--ignore-case");
    if (r.opts.ignore_all_space)
        a.emplace_back("--ignore-all-space");
    if (r.opts.ignore_space_changes)
        a.emplace_back("--ignore-space-change");
    if (r.opts.ignore_blank_lines)
        a.emplace_back("--ignore-blank-lines");
    // A label is a value of its own (-L then the text), so one starting
    // with '-' is never read as an option.
    if (!r.left_label.empty() && !r.right_label.empty()) {
        a.insert(a.end(), {"-L", r.left_label, "-L", r.right_label});
    }
    a.insert(a.end(), {"--", r.left, r.right});
    return a;
}

void ql_patch_cancel(ql_patch_cancel_t *c)
{
    std::lock_guard<std::mutex> hold(c->lock);
    c->cancelled = true;
    // Not yet waited for, so the id is still the program's.
    if (c->pid > 0)
        kill(c->pid, SIGKILL);
}

std::string ql_patch_write(const ql_patch_request_t &r, const std::string &path, ql_patch_cancel_t *cancel)
{
    ql_patch_cancel_t own;
    if (cancel == nullptr)
        cancel = &own;
    const std::vector<std::string> args = ql_patch_arguments(r);
    std::string said;
    int status = -1;
    int spawn_err = 0;
    const int err = ql_file_replace_by(
        path,
        [&](int out_fd) -> int {
            int err_pipe[2];
            if (pipe2(err_pipe, O_CLOEXEC) != 0)
                return errno;
            std::vector<char *> argv;
            for (const std::string &s : args)
                argv.push_back(const_cast<char *>(s.c_str()));
            argv.push_back(nullptr);
            posix_spawn_file_actions_t fa;
            posix_spawn_file_actions_init(&fa);
            posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
            posix_spawn_file_actions_adddup2(&fa, err_pipe[1], 2);
            posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
            pid_t pid = -1;
            {
                // A cancel either comes before the program starts, which it
                // then never does, or finds it named.
                std::lock_guard<std::mutex> hold(cancel->lock);
                if (!cancel->cancelled)
                    spawn_err = posix_spawn(&pid, args[0].c_str(), &fa, nullptr, argv.data(), environ);
                if (!cancel->cancelled && spawn_err == 0)
                    cancel->pid = pid;
            }
            posix_spawn_file_actions_destroy(&fa);
            close(err_pipe[1]);
            if (spawn_err != 0 || pid <= 0) {
                close(err_pipe[0]);
                return spawn_err != 0 ? spawn_err : ECANCELED;
            }
            char buf[4096];
            for (;;) {
                const ssize_t n = read(err_pipe[0], buf, sizeof buf);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                if (said.size() < 65536)
                    said.append(buf, static_cast<size_t>(n));
            }
            close(err_pipe[0]);
            // Ended, but not yet waited for: a cancel from now on has
            // nothing to end, and never reaches a process given its id.
            siginfo_t si;
            while (waitid(P_PID, static_cast<id_t>(pid), &si, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
            }
            bool cancelled;
            {
                std::lock_guard<std::mutex> hold(cancel->lock);
                cancel->pid = -1;
                cancelled = cancel->cancelled;
            }
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            if (cancelled)
                return ECANCELED;
            // 0: the same, 1: they differ; anything else is a failure.
            if (WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1))
                return 0;
            return ECHILD;
        },
        false);
    if (err == 0)
        return {};
    if (err == ECANCELED) {
        cancel->stopped = true;
        return "cancelled";
    }
    if (spawn_err != 0)
        return args[0] + " cannot be run: " + std::strerror(spawn_err);
    if (err == ECHILD && status != -1) {
        if (!said.empty())
            return first_line(said);
        if (WIFEXITED(status))
            return args[0] + " ended with exit status " + std::to_string(WEXITSTATUS(status)) + ".";
        return args[0] + " did not end normally.";
    }
    return "cannot write " + path + ": " + ql_file_error_text(err);
}
