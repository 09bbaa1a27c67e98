// The draw pass starts its walk at the first visible row; rows, pixels,
// selected texts and view state must be exactly those of the walk that
// counts every row from the first.
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ql_prefs.h"
#include "view_test_util.h"

using namespace qlview_test;

namespace {

struct Texts {
    std::string left, right;
};

// 300 left lines and a right side with every kind of difference: lines
// added before the first, changes of more and of fewer right lines, a
// removal, an addition of 100 lines that runs past the view's bottom, a
// long change, and a removal at the end: six differences.
Texts fixture() {
    Texts t;
    t.right = "t0\n\tt1\n";
    for (int i = 0; i < 300; ++i) {
        std::string l = "l" + std::to_string(i) + (i % 7 == 0 ? "\twith a tab" : "") + "\n";
        t.left += l;
        if (i >= 4 && i <= 6) {
            if (i == 4)
                for (int k = 0; k < 5; ++k)
                    t.right += "c" + std::to_string(k) + "\n";
        } else if (i >= 19 && i <= 21) {
        } else if (i >= 100 && i <= 160) {
            if (i == 100)
                t.right += "x0\nx1\nx2\n";
        } else if (i >= 297) {
        } else {
            t.right += l;
        }
        if (i == 50)
            for (int k = 0; k < 100; ++k)
                t.right += "added " + std::to_string(k) + "\n";
    }
    return t;
}

void compare(const Texts &t) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("qlview-walk-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "l.txt", std::ios::binary) << t.left;
    std::ofstream(dir / "r.txt", std::ios::binary) << t.right;
    diff_opts_t opts{};
    diff_file((dir / "l.txt").c_str(), (dir / "r.txt").c_str(), &g_file, &opts);
    std::filesystem::remove_all(dir);
}

void expect_same_pass(ContentArea &quick, ContentArea &full, float value, int32_t selected,
                      const std::string &what) {
    for (ContentArea *a : {&quick, &full}) {
        a->vert->setFloatValue(value);
        a->view->m_view().selected_line = selected;
        a->view->setSelectedLeftLine("(none)");
        a->view->setSelectedRightLine("(none)");
    }
    QImage q = quick.drawView(), f = full.drawView();
    EXPECT_TRUE(q == f) << what;
    const view_state_t &mq = quick.view->m_view(), &mf = full.view->m_view();
    EXPECT_EQ(mq.effective_line, mf.effective_line) << what;
    EXPECT_EQ(mq.effective_start, mf.effective_start) << what;
    auto same = [](const char *a, const char *b) {
        return (a == nullptr) == (b == nullptr) && (!a || std::string(a) == b);
    };
    EXPECT_TRUE(same(quick.view->selectedLeftLine(), full.view->selectedLeftLine())) << what;
    EXPECT_TRUE(same(quick.view->selectedRightLine(), full.view->selectedRightLine())) << what;
}

void expect_same_everywhere(const char *name) {
    ContentArea quick(800, 300), full(800, 300);
    full.view->setWalkFromFirstVisible(false);
    const int32_t n = g_file.n_effective_lines;
    const int32_t selections[] = {-1, 1, 2, 5, 30, 60, 100, 150, 155, 170, 250, n - 1, n};
    for (int linenos = 0; linenos <= 1; ++linenos) {
        ql_prefs_set_show_linenos(linenos);
        for (int step = 0; step <= 40; ++step) {
            const float value = float(step) / 40.0f;
            for (int32_t sel : selections)
                expect_same_pass(quick, full, value, sel,
                                 std::string(name) + " value " + std::to_string(value) +
                                     " selected " + std::to_string(sel) + " linenos " +
                                     std::to_string(linenos));
        }
    }
}

TEST(Walk, QuickWalkDrawsExactlyTheFullWalk) {
    reset_prefs();
    compare(fixture());
    ASSERT_EQ(g_file.n_diffs, 6);
    expect_same_everywhere("normal");
    unload();
    reset_prefs();
}

TEST(Walk, FirstRowsThatDisagreeWithTheWalkAreNotTrusted) {
    reset_prefs();
    compare(fixture());
    ASSERT_EQ(g_file.n_diffs, 6);
    // First rows the layout would never give: the walk itself decides.
    g_file.diffs[3].effective_line_start += 7;
    g_file.diffs[4].effective_line_start -= 30;
    expect_same_everywhere("first rows off");
    unload();
    reset_prefs();
}

TEST(Walk, AnEmptyComparisonAndOneThatFits) {
    reset_prefs();
    unload();
    expect_same_everywhere("empty");
    load("a\nb\n", "1c1\n< a\n---\n> A\n");
    expect_same_everywhere("fits");
    unload();
}

} // namespace
