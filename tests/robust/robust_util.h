// Helpers of the bad-input tables: a private temporary folder, files of
// given bytes, and running a program with a guard against its hang.
#pragma once

#include "../hang_guard.h"
#include "../proc_files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ql_robust {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it.
// Mode 0755 so that a test can drop root and still reach the files in it.
class TempDir {
public:
    TempDir()
    {
        const char *t = std::getenv("TMPDIR");
        std::string tmpl = std::string(t && *t ? t : "/tmp") + "/ql-robust-XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()) == nullptr)
            std::abort();
        path_ = buf.data();
        chmod(path_.c_str(), 0755);
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
};

// Readable to all whatever the umask: some rows read the files as an
// unprivileged user.
inline void write_file(const std::string &path, std::string_view bytes)
{
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    chmod(path.c_str(), 0644);
}

inline std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct RunResult {
    bool timed_out = false;
    bool exited = false;
    int status = -1;  // exit status, or the signal when it did not exit
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs argv (argv[0] a path) with the extra environment entries, and kills
// it when it has not ended within the limit (by default the hang limit,
// which only a hang reaches). Its standard input is a pipe that stays open
// and empty, as a terminal nobody types into: whatever reads it waits.
inline RunResult run(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                     const std::string &scratch_dir, std::chrono::seconds limit = qltest::k_hang_limit,
                     const std::string &cwd = {})
{
    RunResult r;
    std::string out_path = scratch_dir + "/.run-out", err_path = scratch_dir + "/.run-err";
    int input[2];
    if (pipe(input) != 0)
        return r;
    pid_t pid = fork();
    if (pid == 0) {
        close(input[1]);
        int in = input[0];
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0)
            _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(126);
        for (const auto &e : env)
            putenv(const_cast<char *>(e.c_str()));
        std::vector<char *> args;
        for (const auto &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(input[0]);
    const int st = qltest::wait_for_child(pid, limit, &r.timed_out);
    close(input[1]);
    r.exited = WIFEXITED(st);
    r.status = r.exited ? WEXITSTATUS(st) : (WIFSIGNALED(st) ? WTERMSIG(st) : -1);
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    return r;
}

// The four switches one at a time, after none at all.
inline const char *const k_option_names[] = {"no_option", "ignore_case", "ignore_all_space",
                                             "ignore_space_changes", "ignore_blank_lines"};

using qltest::names_in;
using qltest::unnamed_files_in;

} // namespace ql_robust
