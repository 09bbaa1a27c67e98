// How a run of the diff program ended: its exit status, its first error
// line, binary files, directories, a missing program; the child's
// standard input and descriptors; inputs that can be read only once.
#include "diff.h"
#include "engine_test_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using qltest::compare_texts;
using qltest::rows_of;
using qltest::TempDir;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

// Runs a comparison with a stand-in diff program written as a shell script.
void run_with_program(const TempDir &dir, const std::string &body, const std::string &left = "a\nb\n")
{
    std::string prog = dir.script("fake-diff", body);
    std::string l = dir.write("left", left), r = dir.write("right", "");
    diff_set_program(prog.c_str());
    diff_opts_t opts{};
    diff_file(l.c_str(), r.c_str(), the_file, &opts);
    diff_set_program(nullptr);
}

TEST(Outcome, ProgramEnds)
{
    const struct {
        const char *name;
        std::string body;
        int32_t outcome, exit_status;
        std::string message, err;
        int32_t n_diffs;
    } cases[] = {
        {"differences", "printf '1d0\\n< a\\n'; exit 1", DIFF_OUTCOME_OK, 1, "", "", 1},
        {"trouble", "echo 'diff: x: Permission denied' >&2; echo 'second' >&2; exit 2", DIFF_OUTCOME_FAILED, 2,
         "diff: x: Permission denied", "diff: x: Permission denied\nsecond\n", 0},
        {"killed", "printf '1d0\\n< a\\n'; kill -9 $$", DIFF_OUTCOME_FAILED, -1, "", "", 1},
        {"odd exit status", "exit 7", DIFF_OUTCOME_FAILED, 7, "", "", 0},
        {"error after differences", "printf '2d1\\n< b\\n'; echo 'late trouble' >&2; exit 2", DIFF_OUTCOME_FAILED, 2,
         "late trouble", "late trouble\n", 1},
        {"error without a newline", "printf 'cut short' >&2; exit 2", DIFF_OUTCOME_FAILED, 2, "cut short",
         "cut short", 0},
    };
    for (const auto &c : cases) {
        TempDir dir;
        testing::internal::CaptureStderr();
        run_with_program(dir, c.body);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err) << c.name;
        EXPECT_EQ(g_file.outcome, c.outcome) << c.name;
        EXPECT_EQ(g_file.exit_status, c.exit_status) << c.name;
        EXPECT_EQ(g_file.message, c.message) << c.name;
        EXPECT_EQ(g_file.n_diffs, c.n_diffs) << c.name;
    }
}

TEST(Outcome, WhatReachesTheTerminalIsText)
{
    // The program's standard error and an output line the parser rejects,
    // both holding escape sequences, as a hostile file name would.
    TempDir dir;
    testing::internal::CaptureStderr();
    run_with_program(dir, "printf 'diff: \\033]0;x\\007name\\n' >&2; printf '\\033[2Jjunk\\n'; exit 2");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
    EXPECT_THAT(err, HasSubstr("diff: \\x1B]0;x\\x07name\n"));
    EXPECT_THAT(err, HasSubstr("load_diff: UNEXPECTED TOKEN: \\x1B[2Jjunk\n"));
    EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_FAILED);
}

TEST(Outcome, WhatTheProgramSaysNamesTheUsersFiles)
{
    // The program reads the files as "-" and "/dev/fd/3"; what it says of
    // them, on either pipe, reaches the user with the names the user gave,
    // also when a name comes split over two writes. Other words stay.
    TempDir dir;
    testing::internal::CaptureStderr();
    run_with_program(dir, "echo \"diff: $3: Input/output error\" >&2\n"
                          "printf \"diff: '%s', x-y -z /dev/fd/33 \" \"$3\" >&2; printf '/dev/f' >&2; sleep 0.1\n"
                          "printf 'd/3: trouble' >&2\n"
                          "echo \"Files $3 and $4 differ\"; exit 2");
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string l = dir.path() + "/left", r = dir.path() + "/right";
    // The two pipes are read as they come: each line whole, in any order.
    EXPECT_THAT(err, HasSubstr("diff: " + l + ": Input/output error\n"));
    EXPECT_THAT(err, HasSubstr("diff: '" + l + "', x-y -z /dev/fd/33 " + r + ": trouble"));
    EXPECT_THAT(err, HasSubstr("load_diff: UNEXPECTED TOKEN: Files " + l + " and " + r + " differ\n"));
    EXPECT_EQ(err.find("/dev/fd/3:"), std::string::npos) << err;
    EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_FAILED);
}

