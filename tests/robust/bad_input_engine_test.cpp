// Hostile and awkward inputs given to the diff engine directly: each class
// with no option and with each of the four options must finish, leave a
// sound record (every row and text reachable) and tell the truth about how
// the diff program's run ended.

#include "diff.h"
#include "layout_check.h"
#include "ql_prefs.h"
#include "robust_util.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <functional>
#include <grp.h>
#include <string>
#include <thread>

namespace {

using ql_robust::TempDir;
using ql_robust::write_file;

constexpr int ANY = -1;
const std::string MiB50(50u << 20, 'x');

struct Inputs {
    std::string left, right; // relative names are taken in the test's folder
};

struct Row {
    const char *name;
    std::function<Inputs(const TempDir &)> make;
    int outcome;
    int n_newlines;               // ANY: not checked
    std::array<int, 5> n_diffs;   // per option (none, then the four); ANY: not checked
    const char *message_has;      // nullptr: no message at all
    std::function<void(diff_file_t *)> more = nullptr;
    bool drop_root = false;       // run the comparison as an unprivileged user
};

std::array<int, 5> all(int n) { return {n, n, n, n, n}; }

Inputs pair(const TempDir &d, const std::string &l, std::string_view lb, const std::string &r,
            std::string_view rb)
{
    write_file(d / l, lb);
    write_file(d / r, rb);
    return {l, r};
}

// A FIFO fed once by a writer thread, as a shell's process substitution is.
struct Fifo {
    std::string path;
    std::thread writer;
    std::atomic<bool> done{false};
    Fifo(std::string p, std::string bytes) : path(std::move(p))
    {
        mkfifo(path.c_str(), 0644);
        writer = std::thread([this, bytes = std::move(bytes)] {
            int fd = open(path.c_str(), O_WRONLY);
            if (fd >= 0) {
                if (write(fd, bytes.data(), bytes.size()) < 0)
                    perror("write");
                close(fd);
            }
            done = true;
        });
    }
    ~Fifo()
    {
        if (!done) { // never opened by the engine: let the writer go
            int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
            while (!done)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (fd >= 0)
                close(fd);
        }
        writer.join();
    }
};
Fifo *g_fifo = nullptr; // the row's FIFO, released after the comparison

std::string many_lines(int n, int changed_at)
{
    std::string s;
    s.reserve(static_cast<size_t>(n) * 14);
    char buf[40];
    for (int i = 0; i < n; i++) {
        int len = std::snprintf(buf, sizeof buf, i == changed_at ? "LINE %d changed\n" : "line %d\n", i);
        s.append(buf, static_cast<size_t>(len));
    }
    return s;
}

void expect_one_change(diff_file_t *f, const char *right_text)
{
    ASSERT_GE(f->n_diffs, 1);
    ASSERT_EQ(f->diffs[0].type, DIFF_CHANGED);
    ASSERT_EQ(f->diffs[0].n_changes, 1) << "the note line is not content";
    EXPECT_STREQ(f->diffs[0].changes[0], right_text);
}

Row name_row(const char *row_name, const char *file_name)
{
    return {row_name,
            [file_name](const TempDir &d) {
                return pair(d, file_name, "a\nb\n", std::string(file_name) + ".right", "a\nc\n");
            },
            DIFF_OUTCOME_OK, 2, all(1), nullptr,
            [file_name](diff_file_t *f) {
                EXPECT_EQ(f->f1_path, file_name) << "the path is kept whole";
                EXPECT_FALSE(std::filesystem::exists("pwned")) << "a name ran a command";
            }};
}

const Row k_rows[] = {
    {"both_without_final_newline", [](const TempDir &d) { return pair(d, "l", "a\nb", "r", "a\nc"); },
     DIFF_OUTCOME_OK, 2, all(1), nullptr, [](diff_file_t *f) { expect_one_change(f, "> c"); }},
    {"left_without_final_newline", [](const TempDir &d) { return pair(d, "l", "a\nb", "r", "a\nb\n"); },
     DIFF_OUTCOME_OK, 2, {1, 1, 0, 0, 1}, nullptr,
     [](diff_file_t *f) {
         if (f->n_diffs)
             expect_one_change(f, "> b");
     }},
    {"right_without_final_newline", [](const TempDir &d) { return pair(d, "l", "a\nb\n", "r", "a\nb"); },
     DIFF_OUTCOME_OK, 2, {1, 1, 0, 0, 1}, nullptr,
     [](diff_file_t *f) {
         if (f->n_diffs)
             expect_one_change(f, "> b");
     }},
    {"crlf_against_lf", [](const TempDir &d) { return pair(d, "l", "a\r\nb\r\n", "r", "a\nb\n"); },
     DIFF_OUTCOME_OK, 2, {1, 1, 0, 0, 1}, nullptr,
     [](diff_file_t *f) { EXPECT_STREQ(f->bytes + f->newlines[0], "a\r") << "CR kept in the text"; }},
    {"lone_cr", [](const TempDir &d) { return pair(d, "l", "a\rb\nc\n", "r", "a\rB\nc\n"); },
     DIFF_OUTCOME_OK, 2, {1, 0, 1, 1, 1}, nullptr,
     [](diff_file_t *f) {
         if (f->n_diffs)
             expect_one_change(f, "> a\rB");
     }},
    {"nul_bytes_in_text",
     [](const TempDir &d) {
         return pair(d, "l", std::string_view("a\0b\nc\n", 6), "r", std::string_view("a\0c\nc\n", 6));
     },
     DIFF_OUTCOME_BINARY, 2, all(0), "Binary files "},
    {"nul_bytes_same_text",
     [](const TempDir &d) {
         return pair(d, "l", std::string_view("a\0b\n", 4), "r", std::string_view("a\0b\n", 4));
     },
     DIFF_OUTCOME_OK, 1, all(0), nullptr},
    {"two_binary_files",
     [](const TempDir &d) {
         return pair(d, "l", std::string_view("\x7f" "ELF\0\1\2\n\xff\xfe", 10), "r",
                     std::string_view("\x7f" "ELF\0\3\4\n\xff\xfe", 10));
     },
     DIFF_OUTCOME_BINARY, ANY, all(0), "Binary files "},
    {"directory_on_left",
     [](const TempDir &d) {
         std::filesystem::create_directory(d / "dir");
         write_file(d / "r", "a\n");
         return Inputs{"dir", "r"};
     },
     DIFF_OUTCOME_FAILED, 0, all(0), "No such file or directory"},
    {"directory_on_right",
     [](const TempDir &d) {
         std::filesystem::create_directory(d / "dir");
         write_file(d / "l", "a\n");
         return Inputs{"l", "dir"};
     },
     DIFF_OUTCOME_FAILED, 1, all(0), "No such file or directory"},
    {"two_directories",
     [](const TempDir &d) {
         std::filesystem::create_directory(d / "d1");
         std::filesystem::create_directory(d / "d2");
         write_file(d / "d1/f", "x\n");
         write_file(d / "d2/f", "y\n");
         return Inputs{"d1", "d2"};
     },
     DIFF_OUTCOME_FAILED, 0, all(0), "d1/f"},
    {"fifo_on_left",
     [](const TempDir &d) {
         g_fifo = new Fifo(d / "fifo", "a\nb\n");
         write_file(d / "r", "a\nc\n");
         return Inputs{d / "fifo", "r"};
     },
     DIFF_OUTCOME_OK, 2, all(1), nullptr,
     [](diff_file_t *f) {
         // Reload compares the same content again, under the same name.
         std::string l = f->f1_path, r = f->f2_path;
         diff_opts_t o = f->opts;
         diff_file(l.c_str(), r.c_str(), the_file, &o);
         EXPECT_EQ(f->f1_path, l);
         EXPECT_EQ(f->n_newlines, 2);
         EXPECT_EQ(f->n_diffs, 1);
         EXPECT_EQ(ql_check::record(f), "");
     }},
    {"fifo_on_right",
     [](const TempDir &d) {
         g_fifo = new Fifo(d / "fifo", "a\nc\n");
         write_file(d / "l", "a\nb\n");
         return Inputs{"l", d / "fifo"};
     },
     DIFF_OUTCOME_OK, 2, all(1), nullptr},
    {"unreadable_left",
     [](const TempDir &d) {
         Inputs in = pair(d, "l", "a\nb\n", "r", "a\nc\n");
         chmod((d / "l").c_str(), 0);
         return in;
     },
     DIFF_OUTCOME_FAILED, 0, all(0), "Permission denied", nullptr, true},
    {"unreadable_right",
     [](const TempDir &d) {
         Inputs in = pair(d, "l", "a\nb\n", "r", "a\nc\n");
         chmod((d / "r").c_str(), 0);
         return in;
     },
     DIFF_OUTCOME_FAILED, 2, all(0), "Permission denied", nullptr, true},
    {"left_vanished",
     [](const TempDir &d) {
         Inputs in = pair(d, "l", "a\nb\n", "r", "a\nc\n");
         std::filesystem::remove(d / "l");
         return in;
     },
     DIFF_OUTCOME_OK, 0, all(1), nullptr,
     [](diff_file_t *f) { EXPECT_EQ(f->diffs[0].type, DIFF_ADDED); }},
    {"right_vanished",
     [](const TempDir &d) {
         Inputs in = pair(d, "l", "a\nb\n", "r", "a\nc\n");
         std::filesystem::remove(d / "r");
         return in;
     },
     DIFF_OUTCOME_OK, 2, all(1), nullptr,
     [](diff_file_t *f) { EXPECT_EQ(f->diffs[0].type, DIFF_REMOVED); }},
    {"single_line_of_50_MiB",
     [](const TempDir &d) { return pair(d, "l", MiB50, "r", MiB50 + "y"); },
     DIFF_OUTCOME_OK, 1, all(1), nullptr,
     [](diff_file_t *f) {
         ASSERT_EQ(f->diffs[0].n_changes, 1);
         EXPECT_EQ(std::strlen(f->diffs[0].changes[0]), MiB50.size() + 3) << "read whole";
         EXPECT_EQ(diff_get_longest_line_on_right(f), static_cast<int32_t>(MiB50.size() + 3));
     }},
    {"two_million_short_lines",
     [](const TempDir &d) {
         std::string l = many_lines(2000000, -1);
         return pair(d, "l", l, "r", many_lines(2000000, 1000000) + "one more\n");
     },
     DIFF_OUTCOME_OK, 2000000, all(2), nullptr,
     [](diff_file_t *f) { EXPECT_EQ(f->n_effective_lines, 2000003); }},
    name_row("name_with_spaces", " with  spaces "),
    name_row("name_with_quotes", "it's \"quoted\""),
    name_row("name_with_semicolon", "a;touch pwned"),
    name_row("name_with_command_substitution", "$(touch pwned)`touch pwned`"),
    name_row("name_with_leading_hyphen", "--help"),
    name_row("name_with_newline", "new\nline"),
    name_row("name_invalid_utf8", "\xff\xfe\xc3("),
    {"name_is_hyphen_and_missing",
     [](const TempDir &d) {
         write_file(d / "r", "a\nc\n");
         return Inputs{"-", "r"};
     },
     DIFF_OUTCOME_OK, 0, all(1), nullptr},
    {"name_is_hyphen_and_a_file", [](const TempDir &d) { return pair(d, "-", "a\nb\n", "r", "a\nc\n"); },
     DIFF_OUTCOME_OK, 2, all(1), nullptr, [](diff_file_t *f) { expect_one_change(f, "> c"); }},
};

struct Summary {
    int outcome = -1, n_newlines = -1, n_diffs = -1;
    std::string message, fault;
};

Summary summarise(diff_file_t *f)
{
    return {f->outcome, f->n_newlines, f->n_diffs, f->message, ql_check::record(f)};
}

// Runs the comparison in a child that has dropped root, and brings its summary back.
Summary compare_unprivileged(const Inputs &in, const diff_opts_t &opts)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0
            || setresuid(65534, 65534, 65534) != 0)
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
    }
    void TearDown() override
    {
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

    Inputs in = row.make(dir_);
    Summary s;
    if (row.drop_root) {
        s = compare_unprivileged(in, opts);
    } else {
        diff_file(in.left.c_str(), in.right.c_str(), the_file, &opts);
        s = summarise(the_file);
    }
    delete g_fifo;
    g_fifo = nullptr;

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

INSTANTIATE_TEST_SUITE_P(Table, BadInputEngine,
                         ::testing::Combine(::testing::Range<size_t>(0, std::size(k_rows)),
                                            ::testing::Range(0, 5)),
                         row_name);

} // namespace
