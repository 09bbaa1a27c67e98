// A big pair cut at anchor lines into pieces compared at once: the record
// is still an edit script that turns the left file into the right one, its
// rows are those of one run on pairs of the benchmarks' shapes, a piece
// that fails fails the comparison, and a cancel ends every piece.
#include "diff.h"
#include "diff_background.h"
#include "engine_test_util.h"
#include "../hang_guard.h"
#include "pair_gen.h"
#include "ql_prefs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using qltest::rows_of;
using qltest::TempDir;

namespace {

// Cuts every pair of at least min_bytes into n pieces while it lives.
struct SplitForced {
    SplitForced(int32_t n, int64_t min_bytes = 0) { diff_set_split(n, min_bytes); }
    ~SplitForced() { diff_set_split(0, -1); }
};

// A stand-in for the diff program that notes each start in a log, then is
// the real program (or runs body first).
struct CountingProgram {
    std::string log, path;
    CountingProgram(const TempDir &dir, const std::string &before = "")
        : log(dir.path() + "/runs"),
          path(dir.script("counting-diff", "echo run >> '" + log + "'\n" + before + "\nexec /usr/bin/diff \"$@\""))
    {
        diff_set_program(path.c_str());
    }
    ~CountingProgram() { diff_set_program(nullptr); }
    int runs() const
    {
        std::ifstream in(log);
        int n = 0;
        for (std::string l; std::getline(in, l);)
            n++;
        return n;
    }
    void reset() const { std::ofstream(log, std::ios::trunc); }
};

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The right file rebuilt from the left file's lines and the record: the
// unchanged lines as the left has them, each difference's right lines in
// place of its left lines.
std::string rebuild_right(diff_file_t *f)
{
    std::string out;
    const auto left_line = [&](int32_t i) {
        out.append(f->bytes + f->newlines[i], static_cast<size_t>(diff_left_line_bytes(f, i)));
        if (!diff_left_line_unterminated(f, i))
            out += '\n';
    };
    int32_t next = 0; // the next left line not yet taken
    for (int32_t k = 0; k < f->n_diffs; k++) {
        const diff_t &d = f->diffs[k];
        const int32_t start = d.type == DIFF_ADDED ? d.f1_line_start + 1 : d.f1_line_start;
        for (; next < start; next++)
            left_line(next);
        for (int32_t c = 0; c < d.n_changes; c++) {
            out.append(diff_stored_right_text(d.changes[c]), static_cast<size_t>(diff_stored_right_length(d.changes[c])));
            if (!diff_right_line_unterminated(f, &d, c))
                out += '\n';
        }
        if (d.type != DIFF_ADDED)
            next = d.f1_line_start + d.f1_n_lines;
    }
    for (; next < f->n_newlines; next++)
        left_line(next);
    return out;
}

// Awkward lines, as the fuzz corpus draws them: command-like, separators,
// the note line, CR, no final newline; and lines found once, for anchors.
const char *const kPool[] = {"a", "b", "c", "B", "same line", "x y", "\tindented", "  two  spaces", "",
                             "1a2", "3,4c5", "0d0", "---", "< left-like", "> right-like", "-",
                             "\\ No newline at end of file", "CR line\r", "lone\rcr", "2147483648d1",
                             "99999999999a1", "tab\tin\tmiddle", "UPPER", "upper"};

std::string random_line(std::mt19937 &rng, int *unique)
{
    if (rng() % 3 == 0)
        return "unique " + std::to_string((*unique)++);
    return kPool[rng() % (sizeof kPool / sizeof kPool[0])];
}

// A left text and a right one made from it with lines removed, inserted,
// replaced, and blocks moved.
void random_pair(std::mt19937 &rng, std::string *left, std::string *right)
{
    int unique = 0;
    const int n = 50 + static_cast<int>(rng() % 1500);
    std::vector<std::string> l, r;
    for (int i = 0; i < n; i++)
        l.push_back(random_line(rng, &unique));
    for (const std::string &line : l) {
        switch (rng() % 12) {
        case 0: break; // removed
        case 1: r.push_back(line); r.push_back(random_line(rng, &unique)); break;
        case 2: r.push_back(random_line(rng, &unique)); break;
        default: r.push_back(line); break;
        }
    }
    if (rng() % 4 == 0 && r.size() > 20) { // a block moved to the front
        const size_t from = r.size() / 2, len = r.size() / 5;
        std::vector<std::string> block(r.begin() + static_cast<long>(from), r.begin() + static_cast<long>(from + len));
        r.erase(r.begin() + static_cast<long>(from), r.begin() + static_cast<long>(from + len));
        r.insert(r.begin(), block.begin(), block.end());
    }
    const auto join = [&rng](const std::vector<std::string> &lines) {
        std::string s;
        for (const std::string &line : lines)
            s += line + "\n";
        if (!s.empty() && rng() % 3 == 0)
            s.pop_back(); // no final newline
        return s;
    };
    *left = join(l);
    *right = join(r);
}

TEST(Split, RecordRebuildsTheRightFileOfRandomPairs)
{
    TempDir dir;
    CountingProgram prog(dir);
    std::mt19937 rng(21);
    int split_runs = 0;
    for (int i = 0; i < 60; i++) {
        std::string left, right;
        random_pair(rng, &left, &right);
        const std::string l = dir.write("l", left), r = dir.write("r", right);
        SplitForced split(2 + i % 7);
        prog.reset();
        diff_opts_t opts{};
        diff_file(l.c_str(), r.c_str(), the_file, &opts);
        ASSERT_EQ(g_file.outcome, DIFF_OUTCOME_OK) << i << ": " << g_file.message;
        EXPECT_EQ(rebuild_right(&g_file), right) << "pair " << i;
        if (prog.runs() > 1)
            split_runs++;
    }
    EXPECT_GT(split_runs, 50) << "pairs with anchors were not cut";
}

TEST(Split, PiecesGiveTheRowsOfOneRun)
{
    // Pairs of the benchmarks' shapes: sparse small hunks, and a change on
    // every other line.
    TempDir dir;
    CountingProgram prog(dir);
    for (ql_pair_kind_t kind : {QL_PAIR_SPARSE, QL_PAIR_DENSE}) {
        const ql_pair_t pair = ql_pair_gen_write(dir.path(), 200000, 1, kind);
        diff_opts_t opts{};
        diff_set_split(0, INT64_MAX); // one run
        diff_file(pair.left_path.c_str(), pair.right_path.c_str(), the_file, &opts);
        diff_set_split(0, -1);
        ASSERT_EQ(g_file.outcome, DIFF_OUTCOME_OK);
        const std::vector<std::string> one = rows_of(&g_file);
        const int32_t n_diffs = g_file.n_diffs;
        for (int32_t pieces : {3, 8, 16}) {
            SplitForced split(pieces);
            prog.reset();
            diff_file(pair.left_path.c_str(), pair.right_path.c_str(), the_file, &opts);
            ASSERT_EQ(g_file.outcome, DIFF_OUTCOME_OK);
            EXPECT_EQ(prog.runs(), pieces);
            EXPECT_EQ(g_file.n_diffs, n_diffs);
            EXPECT_TRUE(rows_of(&g_file) == one) << "kind " << kind << ", " << pieces << " pieces";
            EXPECT_EQ(rebuild_right(&g_file), read_file(pair.right_path));
        }
    }
}

TEST(Split, ALeftTextOfFewerBytesThanPieces)
{
    // A left text of a line or two against a long right one: the even cuts
    // of the left fall on its first byte, which has no line before it.
    TempDir dir;
    std::string longer;
    for (int i = 0; i < 2000; i++)
        longer += "line " + std::to_string(i) + "\n";
    const struct {
        const char *name;
        std::string left;
    } cases[] = {
        {"one line", "line 7\n"},
        {"two lines", "line 3\nline 1500\n"},
        {"one byte", "x"},
    };
    for (const auto &c : cases) {
        const std::string l = dir.write("l", c.left), r = dir.write("r", longer);
        SplitForced split(8);
        diff_opts_t opts{};
        diff_file(l.c_str(), r.c_str(), the_file, &opts);
        ASSERT_EQ(g_file.outcome, DIFF_OUTCOME_OK) << c.name;
        EXPECT_EQ(rebuild_right(&g_file), longer) << c.name;
    }
}

TEST(Split, WhatIsNotCut)
{
    // With an ignore option, a zero byte, no line found once in each, or the
    // setting off, the program runs once.
    TempDir dir;
    CountingProgram prog(dir);
    SplitForced split(4);
    // Long enough that the program looks for a zero byte only in its first
    // block, which a piece's start may be near.
    std::string text;
    for (int i = 0; i < 20000; i++)
        text += "line " + std::to_string(i) + "\n";
    std::string same_lines;
    for (int i = 0; i < 20000; i++)
        same_lines += i % 2 ? "a\n" : "b\n";
    const struct {
        const char *name;
        std::string left, right;
        bool ignore_case, setting_off;
        int runs;
    } cases[] = {
        {"cut", text, text + "more\n", false, false, 4},
        {"ignore case", text, text + "more\n", true, false, 1},
        {"zero byte", text.substr(0, text.size() / 2) + std::string("z\0z\n", 4) + text.substr(text.size() / 2), text,
         false, false, 1},
        {"no line found once", same_lines, same_lines + "a\n", false, false, 1},
        {"setting off", text, text + "more\n", false, true, 1},
    };
    for (const auto &c : cases) {
        const std::string l = dir.write("l", c.left), r = dir.write("r", c.right);
        prog.reset();
        diff_opts_t opts{};
        opts.ignore_case = c.ignore_case;
        if (c.setting_off)
            ql_prefs_set_split_big_pairs(0);
        diff_file(l.c_str(), r.c_str(), the_file, &opts);
        ql_prefs_set_split_big_pairs(1);
        EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_OK) << c.name;
        EXPECT_EQ(prog.runs(), c.runs) << c.name;
        EXPECT_EQ(rebuild_right(&g_file), c.right) << c.name;
    }
}

