// The same hostile and awkward inputs given to the real qlview in picture
// mode, with the options coming from the preference store: each run must end
// (only a hang meets the limit) with a picture, no sanitizer report, and a title
// that tells what happened (a count, "(binary files differ)" or "(comparison failed)").

#include "bad_inputs.h"
#include "robust_util.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <string>
#include <vector>

namespace {

using namespace ql_robust;

std::string expected_ending(const Row &row, int option)
{
    if (row.app_ending)
        return row.app_ending;
    if (row.outcome == DIFF_OUTCOME_BINARY)
        return "(binary files differ)";
    if (row.outcome == DIFF_OUTCOME_BINARY_SAME)
        return "(binary files are identical)";
    if (row.outcome == DIFF_OUTCOME_FAILED)
        return "(comparison failed)";
    int n = row.n_diffs[option];
    return "(" + std::to_string(n) + " difference" + (n == 1 ? "" : "s") + ")";
}

class BadInputApp : public ::testing::TestWithParam<std::tuple<size_t, int>> {
protected:
    TempDir dir_;
};

TEST_P(BadInputApp, PictureTellsWhatHappened)
{
    const Row &row = k_rows[std::get<0>(GetParam())];
    const int option = std::get<1>(GetParam());

    std::filesystem::create_directories(dir_ / "cfg/quillon");
    std::string store = row.store ? row.store(option)
                      : option ? std::string("{\"") + k_option_keys[option] + "\": 1}" : std::string();
    if (!store.empty())
        write_file(dir_ / "cfg/quillon/org.quillon.qlview.json", store);

    const std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path()); // the rows make relative names here
    Inputs in = row.make(dir_);
    std::filesystem::current_path(cwd);

    std::vector<std::string> argv;
    if (row.drop_root && geteuid() == 0) {
        // Everything the unprivileged run writes lives in the folder.
        for (const char *p : {"", "/cfg", "/cfg/quillon"})
            chmod((dir_.path() + p).c_str(), 0777);
        argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    const std::string png = dir_ / "out.png";
    argv.insert(argv.end(), {QL_QLVIEW_PATH, "--snapshot=" + png, in.left, in.right});
    const RunResult r = run(argv,
                            {"XDG_CONFIG_HOME=" + dir_ / "cfg", "HOME=" + dir_.path(),
                             "TMPDIR=" + (row.tmpdir ? dir_ / row.tmpdir : dir_.path()),
                             "QT_QPA_PLATFORM=offscreen"},
                            dir_.path(), qltest::k_hang_limit, dir_.path());
    g_fifo.reset();
    g_held.reset();

    // Only a hang comes near the limit; no row is meant to take more than seconds.
    ASSERT_FALSE(r.timed_out) << "no picture: a hang\n" << r.err;
    EXPECT_TRUE(r.exited && r.status == 0) << "status " << r.status << "\n" << r.err;
    for (const char *report : {"Sanitizer", "runtime error:"})
        EXPECT_EQ(r.err.find(report), std::string::npos) << r.err;
    const QString title = QImage(QString::fromStdString(png)).text("Title");
    EXPECT_TRUE(title.endsWith(QString::fromStdString(expected_ending(row, option))))
        << title.toStdString() << "\nwanted the ending " << expected_ending(row, option) << "\n" << r.err;
    // A failure is an alert; binary files are a verdict, with none.
    const bool verdict = row.outcome == DIFF_OUTCOME_OK || row.outcome == DIFF_OUTCOME_BINARY
                      || row.outcome == DIFF_OUTCOME_BINARY_SAME;
    if (!verdict && !row.app_ending) {
        EXPECT_NE(r.err.find("Unable to compare the files"), std::string::npos) << r.err;
    } else if (verdict && !row.app_ending) {
        EXPECT_EQ(r.err.find("Unable to compare the files"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "pwned")) << "a name ran a command";
    for (const auto &e : std::filesystem::directory_iterator(dir_.path()))
        EXPECT_NE(e.path().filename().string().rfind("qlview-", 0), 0u) << "private copy left behind: " << e.path();
    if (row.after)
        row.after(dir_);
}

std::string row_name(const ::testing::TestParamInfo<std::tuple<size_t, int>> &info)
{
    return std::string(k_rows[std::get<0>(info.param)].name) + "__"
         + k_option_names[std::get<1>(info.param)];
}

// A signal that ends qlview in the middle of copying a pipe, SIGKILL too,
// leaves no private copy behind: the copy never had a name. qlview ends by
// that signal.
TEST(ExitSignals, LeaveNoPrivateCopy)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        TempDir dir;
        const std::string fifo = dir / "fifo", png = dir / "out.png";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        write_file(dir / "r", "a\n");
        pid_t pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 2);
            setenv("TMPDIR", dir.path().c_str(), 1);
            setenv("XDG_CONFIG_HOME", (dir / "cfg").c_str(), 1);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            const std::string snap = "--snapshot=" + png, right = dir / "r";
            execl(QL_QLVIEW_PATH, QL_QLVIEW_PATH, snap.c_str(), fifo.c_str(), right.c_str(), (char *)nullptr);
            _exit(127);
        }
        // Some content, and the writer stays: the copy waits for the rest.
        int writer = open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(writer, 0);
        ASSERT_EQ(write(writer, "piped\n", 6), 6);
        const bool copying = qltest::eventually([&] { return unnamed_files_in(pid, dir.path()) >= 1; });
        EXPECT_TRUE(copying) << "signal " << sig;
        // What the test and the window system's set-up made (its runtime
        // folder, named after the user), and nothing else.
        const std::vector<std::string> made = names_in(dir.path());
        for (const std::string &name : made)
            EXPECT_TRUE(name == "cfg" || name == "fifo" || name == "r" || name.rfind("runtime-", 0) == 0)
                << "signal " << sig << ": a copy with a name: " << name;
        kill(pid, sig);
        int st = 0;
        waitpid(pid, &st, 0);
        close(writer);
        EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == sig) << "signal " << sig << ", status " << st;
        EXPECT_EQ(names_in(dir.path()), made) << "signal " << sig << ": something left behind";
    }
}

// The rows that need content on standard input are for the engine only.
INSTANTIATE_TEST_SUITE_P(Table, BadInputApp,
                         ::testing::Combine(::testing::ValuesIn(rows_where([](const Row &r) {
                                                return !r.engine_only;
                                            })),
                                            ::testing::Range(0, 5)),
                         row_name);

} // namespace