TEST(Outcome, BothPipesAreReadWhileTheProgramRuns)
{
    // A program that fills its standard error before writing its output
    // would block for ever if only one pipe were read.
    TempDir dir;
    testing::internal::CaptureStderr();
    run_with_program(dir, "i=0; while [ $i -lt 3000 ]; do echo 'warning: a line of forty bytes or so....' >&2; "
                          "i=$((i+1)); done; printf '1d0\\n< a\\n'; exit 1");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_GT(err.size(), 100000u);
    EXPECT_EQ(g_file.n_diffs, 1);
    EXPECT_EQ(g_file.message, "warning: a line of forty bytes or so....");
}

TEST(Outcome, ChildReadsTheLoadersBytesAndNoDescriptorOfOurs)
{
    // The left side reaches the program as "-", through a pipe carrying the
    // very bytes the loader keeps; nothing else of ours is open in it.
    TempDir dir;
    // Deliberately inheritable, and above 3, where the right file is handed over.
    const int opened = open(dir.write("held", "x").c_str(), O_RDONLY);
    ASSERT_GE(opened, 0);
    const int ours = fcntl(opened, F_DUPFD, 10);
    close(opened);
    ASSERT_GE(ours, 10);
    // Looked for by what it opens, not by its number: the shell keeps the
    // script itself open at the lowest free descriptor from 10 up.
    const std::string held = dir.path() + "/held";
    testing::internal::CaptureStderr();
    run_with_program(dir, "[ \"$3\" = - ] || echo \"left is $3\" >&2\n"
                          "case \"$(readlink /proc/$$/fd/0)\" in pipe:*) ;; *) echo 'stdin is no pipe' >&2;; esac\n"
                          "[ \"$(cat)\" = \"$(printf 'a\\nb')\" ] || echo 'not the left bytes' >&2\n"
                          "[ \"$LC_ALL\" = C ] || echo 'not the C locale' >&2\n"
                          "held=$(readlink -f '" + held + "')\n"
                          "for d in /proc/$$/fd/*; do [ \"$(readlink \"$d\")\" = \"$held\" ] && echo \"descriptor ${d##*/} leaked\" >&2; done\nexit 0");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_OK);
    EXPECT_EQ(g_file.n_newlines, 2);
    close(ours);
}

TEST(Outcome, MissingProgramGivesAnEmptyComparison)
{
    TempDir dir;
    std::string l = dir.write("left", "a\nb\n"), r = dir.write("right", "x\n");
    std::string gone = dir.path() + "/no-diff-here";
    diff_set_program(gone.c_str());
    EXPECT_FALSE(diff_is_supported());
    diff_opts_t opts{};
    testing::internal::CaptureStderr();
    diff_file(l.c_str(), r.c_str(), the_file, &opts);
    std::string err = testing::internal::GetCapturedStderr();
    diff_set_program(nullptr);
    EXPECT_TRUE(diff_is_supported());
    EXPECT_THAT(err, HasSubstr("No such file or directory"));
    EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_MISSING);
    EXPECT_EQ(g_file.exit_status, -1);
    EXPECT_EQ(g_file.n_diffs, 0);
    EXPECT_THAT(rows_of(the_file), ElementsAreArray({"blank|-1|", "same|0|a", "same|1|b"}));
}

