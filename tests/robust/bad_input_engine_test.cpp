// Hostile and awkward inputs given to the diff engine directly: each class
// with no option and with each of the four options must finish, leave a
// sound record (every row and text reachable) and tell the truth about how
// the diff program's run ended.

#include "bad_inputs.h"
#include "diff.h"
#include "layout_check.h"
#include "ql_prefs.h"
#include "robust_util.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <grp.h>
#include <string>
#include <vector>

namespace {

using namespace ql_robust;

struct Summary {
    int outcome = -1, n_newlines = -1, n_diffs = -1;
    std::string message, fault;
};

Summary summarise(diff_file_t *f)
{
    return {f->outcome, f->n_newlines, f->n_diffs, f->message, ql_check::record(f)};
}

// Runs the comparison in a child that has dropped root (when the tests run
// as root), and brings its summary back.
Summary compare_unprivileged(const Inputs &in, const diff_opts_t &opts)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (geteuid() == 0
            && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0
                || setresuid(65534, 65534, 65534) != 0))
            _exit(3);
        diff_file(in.left.c_str(), in.right.c_str(), the_file, &opts);
        Summary s = summarise(the_file);
        std::string msg = std::to_string(s.outcome) + "\n" + std::to_string(s.n_newlines) + "\n"
                        + std::to_string(s.n_diffs) + "\n" + s.message + "\n" + s.fault + "\n";
        if (write(fds[1], msg.data(), msg.size()) < 0)
            _exit(4);
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "child status " << st;
    Summary s;
    std::vector<std::string> parts;
    size_t pos = 0;
    for (size_t nl; (nl = text.find('\n', pos)) != std::string::npos; pos = nl + 1)
        parts.push_back(text.substr(pos, nl - pos));
    if (parts.size() == 5)
        s = {std::stoi(parts[0]), std::stoi(parts[1]), std::stoi(parts[2]), parts[3], parts[4]};
    return s;
}

class BadInputEngine : public ::testing::TestWithParam<std::tuple<size_t, int>> {
protected:
    void SetUp() override
    {
        ql_prefs_set_defaults();
        // Standard input is a pipe that never ends: a child that reads it hangs.
        ASSERT_EQ(pipe(stdin_pipe_), 0);
        saved_stdin_ = dup(0);
        dup2(stdin_pipe_[0], 0);
        saved_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        const char *tmp = getenv("TMPDIR");
        saved_tmpdir_ = tmp ? tmp : "";
    }
    void TearDown() override
    {
        if (saved_tmpdir_.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", saved_tmpdir_.c_str(), 1);
        std::filesystem::current_path(saved_cwd_);
        dup2(saved_stdin_, 0);
        close(saved_stdin_);
        close(stdin_pipe_[0]);
        close(stdin_pipe_[1]);
        if (the_file->magic == QL_FILE_MAGIC)
            diff_free_file();
    }
    TempDir dir_;
    int stdin_pipe_[2] = {-1, -1};
    int saved_stdin_ = -1;
    std::filesystem::path saved_cwd_;
    std::string saved_tmpdir_;
};

TEST_P(BadInputEngine, FinishesSoundAndTellsTheOutcome)
{
    const Row &row = k_rows[std::get<0>(GetParam())];
    const int option = std::get<1>(GetParam());
    diff_opts_t opts{};
    int32_t *switches[] = {nullptr, &opts.ignore_case, &opts.ignore_all_space,
                           &opts.ignore_space_changes, &opts.ignore_blank_lines};
    if (switches[option])
        *switches[option] = 1;

    if (row.tmpdir)
        setenv("TMPDIR", (dir_ / row.tmpdir).c_str(), 1);
    Inputs in = row.make(dir_);
    Summary s;
    if (row.drop_root) {
        s = compare_unprivileged(in, opts);
    } else {
        diff_file(in.left.c_str(), in.right.c_str(), the_file, &opts);
        s = summarise(the_file);
    }
    g_fifo.reset();
    g_held.reset();

    EXPECT_EQ(s.fault, "") << "record not sound";
    EXPECT_EQ(s.outcome, row.outcome) << "message: " << s.message;
    if (row.n_newlines != ANY) {
        EXPECT_EQ(s.n_newlines, row.n_newlines);
    }
    if (row.n_diffs[option] != ANY) {
        EXPECT_EQ(s.n_diffs, row.n_diffs[option]);
    }
    if (row.message_has == nullptr) {
        EXPECT_EQ(s.message, "");
    } else {
        EXPECT_NE(s.message.find(row.message_has), std::string::npos) << s.message;
    }
    if (row.more && !row.drop_root && s.fault.empty())
        row.more(the_file);
}

std::string row_name(const ::testing::TestParamInfo<std::tuple<size_t, int>> &info)
{
    return std::string(k_rows[std::get<0>(info.param)].name) + "__"
         + ql_robust::k_option_names[std::get<1>(info.param)];
}

// A line of tabs can be wider than 32 bits of columns: the widths that feed
// the scrollers are counted in 64 bits, whole, never wrapping around.
TEST(WideLine, TabsWiderThan32BitsGiveTheirWholeWidth)
{
    TempDir dir;
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1); // the setter writes the store
    ql_prefs_set_defaults();
    ql_prefs_set_tab_width(16);
    const size_t n = (1u << 27) + (1u << 20); // 16 columns each: past 2^31
    const int64_t tabs = int64_t(n) * 16;
    diff_opts_t opts{};
    {
        const std::string left(n, '\t');
        diff_build_from_text(the_file, left, "", &opts); // one line, on both sides
        EXPECT_EQ(diff_get_longest_line_on_left(the_file), tabs + 1); // the terminator's column
        EXPECT_EQ(diff_get_longest_line_on_right(the_file), tabs + 1);
    }
    std::string output = "0a1\n> ";
    output.append(n, '\t');
    output += "\n";
    diff_build_from_text(the_file, "", output, &opts);
    EXPECT_GT(diff_get_longest_line_on_right(the_file), tabs);
    EXPECT_LE(diff_get_longest_line_on_right(the_file), tabs + 2 + 16);
    diff_free_file();
}

// The rows about the preference store are for qlview only.
INSTANTIATE_TEST_SUITE_P(Table, BadInputEngine,
                         ::testing::Combine(::testing::ValuesIn(rows_where([](const Row &r) {
                                                return !r.store;
                                            })),
                                            ::testing::Range(0, 5)),
                         row_name);

} // namespace
