// Out of memory: qlview in picture mode under a limit on its address space
// (as ulimit -v sets), from a limit too small for a large comparison up to
// one that holds it. Every run ends by itself with its picture: the
// comparison shown whole, or told as not made, never an abort or a hang.
// A run still going at the shared hang limit is a hang, and fails the test
// wherever it is met, the search for the least room included.
#include "robust_util.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace ql_robust;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true; // the sanitizers' own reservations need no limit
#else
constexpr bool kSanitized = false;
#endif

struct Limited {
    RunResult run;
    std::string title;
};

Limited run_limited(const TempDir &dir, long long limit_mib, const std::string &left, const std::string &right)
{
    const std::string png = dir / "out.png";
    std::remove(png.c_str());
    const std::string limit = std::to_string(limit_mib * 1024);
    Limited l;
    l.run = run({"/bin/sh", "-c", "ulimit -v " + limit + " && exec \"$0\" \"$@\"", QL_QLVIEW_PATH,
                 "--snapshot=" + png, left, right},
                {"XDG_CONFIG_HOME=" + dir / "cfg", "HOME=" + dir.path(), "TMPDIR=" + dir.path(),
                 "QT_QPA_PLATFORM=offscreen"},
                dir.path(), qltest::k_hang_limit, dir.path());
    l.title = QImage(QString::fromStdString(png)).text("Title").toStdString();
    if (std::getenv("QL_OOM_TRACE"))
        std::fprintf(stderr, "%lld MiB: %s status %d%s %s\n", limit_mib, l.run.exited ? "exit" : "signal", l.run.status,
                     l.run.timed_out ? " TIMEOUT" : "", l.title.c_str());
    return l;
}

std::string lines(int n, int every)
{
    std::string s;
    char buf[48];
    for (int i = 0; i < n; i++) {
        int len = std::snprintf(buf, sizeof buf, every && i % every == 0 ? "LINE %d changed\n" : "line %d\n", i);
        s.append(buf, static_cast<size_t>(len));
    }
    return s;
}

TEST(OutOfMemory, EveryLimitEndsWithTheComparisonOrItsFailureTold)
{
    if (kSanitized)
        GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
    TempDir dir;
    write_file(dir / "small-l", "a\n");
    write_file(dir / "small-r", "b\n");
    constexpr int kLines = 300000, kEvery = 3;
    write_file(dir / "big-l", lines(kLines, 0));
    write_file(dir / "big-r", lines(kLines, kEvery));
    const std::string counted = "(" + std::to_string(kLines / kEvery) + " differences)";

    // The least room in which the window itself starts and shows a small
    // comparison on this machine.
    long long base = 0;
    for (long long mib = 128; mib <= 4096 && base == 0; mib += 32) {
        const Limited l = run_limited(dir, mib, dir / "small-l", dir / "small-r");
        // Too little room to start is told; a run that never ends is not.
        ASSERT_FALSE(l.run.timed_out) << "under " << mib << " MiB: no end\n" << l.run.err;
        if (l.run.exited && l.run.status == 0 && l.title.ends_with("(1 difference)"))
            base = mib;
    }
    ASSERT_GT(base, 0) << "qlview never started under a limit";

    // From there up, in steps, until the large comparison fits.
    int told = 0;
    bool shown = false;
    for (long long mib = base; mib <= base + 2048 && !shown; mib += 24) {
        const Limited l = run_limited(dir, mib, dir / "big-l", dir / "big-r");
        const std::string at = "under " + std::to_string(mib) + " MiB: ";
        ASSERT_FALSE(l.run.timed_out) << at << "no end\n" << l.run.err;
        ASSERT_TRUE(l.run.exited) << at << "signal " << l.run.status << "\n" << l.run.err;
        if (l.run.status != 0) {
            // The window system itself found no room for the picture: told.
            EXPECT_EQ(l.run.status, 1) << at << l.run.err;
            EXPECT_NE(l.run.err.find("cannot make the picture"), std::string::npos) << at << l.run.err;
        } else if (l.title.ends_with(counted)) {
            shown = true;
        } else {
            EXPECT_TRUE(l.title.ends_with("(comparison failed)")) << at << l.title << "\n" << l.run.err;
            EXPECT_NE(l.run.err.find("Unable to compare the files: There is not enough memory"), std::string::npos)
                << at << l.run.err;
            told++;
        }
    }
    EXPECT_TRUE(shown) << "the comparison never fitted";
    EXPECT_GT(told, 0) << "no limit was too small: the failure was never seen";
}

} // namespace