TEST(Outcome, BinaryFilesAndDirectories)
{
    TempDir dir;
    std::string b1 = dir.write("b1", std::string("a\0b\n", 4)), b2 = dir.write("b2", std::string("a\0c\n", 4));
    diff_opts_t opts{};
    testing::internal::CaptureStderr();
    diff_file(b1.c_str(), b2.c_str(), the_file, &opts);
    // A verdict, not a fault of the output: nothing to complain of.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_BINARY);
    EXPECT_EQ(g_file.message, "Binary files " + b1 + " and " + b2 + " differ");
    EXPECT_EQ(g_file.n_diffs, 0);

    // Two folders: the program's folder output is no comparison of two files.
    std::string d1 = dir.path() + "/d1", d2 = dir.path() + "/d2";
    ASSERT_EQ(mkdir(d1.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(d2.c_str(), 0700), 0);
    dir.write("d1/f", "x\n");
    testing::internal::CaptureStderr();
    diff_file(d1.c_str(), d2.c_str(), the_file, &opts);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr("load_file: " + d1 + ": Is a directory"));
    EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_FAILED);
    EXPECT_EQ(g_file.n_newlines, 0);

    // A file against a folder, on either side: compared with the folder's
    // file of that name, and a failure when there is none.
    std::string f = dir.write("f", "y\n");
    const struct {
        std::string left, right;
        int32_t outcome;
        std::string message;
        std::vector<std::string> rows;
    } cases[] = {
        {f, d2, DIFF_OUTCOME_FAILED, d2 + "/f: No such file or directory", {}},
        {d2, f, DIFF_OUTCOME_FAILED, d2 + "/f: No such file or directory", {}},
        {f, d1, DIFF_OUTCOME_OK, "", {"blank|-1|", "changed|0|x"}},
        {d1, f, DIFF_OUTCOME_OK, "", {"blank|-1|", "changed|0|y"}},
        {d1 + "/", f, DIFF_OUTCOME_OK, "", {"blank|-1|", "changed|0|y"}},
    };
    for (const auto &c : cases) {
        testing::internal::CaptureStderr();
        diff_file(c.left.c_str(), c.right.c_str(), the_file, &opts);
        err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(g_file.outcome, c.outcome) << c.left << " " << c.right << ": " << g_file.message;
        EXPECT_EQ(g_file.message, c.message) << c.left << " " << c.right;
        if (c.outcome == DIFF_OUTCOME_OK) {
            EXPECT_THAT(rows_of(the_file), ElementsAreArray(c.rows)) << c.left << " " << c.right;
            EXPECT_EQ(err, "") << c.left << " " << c.right;
            // The record keeps the names given.
            EXPECT_EQ(g_file.f1_path, c.left);
            EXPECT_EQ(g_file.f2_path, c.right);
        }
    }
}

TEST(Outcome, LeftFileTooLargeForACountFailsTheComparison)
{
    TempDir dir;
    std::string big = dir.path() + "/big";
    int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 2147483648LL), 0); // sparse: no disk used
    close(fd);
    std::string prog = dir.script("fake-diff", "exit 0");
    diff_set_program(prog.c_str());
    diff_opts_t opts{};
    testing::internal::CaptureStderr();
    diff_file(big.c_str(), big.c_str(), the_file, &opts);
    std::string err = testing::internal::GetCapturedStderr();
    diff_set_program(nullptr);
    EXPECT_THAT(err, StartsWith("load_file: " + big + " is 2147483648 bytes"));
    EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_FAILED) << "never \"(0 differences)\" with blank panes";
    EXPECT_THAT(g_file.message, HasSubstr("more than the 2147483646 bytes a comparison can hold"));
    EXPECT_EQ(g_file.n_newlines, 0);
    EXPECT_EQ(g_file.bytes, nullptr);
    EXPECT_EQ(g_file.n_effective_lines, 2);
}

// Bytes this process has read so far, through any call.
long long bytes_read_so_far()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

TEST(Outcome, BinaryVerdictWithoutReadingTheLeftFileWhole)
{
    TempDir dir;
    const size_t size = 48u << 20;
    std::string b1(size, 'x'), b2(size, 'y');
    b1[10] = b2[10] = '\0';
    std::string l = dir.write("b1", b1), r = dir.write("b2", b2);
    b1.clear();
    b2.clear();
    // With an ignore option on, both files are handed to the program, and
    // both are left as soon as it stops reading.
    for (int32_t ignore_case : {0, 1}) {
        diff_opts_t opts{};
        opts.ignore_case = ignore_case;
        const long long before = bytes_read_so_far();
        testing::internal::CaptureStderr();
        diff_file(l.c_str(), r.c_str(), the_file, &opts);
        testing::internal::GetCapturedStderr();
        const long long read = bytes_read_so_far() - before;
        EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_BINARY);
        EXPECT_EQ(g_file.message, "Binary files " + l + " and " + r + " differ");
        EXPECT_EQ(g_file.n_newlines, 0);
        EXPECT_EQ(g_file.right_bytes, nullptr);
        EXPECT_LT(read, static_cast<long long>(size / 4)) << "the verdict came from the first bytes: " << read;
    }
}

