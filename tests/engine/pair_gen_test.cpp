// The benchmark pair generator: the same size and seed give the same bytes,
// and a pair differs in small hunks over about 1% of its lines.
#include "diff.h"
#include "engine_test_util.h"
#include "pair_gen.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(PairGen, DeterministicSourceLikePairs)
{
    std::string l1, r1, l2, r2, l3, r3;
    ql_pair_gen_texts(20000, 1, &l1, &r1);
    ql_pair_gen_texts(20000, 1, &l2, &r2);
    ql_pair_gen_texts(20000, 2, &l3, &r3);
    EXPECT_EQ(l1, l2);
    EXPECT_EQ(r1, r2);
    EXPECT_NE(l1, l3);
    EXPECT_EQ(std::count(l1.begin(), l1.end(), '\n'), 20000);
    EXPECT_NE(l1.find('\t'), std::string::npos);

    qltest::TempDir dir;
    ql_pair_t p = ql_pair_gen_write(dir.path() + "/pairs", 20000);
    diff_opts_t opts{};
    diff_file(p.left_path.c_str(), p.right_path.c_str(), the_file, &opts);
    ASSERT_EQ(g_file.outcome, DIFF_OUTCOME_OK);
    // A hunk takes as many rows as its longer side, so three removed lines replaced by five count
    // as five rows. The bounds let 101 to 399 of the 20000 lines change, a band around the 1%
    // aimed at, and no hunk may exceed six rows.
    int32_t changed_rows = 0, biggest = 0;
    for (int32_t i = 0; i < g_file.n_diffs; i++) {
        const diff_t &d = g_file.diffs[i];
        int32_t rows = std::max(d.n_changes, d.n_deletes);
        changed_rows += rows;
        biggest = std::max(biggest, rows);
    }
    EXPECT_GT(g_file.n_diffs, 50);
    EXPECT_GT(changed_rows, 20000 / 200);
    EXPECT_LT(changed_rows, 20000 / 50);
    EXPECT_LE(biggest, 6);
}

TEST(PairGen, DensePairChangesEveryOtherLine)
{
    qltest::TempDir dir;
    ql_pair_t p = ql_pair_gen_write(dir.path() + "/pairs", 2000, 1, QL_PAIR_DENSE);
    // The second call writes the default pair into the same directory while the dense pair is
    // still to be compared. Only a different file name keeps it from replacing the files that p
    // names.
    EXPECT_NE(p.left_path, ql_pair_gen_write(dir.path() + "/pairs", 2000).left_path);
    diff_opts_t opts{};
    diff_file(p.left_path.c_str(), p.right_path.c_str(), the_file, &opts);
    ASSERT_EQ(g_file.outcome, DIFF_OUTCOME_OK);
    EXPECT_EQ(g_file.n_newlines, 2000);
    ASSERT_EQ(g_file.n_diffs, 1000);
    for (int32_t i = 0; i < g_file.n_diffs; i++) {
        const diff_t &d = g_file.diffs[i];
        EXPECT_EQ(d.type, DIFF_CHANGED) << i;
        EXPECT_EQ(d.f1_line_start, 2 * i + 1) << i;
        EXPECT_EQ(d.n_deletes, 1) << i;
        EXPECT_EQ(d.n_changes, 1) << i;
    }
}

} // namespace