TEST(Split, APieceThatFailsFailsTheComparison)
{
    // The piece that holds "bad line" fails as the program does, naming the
    // file it reads as "-"; the message names the user's file.
    TempDir dir;
    CountingProgram prog(dir, "cat > \"$0.in.$$\"; grep -q 'bad line' \"$0.in.$$\" && "
                              "{ echo \"diff: $3: Input/output error\" >&2; exit 2; }\n"
                              "exec /usr/bin/diff \"$1\" \"$2\" \"$0.in.$$\" \"$4\"");
    SplitForced split(4);
    std::string left;
    for (int i = 0; i < 400; i++)
        left += (i == 300 ? "bad line" : "line " + std::to_string(i)) + "\n";
    const std::string l = dir.write("l", left), r = dir.write("r", left + "more\n");
    testing::internal::CaptureStderr();
    diff_opts_t opts{};
    diff_file(l.c_str(), r.c_str(), the_file, &opts);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(prog.runs(), 4);
    EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_FAILED);
    EXPECT_EQ(g_file.exit_status, 2);
    EXPECT_EQ(g_file.message, "diff: " + l + ": Input/output error");
    EXPECT_EQ(err, "diff: " + l + ": Input/output error\n");
}

TEST(Split, AMissingProgramIsToldAsForOneRun)
{
    TempDir dir;
    SplitForced split(4);
    std::string left;
    for (int i = 0; i < 400; i++)
        left += "line " + std::to_string(i) + "\n";
    const std::string l = dir.write("l", left), r = dir.write("r", left + "more\n");
    const std::string missing = dir.path() + "/no-diff";
    diff_set_program(missing.c_str());
    testing::internal::CaptureStderr();
    diff_opts_t opts{};
    diff_file(l.c_str(), r.c_str(), the_file, &opts);
    testing::internal::GetCapturedStderr();
    diff_set_program(nullptr);
    EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_MISSING);
    EXPECT_EQ(g_file.message, missing + ": No such file or directory");
}