// A binary file larger than the first block is handed on whole without
// being kept: what the program reads is the file, byte for byte, and a
// binary file is never shown as text whatever the program makes of it.
TEST(Outcome, BinaryFilesPassThroughWithoutBeingKept)
{
    TempDir dir;
    std::string b1(5u << 20, 'x');
    for (size_t i = 0; i < b1.size(); i += 4099)
        b1[i] = static_cast<char>(i * 7);
    b1[3] = '\0';
    std::string b2 = b1;
    b2.back() = 'y';
    const std::string l = dir.write("b1", b1), r = dir.write("b2", b2), same = dir.write("b3", b1);
    const std::string got_left = dir.path() + "/got-left", got_right = dir.path() + "/got-right";
    std::string prog = dir.script("copying-diff", "cat > '" + got_left + "'; cat /dev/fd/3 > '" + got_right
                                                      + "'; printf '1c1\\n< a\\n---\\n> b\\n'; exit 1");
    auto contents = [](const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (int32_t ignore_case : {0, 1}) {
        diff_opts_t opts{};
        opts.ignore_case = ignore_case;
        diff_set_program(prog.c_str());
        diff_file(l.c_str(), r.c_str(), the_file, &opts);
        diff_set_program(nullptr);
        EXPECT_TRUE(contents(got_left) == b1) << ignore_case;
        EXPECT_TRUE(contents(got_right) == b2) << ignore_case;
        EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_BINARY) << ignore_case;
        EXPECT_EQ(g_file.message, "Binary files " + l + " and " + r + " differ");
        EXPECT_EQ(g_file.bytes, nullptr);
        EXPECT_EQ(g_file.right_bytes, nullptr);
        EXPECT_EQ(g_file.n_diffs, 0);
        EXPECT_EQ(g_file.n_effective_lines, 2);

        diff_file(l.c_str(), same.c_str(), the_file, &opts);
        EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_BINARY_SAME) << ignore_case;
        EXPECT_EQ(g_file.n_diffs, 0);
        EXPECT_EQ(g_file.bytes, nullptr);
    }
}

// Texts many times the size of any pipe buffer, read ahead of the program
// on threads of their own: what the program reads is byte for byte what the
// loader keeps (the left text, and the right one with an ignore option on),
// or else the file itself; and the kept text's lines start where its
// newlines are, however the reading was cut into pieces.
TEST(Outcome, LargeTextsReachTheProgramAsTheyAreKept)
{
    TempDir dir;
    auto text = [](size_t size, const char *odd, bool newline_at_end) {
        std::string t;
        for (size_t i = 0; t.size() < size; i++)
            t += "line " + std::to_string(i) + std::string(i % 97, 'x') + (i % 13 == 0 ? "\t" : "") + "\n";
        if (odd != nullptr)
            t.insert(t.find('\n', 12u << 20) + 1, odd); // past the first pieces
        if (!newline_at_end)
            t += "last";
        return t;
    };
    const struct {
        const char *name;
        std::string left, right;
        bool ignore_case;
    } cases[] = {
        {"ASCII", text(20u << 20, nullptr, true), text(21u << 20, nullptr, true), false},
        {"UTF-8 further on, no newline at the end", text(20u << 20, "caf\xc3\xa9\n", false),
         text(19u << 20, "na\xc3\xafve\n", false), false},
        {"right kept, in another encoding", text(18u << 20, nullptr, true), text(20u << 20, "caf\xe9\n", true), true},
    };
    const std::string got_left = dir.path() + "/got-left", got_right = dir.path() + "/got-right";
    const std::string prog = dir.script("copying-diff", "cat > '" + got_left + "'; cat /dev/fd/3 > '" + got_right
                                                            + "'; exit 0");
    auto contents = [](const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // A kept text as it was read: its lines' terminators back to newlines.
    auto kept = [](const char *bytes, int32_t n_bytes, const int32_t *starts, int32_t n_lines) {
        std::string t(bytes, static_cast<size_t>(n_bytes - 1));
        for (int32_t k = 1; k <= n_lines; k++)
            if (starts[k] - 1 < n_bytes - 1)
                t[static_cast<size_t>(starts[k] - 1)] = '\n';
        return t;
    };
    auto line_starts = [](const std::string &t) {
        std::vector<int32_t> v{0};
        for (size_t i = 0; i < t.size(); i++)
            if (t[i] == '\n')
                v.push_back(static_cast<int32_t>(i + 1));
        if (!t.empty() && t.back() != '\n')
            v.push_back(static_cast<int32_t>(t.size() + 1));
        return v;
    };
    for (const auto &c : cases) {
        const std::string l = dir.write("l", c.left), r = dir.write("r", c.right);
        diff_opts_t opts{};
        opts.ignore_case = c.ignore_case;
        diff_set_program(prog.c_str());
        diff_set_split(0, INT64_MAX); // one program sees the whole texts, not pieces of a cut pair
        diff_file(l.c_str(), r.c_str(), the_file, &opts);
        diff_set_split(0, -1);
        diff_set_program(nullptr);
        ASSERT_EQ(g_file.outcome, DIFF_OUTCOME_OK) << c.name;
        ASSERT_NE(g_file.bytes, nullptr) << c.name;
        EXPECT_TRUE(contents(got_left) == c.left) << c.name;
        const std::vector<int32_t> starts = line_starts(c.left);
        ASSERT_EQ(g_file.n_newlines + 1, static_cast<int32_t>(starts.size())) << c.name;
        EXPECT_TRUE(std::equal(starts.begin(), starts.end(), g_file.newlines)) << c.name;
        EXPECT_TRUE(kept(g_file.bytes, g_file.n_bytes, g_file.newlines, g_file.n_newlines) == c.left) << c.name;
        for (size_t k = 0; k + 1 < starts.size(); k++)
            ASSERT_EQ(g_file.bytes[starts[k + 1] - 1], '\0') << c.name << ": line " << k << " ends its string";
        if (c.ignore_case) {
            ASSERT_NE(g_file.right_bytes, nullptr) << c.name;
            const std::string right = kept(g_file.right_bytes, g_file.n_right_bytes, g_file.right_newlines,
                                           g_file.n_right_lines);
            EXPECT_TRUE(contents(got_right) == right) << c.name;
            EXPECT_NE(right, c.right) << c.name << ": read in its encoding";
        } else {
            EXPECT_TRUE(contents(got_right) == c.right) << c.name;
        }
    }
}

TEST(Outcome, MessagesAreCutToASaneLength)
{
    const struct {
        const char *name;
        std::string body;
    } cases[] = {
        {"standard error", "head -c 30000000 /dev/zero | tr '\\0' 'x' >&2; exit 2"},
        {"output", "printf 'Only in '; head -c 30000000 /dev/zero | tr '\\0' 'x'; echo; exit 2"},
    };
    for (const auto &c : cases) {
        TempDir dir;
        testing::internal::CaptureStderr();
        run_with_program(dir, c.body);
        EXPECT_GE(testing::internal::GetCapturedStderr().size(), 30000000u) << c.name << ": passed on whole";
        EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_FAILED) << c.name;
        EXPECT_LE(g_file.message.size(), 4096u) << c.name;
        EXPECT_GT(g_file.message.size(), 1000u) << c.name;
        EXPECT_THAT(g_file.message, testing::EndsWith("...")) << c.name;
    }
    // A cut never splits a character.
    TempDir dir;
    testing::internal::CaptureStderr();
    run_with_program(dir, "printf 'x'; i=0; while [ $i -lt 3000 ]; do printf '\\303\\251'; i=$((i+1)); done; exit 2");
    testing::internal::GetCapturedStderr();
    ASSERT_GT(g_file.message.size(), 4u);
    std::string head = g_file.message.substr(0, g_file.message.size() - 3);
    EXPECT_EQ(head.size() % 2, 1u) << "x, then whole two-byte characters";
    EXPECT_EQ(head.back(), '\xa9');
}