using qltest::eventually;
using qltest::running;

TEST(Split, CancelEndsEveryPiece)
{
    // Pieces that never end, each with a child of its own.
    TempDir dir;
    const std::string pids = dir.path() + "/pids";
    CountingProgram prog(dir, "sleep 1000 & echo $! >> '" + pids + "'; echo $$ >> '" + pids + "'; wait");
    SplitForced split(6);
    std::string left;
    for (int i = 0; i < 600; i++)
        left += "line " + std::to_string(i) + "\n";
    const std::string l = dir.write("l", left), r = dir.write("r", left + "more\n");
    diff_opts_t opts{};
    std::thread run([&] { diff_file(l.c_str(), r.c_str(), the_file, &opts); });
    std::vector<pid_t> started;
    ASSERT_TRUE(eventually([&] {
        std::ifstream in(pids);
        started.clear();
        for (pid_t p; in >> p;)
            started.push_back(p);
        return started.size() == 12;
    }));
    diff_cancel();
    run.join();
    EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_CANCELLED);
    for (pid_t p : started)
        EXPECT_TRUE(eventually([&] { return !running(p); })) << p << " outlived the cancel";

    // The next comparison runs as usual.
    std::remove(pids.c_str());
    diff_set_program(nullptr);
    diff_file(l.c_str(), r.c_str(), the_file, &opts);
    EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_OK);
    EXPECT_EQ(g_file.n_diffs, 1);
}

int g_truncated = 0;

// Empties the left file once its reading has ended.
void truncate_left_once(const char *point, int side, const char *path)
{
    if (std::string(point) == "read" && side == 0 && g_truncated++ == 0) {
        EXPECT_EQ(truncate(path, 0), 0);
    }
}

TEST(Split, AChangedFileEndsEveryPiece)
{
    // Pieces that take their inputs and never end by themselves: the left
    // file found changed once read ends them, as it ends one run.
    TempDir dir;
    CountingProgram prog(dir, "cat >/dev/null; exec sleep 100000");
    SplitForced split(4);
    std::string left;
    for (int i = 0; i < 400; i++)
        left += "line " + std::to_string(i) + "\n";
    const std::string l = dir.write("l", left), r = dir.write("r", left + "more\n");
    g_truncated = 0;
    diff_set_test_point(truncate_left_once);
    diff_file_t record{};
    testing::internal::CaptureStderr();
    const bool ended = qltest::compare_ends_by_itself(l, r, &record);
    testing::internal::GetCapturedStderr();
    diff_set_test_point(nullptr);
    EXPECT_TRUE(ended) << "the pieces were waited for";
    EXPECT_EQ(g_truncated, 1);
    EXPECT_EQ(record.outcome, DIFF_OUTCOME_CHANGED);
    diff_record_release(&record);
}

} // namespace