TEST(Outcome, BothSidesComeFromOneReading)
{
    // The program rewrites the left file before it reads its input: what it
    // compares is still what the loader read, so the rows hold one content.
    TempDir dir;
    std::string l = dir.write("left", "a\nb\n"), r = dir.write("right", "a\nb\n");
    std::string prog = dir.script("fake-diff", "sleep 0.2; printf 'x\\ny\\nz\\n' > '" + l + "'\n"
                                               "exec /usr/bin/diff \"$@\"");
    diff_set_program(prog.c_str());
    diff_opts_t opts{};
    diff_file(l.c_str(), r.c_str(), the_file, &opts);
    diff_set_program(nullptr);
    EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_OK);
    if (g_file.n_newlines == 3) // read after the rewrite, on a slow machine: still one content
        EXPECT_THAT(rows_of(the_file), ElementsAreArray({"blank|-1|", "changed|0|a", "changed|1|b", "changed|2|"}));
    else
        EXPECT_THAT(rows_of(the_file), ElementsAreArray({"blank|-1|", "same|0|a", "same|1|b"}));
}

TEST(Outcome, PipesAreReadOnceAndComparedAgainFromTheCopy)
{
    TempDir dir;
    qltest::TmpdirIn tmp(dir.path());
    std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string right = dir.write("right", "a\nB\n");
    std::thread writer([&] {
        int fd = open(fifo.c_str(), O_WRONLY);
        if (fd >= 0) {
            ssize_t n = write(fd, "a\nb\n", 4);
            (void)n;
            close(fd);
        }
    });
    diff_opts_t opts{};
    diff_file(fifo.c_str(), right.c_str(), the_file, &opts);
    writer.join();
    const std::vector<std::string> rows = {"blank|-1|", "same|0|a", "changed|1|B"};
    EXPECT_THAT(rows_of(the_file), ElementsAreArray(rows));
    EXPECT_EQ(g_file.f1_path, fifo);

    // Reload and reverse find the same content without reading the pipe
    // again (nothing writes to it any more: a second read would wait).
    diff_opts_t again = *diff_get_opts(the_file);
    diff_set_opts(the_file, &again);
    EXPECT_THAT(rows_of(the_file), ElementsAreArray(rows));
    diff_file(right.c_str(), fifo.c_str(), the_file, &opts);
    EXPECT_THAT(rows_of(the_file), ElementsAreArray({"blank|-1|", "same|0|a", "changed|1|b"}));
    EXPECT_EQ(g_file.f2_path, fifo);

    // The copy has no name: the temporary folder holds only what the test
    // made, while the copy still serves, and nobody can remove or replace it.
    EXPECT_THAT(qltest::names_in(dir.path()), ElementsAreArray({"fifo", "right"}));
    EXPECT_EQ(qltest::unnamed_files_in(getpid(), dir.path()), 1);
}

} // namespace

namespace {

TEST(Outcome, ACopyThatCannotBeWrittenWholeFailsTheComparison)
{
    // The temporary folder takes no more than 4 bytes (as a full disk would):
    // the pipe's content is not compared as cut short or empty.
    TempDir dir;
    std::string fifo = dir.path() + "/fifo", r = dir.write("r", "a\n");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    pid_t child = fork();
    if (child == 0) {
        setenv("TMPDIR", dir.path().c_str(), 1);
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit = {4, 4};
        setrlimit(RLIMIT_FSIZE, &limit);
        diff_opts_t opts{};
        diff_file(fifo.c_str(), r.c_str(), the_file, &opts);
        bool told = g_file.outcome == DIFF_OUTCOME_FAILED
                 && g_file.message.find("cannot make a private copy of " + fifo) != std::string::npos
                 && g_file.message.find(std::strerror(EFBIG)) != std::string::npos;
        _exit(told ? 0 : 1);
    }
    int writer = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "a\nb\nc\n", 6), 6);
    close(writer);
    int st = 0;
    waitpid(child, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "status " << st;
    for (const auto &e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_NE(e.path().filename().string().rfind("qlview-", 0), 0u) << "copy left behind";
}

} // namespace
