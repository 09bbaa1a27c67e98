// What a reviewer reaches for, driven headless on the real windows: files
// that change under the window, drops, Save as Patch, Export Report, Print,
// line numbers from the View menu, the lower pane's chosen text, and
// choosing a new file after Reverse Files.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPdfWriter>
#include <QPrinter>
#include <QStatusBar>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "MyCompareMenuController.h"
#include "MyFolderWindow.h"
#include "MyHorzCompareView.h"
#include "MyPathComboBox.h"
#include "MyPickFilesResponder.h"
#include "MyQuickDrawView.h"
#include "MyReviewController.h"
#include "app_test_util.h"
#include "diff.h"
#include "file_watch.h"
#include "interface.h"
#include "patch_writer.h"
#include "ql_prefs.h"
#include "report_writer.h"
#include "row_marks.h"

namespace {

using C = MyCompareMenuController;

const char *const kLeft3 = "one\ntwo\nthree\nfour\nfive\n";
const char *const kRight3 = "one\nTWO\nthree\nfive\nsix\n";

// Reads in binary, so a missing final newline or a tab compares byte for byte. A file that can't
// be opened gives an empty string, the same answer as an empty file.
std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs a shell command line; answers its exit status.
int sh(const std::string &cmd)
{
    const int rc = std::system(cmd.c_str());
    // std::system answers a wait status, not the exit code. A command ended by a signal gives -1,
    // which no exit status from 0 to 255 can equal.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Wraps a string as one single-quoted shell word. A quote inside closes the word, adds an escaped
// quote and opens it again: a'b becomes 'a'\''b'. The patch test needs this because its folders
// are named after cases with spaces in them.
std::string quoted(const std::string &s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The fixture for most tests here. It keeps a borrowed pointer to the review controller and puts a
// fixed answer in place of the save panel, so nothing waits for a user. Tests then call the
// controller directly and read the outcome from the window title, lastMessage() and the global
// g_file.
class Review : public qlapp_test::WindowsTest {
protected:
    void start(std::vector<std::string> args) override
    {
        // The base class must run first, since the lines after it use the ui it sets up. rc points
        // into that ui, so it is good only until ui is reset, and each start() fetches it again.
        WindowsTest::start(std::move(args));
        rc = ui->reviewController.get();
        // The lambda reads saveAnswer when it is called, so a test may set the answer after
        // start().
        rc->savePanel = [this](const QString &, const std::string &) { return saveAnswer; };
        settle();
    }
    std::string title() const { return ui->diffWindow->windowTitle().toStdString(); }
    // Only builds a name in the test's folder and creates nothing, unlike file(), which writes the
    // file as well.
    std::string path(const std::string &name) const { return dir.path().toStdString() + "/" + name; }

    MyReviewController *rc = nullptr;
    std::string saveAnswer;
    std::vector<std::string> panel;
};

// ---------------------------------------------------------------- watching

TEST_F(Review, WatchesEachRegularFileAndItsFolderButNoPipe)
{
    startWith(kLeft3, kRight3);
    MyFileWatch *w = rc->fileWatch();
    const QStringList watched = w->watchedPaths();
    EXPECT_TRUE(watched.contains(QString::fromStdString(g_file.f1_path))) << watched.join(' ').toStdString();
    EXPECT_TRUE(watched.contains(QString::fromStdString(g_file.f2_path)));
    EXPECT_TRUE(watched.contains(dir.path())) << "the folder, for a file replaced by a rename";

    // No test data is written to the pipe. Only its kind matters, and /proc/self/status shows that
    // a path which can be read like a plain file may still be refused.
    const std::string fifo = path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string &p : {fifo, std::string("/dev/stdin"), std::string("/dev/fd/0"), std::string("-"),
                                 std::string("/proc/self/status")})
        EXPECT_FALSE(MyFileWatch::watchable(p)) << p;
    EXPECT_TRUE(MyFileWatch::watchable(g_file.f1_path));
    // A name with nothing there yet counts as watchable, because a file may appear under it later.
    EXPECT_TRUE(MyFileWatch::watchable(path("not-there-yet")));
}

TEST_F(Review, ABurstOfChangesEndsInOneReloadKeepingThePlace)
{
    std::string many;
    for (int i = 0; i < 300; i++)
        many += "line " + std::to_string(i) + "\n";
    // The right file has one extra line at the top and is otherwise the same, so the comparison
    // starts with one difference.
    startWith(many, "x\n" + many);
    // A fixed size keeps the number of visible rows the same throughout, so the first visible row
    // can be compared before and after the reload. Each grab makes the view paint, so its layout
    // is current when it is read.
    ui->diffWindow->resize(800, 400);
    (void)ui->contentArea->grab();
    ui->diffView->scrollToLine(200);
    (void)ui->contentArea->grab();
    const int32_t top = ui->diffView->m_view().effective_start;

    MyFileWatch *w = rc->fileWatch();
    int reloads = 0;
    // The real handler is copied before it is replaced, so the wrapper can count the calls and
    // still do the reload.
    const auto real = w->reload;
    w->reload = [&] {
        reloads++;
        real();
    };
    // An editor's save: written in place, several times, as a build would.
    for (int i = 0; i < 5; i++) {
        // The second added line joins the first in one block, so the title must still say 1
        // difference although the right file has changed.
        file("right.txt", "x\ny\n" + many);
        w->noteChange();
        EXPECT_TRUE(w->quietTimer().isActive());
    }
    // noteChange only arms the timer. Being single-shot, it fires once after the last change
    // instead of once for each write.
    EXPECT_TRUE(w->quietTimer().isSingleShot());
    EXPECT_EQ(reloads, 0) << "nothing before the writes settle";
    // Two different calls: w->settle() does at once what the quiet timer would do when it ends, so
    // the test needn't wait, and the plain settle() lets the windows finish the comparison.
    w->settle();
    settle();
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(title().ends_with("(1 difference)")) << title();
    (void)ui->contentArea->grab();
    EXPECT_EQ(ui->diffView->selectedLine(), 200);
    EXPECT_EQ(ui->diffView->m_view().effective_start, top);

    // A change seen where nothing of the two files changed: no reload.
    file("other.txt", "unrelated\n");
    // other.txt lies in the watched folder, so a real folder notice would come for it too. The
    // watcher therefore has to check the two files themselves before it reloads.
    w->noteChange();
    w->settle();
    EXPECT_EQ(reloads, 1);
}

TEST_F(Review, AFileReplacedByARenameIsReloadedAndWatchedAgain)
{
    startWith(kLeft3, kRight3);
    MyFileWatch *w = rc->fileWatch();
    // As editors save: a temporary file renamed over the original.
    const std::string tmp = file(".right.txt.swp", kLeft3);
    // The rename puts another file under the same path. A watch tied to the old file would hear
    // nothing more, so the path must be watched afresh. Both sides now hold kLeft3, hence 0
    // differences below.
    ASSERT_EQ(rename(tmp.c_str(), g_file.f2_path.c_str()), 0);
    w->noteChange();
    w->settle();
    settle();
    EXPECT_TRUE(title().ends_with("(0 differences)")) << title();
    EXPECT_TRUE(w->watchedPaths().contains(QString::fromStdString(g_file.f2_path)))
        << "the new file is watched, not only the one renamed over";
}

TEST_F(Review, ARemovedFileIsToldAndTheComparisonStays)
{
    startWith(kLeft3, kRight3);
    MyFileWatch *w = rc->fileWatch();
    const std::string before = title();
    // A copy, so the path stays at hand whatever happens to g_file afterwards.
    const std::string right = g_file.f2_path;
    ASSERT_EQ(unlink(right.c_str()), 0);
    w->noteChange();
    w->settle();
    EXPECT_FALSE(ui->pickFilesResponder->comparing()) << "no reload of a missing file";
    EXPECT_EQ(title(), before);
    // The three differences found before the removal are still in g_file, so the window goes on
    // showing a result it can draw.
    EXPECT_EQ(g_file.n_diffs, 3);
    EXPECT_EQ(rc->lastMessage(), "The right file was removed");
    EXPECT_EQ(ui->diffWindow->statusBar()->currentMessage(), QStringLiteral("The right file was removed"));

    // Back again: compared again, and the message goes.
    file("right.txt", kLeft3);
    w->noteChange();
    w->settle();
    settle();
    EXPECT_TRUE(title().ends_with("(0 differences)")) << title();
    // The message about the removed file must not outlive the file's return, so the status bar is
    // empty again after the reload.
    EXPECT_EQ(ui->diffWindow->statusBar()->currentMessage(), QString());
}

TEST_F(Review, AFileMissingAtTheStartIsComparedWhenItAppears)
{
    // later.txt is only named here, not written, so the window starts with a right file that
    // doesn't exist.
    start({file("left.txt", kLeft3), path("later.txt")});
    const std::string before = title();
    MyFileWatch *w = rc->fileWatch();
    EXPECT_TRUE(w->watching(1));
    // With no file to watch, the folder is what can report that one has been created.
    EXPECT_TRUE(w->watchedPaths().contains(dir.path()));
    file("later.txt", kLeft3);
    w->noteChange();
    w->settle();
    settle();
    EXPECT_TRUE(title().ends_with("(0 differences)")) << before << " then " << title();
}

TEST_F(Review, AClosedWindowWatchesNothingUntilItShowsAComparisonAgain)
{
    startWith(kLeft3, kRight3);
    ASSERT_FALSE(rc->fileWatch()->watchedPaths().isEmpty());
    ui->diffWindow->close();
    EXPECT_TRUE(rc->fileWatch()->watchedPaths().isEmpty());
    // Comparing again shows the window, and that must set up the watches which closing took away.
    ui->compareButton->click();
    settle();
    EXPECT_TRUE(rc->fileWatch()->watchedPaths().contains(QString::fromStdString(g_file.f1_path)));
}

TEST_F(Review, TheSettingIsStoredAndOffMeansNothingIsWatched)
{
    startWith(kLeft3, kRight3);
    EXPECT_EQ(ql_prefs_get_reload_on_change(), 1) << "on by default";
    EXPECT_TRUE(ui->reloadOnChangeBox->isChecked());
    ui->reloadOnChangeBox->click();
    EXPECT_EQ(ql_prefs_get_reload_on_change(), 0);
    EXPECT_TRUE(rc->fileWatch()->watchedPaths().isEmpty());
    // Reads the preferences from the store again, so the 0 below proves that the click was saved
    // and not merely kept in memory.
    ql_prefs_init();
    EXPECT_EQ(ql_prefs_get_reload_on_change(), 0) << "read back from the store";
    ui->reloadOnChangeBox->click();
    EXPECT_EQ(ql_prefs_get_reload_on_change(), 1);
    EXPECT_FALSE(rc->fileWatch()->watchedPaths().isEmpty());
}

// ------------------------------------------------------------------- patch

TEST_F(Review, PatchArgumentsKeepOptionsLabelsAndPathsApart)
{
    ql_patch_request_t r;
    r.left = "-l";
    r.right = "-r";
    // Three of the four options are set, and exactly three --ignore flags are expected below. The
    // one left at 0 adds nothing.
    r.opts = {1, 0, 1, 1};
    r.left_label = "--a";
    r.right_label = "b/x";
    // The names are chosen to look like options. Each label follows its own -L, so "--a" is taken
    // as a value, and "--" ends the options, so "-l" and "-r" are read as paths. The arguments are
    // a list and not a command line, so no shell quoting comes into it.
    EXPECT_EQ(ql_patch_arguments(r),
              (std::vector<std::string>{diff_get_program(), "-N", "-u", "--ignore-case", "--ignore-space-change",
                                        "--ignore-blank-lines", "-L", "--a", "-L", "b/x", "--", "-l", "-r"}));
}

TEST_F(Review, PatchAndGitApplyGiveBackTheRightFile)
{
    if (sh("command -v patch >/dev/null && command -v git >/dev/null") != 0)
        GTEST_SKIP() << "patch or git missing";
    // Each case makes a patch from left to right, applies it to a copy of left and expects right
    // back, byte for byte. The cases cover several changes, a last line without a newline, an
    // empty left file, and text with tabs and markup.
    struct Case {
        const char *name;
        std::string left, right;
        bool labels;
    } cases[] = {
        {"three changes", kLeft3, kRight3, false},
        {"labelled", kLeft3, kRight3, true},
        {"no final newline", "a\nb\nc", "a\nB\nc", true},
        {"added to an empty file", "", "new\nlines\n", true},
        {"tabs and markup", "\tx <b>&amp;\n", "\ty <b>&amp;\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sub = path(c.name);
        // mkpath creates the case's folder together with the "a" inside it, which must exist
        // before the files are written.
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(sub + "/a")));
        const std::string l = sub + "/a/f.txt", r = sub + "/new.txt";
        file(std::string(c.name) + "/a/f.txt", c.left);
        file(std::string(c.name) + "/new.txt", c.right);
        // The labels take git's a/ and b/ form. git apply drops the first part of the name, so
        // a/f.txt means f.txt in the folder it is run from.
        if (c.labels)
            start({"-L", "a/f.txt", "-L", "b/f.txt", l, r});
        else
            start({l, r});
        const std::string patch = sub + "/out.patch";
        ASSERT_TRUE(rc->savePatchTo(patch)) << rc->lastMessage();
        // patch(1) on a copy of the left file.
        const std::string copy = sub + "/copy.txt";
        // The patch goes onto a copy, named on the command line, so the names in the patch's
        // header don't decide which file patch changes.
        file(std::string(c.name) + "/copy.txt", c.left);
        EXPECT_EQ(sh("patch -s " + quoted(copy) + " < " + quoted(patch)), 0);
        EXPECT_EQ(read_file(copy), c.right);
        // git apply, where the labels name the file as git does.
        if (c.labels) {
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(sub + "/git")));
            file(std::string(c.name) + "/git/f.txt", c.left);
            EXPECT_EQ(sh("cd " + quoted(sub + "/git") + " && git apply " + quoted(patch)), 0);
            EXPECT_EQ(read_file(sub + "/git/f.txt"), c.right);
        }
        // The windows of this case go before the next start() makes new ones. rc points at nothing
        // usable from here until then.
        ui.reset();
    }
}

TEST_F(Review, APatchIsWrittenOnlyToARegularFileAndWholeOrNotAtAll)
{
    startWith(kLeft3, kRight3);
    // Through a link to a regular file: that file is replaced, the link stays.
    const std::string target = file("target.patch", "old\n");
    const std::string link = path("link.patch");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_TRUE(rc->savePatchTo(link)) << rc->lastMessage();
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins
    // with". The old content is gone and a unified diff header stands first.
    EXPECT_EQ(read_file(target).rfind("--- ", 0), 0u) << read_file(target);
    struct stat st;
    // lstat looks at the link itself. stat would follow it and report the regular file, and a link
    // replaced by a file would go unnoticed.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // A FIFO, a link to a device, a folder: refused, nothing written.
    const std::string fifo = path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string dev = path("dev.patch");
    ASSERT_EQ(symlink("/dev/null", dev.c_str()), 0);
    // The kind is judged after following links: dev.patch is itself a link, like link.patch above,
    // but it leads to a device.
    for (const std::string &p : {fifo, dev, dir.path().toStdString()}) {
        EXPECT_FALSE(rc->savePatchTo(p)) << p;
        EXPECT_NE(rc->lastMessage().find("not a regular file"), std::string::npos) << rc->lastMessage();
    }
    // The diff program failing: told, the file as it was.
    const std::string failing = file("failing-diff", "#!/bin/sh\necho 'diff: out of luck' >&2\nexit 2\n");
    ASSERT_EQ(chmod(failing.c_str(), 0700), 0);
    // The program is set for the whole process. The check before it is put back is an EXPECT and
    // not an ASSERT, since an early return would leave the failing program in place for later
    // tests. diff itself uses exit status 2 for trouble and 1 for files that differ.
    diff_set_program(failing.c_str());
    EXPECT_FALSE(rc->savePatchTo(target));
    diff_set_program(nullptr);
    EXPECT_NE(rc->lastMessage().find("diff: out of luck"), std::string::npos) << rc->lastMessage();
    // The target still holds the patch written through the link earlier, so the failed run didn't
    // empty or cut it.
    EXPECT_EQ(read_file(target).rfind("--- ", 0), 0u);
    // Hidden is needed in the filter, because names that begin with a dot are otherwise left out
    // and the check would pass without seeing them.
    const QStringList left = QDir(dir.path()).entryList(QDir::Hidden | QDir::Files);
    for (const QString &f : left)
        EXPECT_FALSE(f.startsWith(QLatin1Char('.'))) << "temporary left behind: " << f.toStdString();
}

// The diff program runs away from the window's thread: the window answers
// while it runs, and Cancel of the progress ends it, the file as it was.
TEST_F(Review, APatchIsMadeWhileTheWindowAnswersAndCancelEndsIt)
{
    startWith(kLeft3, kRight3);
    const std::string target = file("target.patch", "old\n");
    const std::string pid_file = path("pid");
    // exec puts sleep in the shell's place under the same process number, so the number written to
    // the file is that of the program that must be ended.
    const std::string slow = file("slow-diff", "#!/bin/sh\necho $$ > '" + pid_file + "'\nexec sleep 1000\n");
    ASSERT_EQ(chmod(slow.c_str(), 0700), 0);
    diff_set_program(slow.c_str());
    bool answered = false;
    // Queued before savePatchTo is called, this can run only if savePatchTo handles events while
    // it waits. If it blocked the thread, answered would still be false when it returned.
    QTimer::singleShot(0, ui->diffWindow.get(), [&] {
        answered = true;
        const auto dialogs = ui->diffWindow->findChildren<QProgressDialog *>();
        // The dialog is looked up as a child of the window, so it is found even though its minimum
        // duration hasn't passed and it isn't on screen yet. An ASSERT here leaves only the
        // lambda, not the test.
        ASSERT_EQ(dialogs.size(), 1);
        EXPECT_EQ(dialogs.front()->labelText(), QStringLiteral("Saving the patch\u2026"));
        EXPECT_EQ(dialogs.front()->windowTitle(), QStringLiteral("Quillon"));
        EXPECT_EQ(dialogs.front()->minimumDuration(), 400) << "shown after a moment, not at once";
        QPushButton *cancel = dialogs.front()->findChild<QPushButton *>();
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
        cancel->click();
    });
    EXPECT_FALSE(rc->savePatchTo(target));
    diff_set_program(nullptr);
    EXPECT_TRUE(answered) << "the window's thread waited for the diff program";
    EXPECT_EQ(rc->lastMessage(), "The patch was cancelled.");
    EXPECT_EQ(read_file(target), "old\n");
    pid_t pid = 0;
    std::ifstream(pid_file) >> pid;
    // 0 means that the cancel came before the script had written its number. It must be skipped,
    // since kill with 0 addresses the test's own process group.
    if (pid > 0) {
        // Signal 0 sends nothing and only asks whether the process exists. An ended child that
        // hasn't been waited for still counts as existing, so it must have been reaped as well.
        EXPECT_NE(kill(pid, 0), 0) << "the diff program still runs";
    }
    for (const QString &f : QDir(dir.path()).entryList(QDir::Hidden | QDir::Files))
        EXPECT_FALSE(f.startsWith(QLatin1Char('.'))) << "temporary left behind: " << f.toStdString();
    // And without a cancel the patch is written as ever.
    ASSERT_TRUE(rc->savePatchTo(target)) << rc->lastMessage();
    EXPECT_EQ(read_file(target).rfind("--- ", 0), 0u);
}

// ------------------------------------------------------------------ report

TEST_F(Review, TheReportShowsBothSidesEscapedColouredAndSummed)
{
    startWith("same\nold <b>&amp; line\nkeep\ngone\n\tend\n", "same\nnew <b>&amp; line\nkeep\n\tend\nadded\n");
    ASSERT_EQ(g_file.n_diffs, 3);
    const std::string out = path("report.html");
    ASSERT_TRUE(rc->exportReportTo(out)) << rc->lastMessage();
    const std::string html = read_file(out);
    // Escaped text, never markup; tabs to the tab stop.
    EXPECT_NE(html.find("&lt;b&gt;&amp;amp;"), std::string::npos);
    // The text already contains "&amp;", so its ampersand must be escaped once more to
    // "&amp;amp;". If it were passed through, a browser would show only "&".
    EXPECT_EQ(html.find("<b>&amp;"), std::string::npos);
    EXPECT_NE(html.find("<td class=l>    end</td>"), std::string::npos) << "a tab of 4";
    // From line 1: the window's blank first row is its own.
    EXPECT_NE(html.find("<tbody>\n<tr class=u><th>1</th><td class=l>same</td><th>1</th><td>same</td></tr>"),
              std::string::npos);
    // The three kinds of row, with their numbers, and the marks within lines.
    EXPECT_NE(html.find("<tr class=c><th>2</th><td class=l><span class=m>old</span>"), std::string::npos);
    EXPECT_NE(html.find("<tr class=d><th>4</th><td class=l>gone</td><th></th>"), std::string::npos);
    EXPECT_NE(html.find("<tr class=a><th></th><td class=l></td><th>5</th><td>added</td>"), std::string::npos);
    EXPECT_NE(html.find("tr.a td{background:#b3ffb2}"), std::string::npos);
    // The summary.
    EXPECT_NE(html.find("3 differences: 1 changed, 1 added, 1 removed; 5 lines on the left, 5 lines on the right"),
              std::string::npos);
    EXPECT_NE(html.find("Options: none; tab width 4"), std::string::npos);
    EXPECT_NE(html.find(ql_report_escape_name(g_file.f1_path)), std::string::npos);
    // Self-contained: nothing to fetch.
    for (const char *outside : {"src=", "href=", "url(", "@import", "<script"})
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
}

TEST(ReportText, LinesReadAsTheWindowShowsThem)
{
    // A tab fills up to the next multiple of 4: after "a" it takes three columns, after a wide
    // character two. Control characters become visible symbols. The literal with the directional
    // control is split before "b", because a hex escape would otherwise take the b as another
    // digit.
    struct Case {
        std::string line, shown;
    } cases[] = {
        {"a\tb", "a   b"},
        {"<&>\"", "&lt;&amp;&gt;&quot;"},
        {"\x01x\x7f", "\xe2\x90\x81x\xe2\x90\xa1"},
        {"\xff", "\xc3\xbf"},                                      // not UTF-8: its Latin-1 character
        {"a\xe2\x80\xae" "b", "a\\u202Eb"},                        // a directional control, written out
        {"\xe5\xad\x97\tz", "\xe5\xad\x97  z"},                    // a wide character takes two columns
    };
    for (const Case &c : cases) {
        std::string out;
        ql_report_escape_line(c.line, 4, &out);
        EXPECT_EQ(out, c.shown) << c.line;
    }
    // A line break in a file name comes out as a backslash and an n, so the name stays on one line
    // of the report.
    EXPECT_EQ(ql_report_escape_name("<x>\n"), "&lt;x&gt;\\n");
}

TEST_F(Review, ACancelledReportLeavesNoFile)
{
    std::string left, right;
    for (int i = 0; i < 20000; i++) {
        left += "line " + std::to_string(i) + "\n";
        right += (i % 3 ? "line " : "LINE ") + std::to_string(i) + "\n";
    }
    startWith(left, right);
    // Cancelled at the first report of progress: nothing left, no temporary.
    int calls = 0;
    // The first callback takes the text and the second hears of progress; false from either stops
    // the writing, with a different result for each. Here the sink accepts everything, so only the
    // progress callback can be the reason for stopping.
    const ql_report_result_t r = ql_report_write(
        &g_file, ql_report_info_t{}, [](std::string_view) { return true; },
        [&](int64_t done, int64_t total) {
            EXPECT_LE(done, total);
            calls++;
            return false;
        });
    EXPECT_EQ(r, QL_REPORT_CANCELLED);
    // One call only: once the callback has said no, it isn't asked again.
    EXPECT_EQ(calls, 1);
    // A failing write stops it too.
    EXPECT_EQ(ql_report_write(&g_file, ql_report_info_t{}, [](std::string_view) { return false; }),
              QL_REPORT_SINK_FAILED);
    const std::string fifo = path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(rc->exportReportTo(fifo));
    // Looks for a leftover whose name holds ".fifo", as a hidden temporary named after the target
    // would.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".fifo")).size(), 0);
}

// ------------------------------------------------------------------- print

TEST_F(Review, PrintingToAPdfGivesPagesOfTheComparison)
{
    std::string left, right;
    for (int i = 0; i < 400; i++) {
        left += "line " + std::to_string(i) + "\n";
        right += (i % 7 ? "line " : "LINE ") + std::to_string(i) + "\n";
    }
    startWith(left, right);
    QPrinter printer(QPrinter::HighResolution);
    // PDF output goes to the named file, so the test needs no printer on the machine.
    printer.setOutputFormat(QPrinter::PdfFormat);
    const std::string pdf = path("out.pdf");
    printer.setOutputFileName(QString::fromStdString(pdf));
    ASSERT_TRUE(rc->printTo(&printer)) << rc->lastMessage();
    const std::string bytes = read_file(pdf);
    ASSERT_EQ(bytes.rfind("%PDF", 0), 0u);
    // Several pages: 400 rows do not fit on one.
    size_t pages = 0;
    // The newline in the search text keeps out "/Type /Pages", the entry for the page tree, which
    // would otherwise be counted as a page.
    for (size_t at = bytes.find("/Type /Page\n"); at != std::string::npos; at = bytes.find("/Type /Page\n", at + 1))
        pages++;
    // Used when no page entry ends its line there. It matches the shorter text and then drops the
    // tree entries by comparing the 12 characters of "/Type /Pages".
    if (pages == 0)
        for (size_t at = bytes.find("/Type /Page"); at != std::string::npos; at = bytes.find("/Type /Page", at + 1))
            if (bytes.compare(at, 12, "/Type /Pages") != 0)
                pages++;
    EXPECT_GT(pages, 1u);

    // Through a link to a device: refused.
    const std::string dev = path("dev.pdf");
    ASSERT_EQ(symlink("/dev/null", dev.c_str()), 0);
    printer.setOutputFileName(QString::fromStdString(dev));
    EXPECT_FALSE(rc->printTo(&printer));
}

// ------------------------------------------------------------------- drops

class Drops : public Review {
protected:
    // Sends a drag over target at x (in the content area for the diff
    // window) and, when it was taken, the drop; answers whether taken.
    bool dropOn(QWidget *target, const std::vector<QUrl> &urls, int x = 10)
    {
        // The events hold only a pointer to this data, so it must outlive both of them.
        QMimeData data;
        data.setUrls(QList<QUrl>(urls.begin(), urls.end()));
        QPoint at(x, 40);
        // The event's position is in the target's own coordinates. For the window, x is meant
        // within the content area, so it is mapped to allow for whatever lies around that area.
        if (target == ui->diffWindow.get())
            at = ui->contentArea->mapTo(ui->diffWindow.get(), QPoint(x, 40));
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // Stops here because Qt, too, sends no drop to a widget that refused the drag.
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        settle();
        return drop.isAccepted();
    }
    QUrl url(const std::string &p) { return QUrl::fromLocalFile(QString::fromStdString(p)); }
};

TEST_F(Drops, FilesDroppedOnTheWindowCompareOrReplaceASide)
{
    startWith(kLeft3, kRight3);
    ui->diffWindow->resize(800, 400);
    const std::string l = g_file.f1_path, r = g_file.f2_path;
    const std::string a = file("a.txt", "a\n"), b = file("b.txt", "b\n");
    // Read after the resize. A quarter and three quarters of the width fall clearly in the left
    // and right halves: in an area 800 wide, at 200 and 600.
    const int w = ui->contentArea->width();

    // Two files replace both sides in the order of the list. The single files dropped next replace
    // only the side they land on, so b stays on the right until r is dropped there.
    EXPECT_TRUE(dropOn(ui->diffWindow.get(), {url(a), url(b)}));
    EXPECT_EQ(g_file.f1_path, a);
    EXPECT_EQ(g_file.f2_path, b);

    EXPECT_TRUE(dropOn(ui->diffWindow.get(), {url(l)}, w / 4));
    EXPECT_EQ(g_file.f1_path, l);
    EXPECT_EQ(g_file.f2_path, b);
    EXPECT_TRUE(dropOn(ui->diffWindow.get(), {url(r)}, w * 3 / 4));
    EXPECT_EQ(g_file.f1_path, l);
    EXPECT_EQ(g_file.f2_path, r);
    EXPECT_TRUE(title().ends_with("(3 differences)")) << title();
}

TEST_F(Drops, TwoFoldersDroppedOnTheWindowOpenTheFolderComparison)
{
    startWith(kLeft3, kRight3);
    const std::string before = title();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path("L/sub"))));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path("R/sub"))));
    file("L/sub/x.txt", "x\n");
    file("R/sub/x.txt", "y\n");
    EXPECT_TRUE(dropOn(ui->diffWindow.get(), {url(path("L")), url(path("R"))}));
    ui->folderWindow->waitForScan();
    EXPECT_TRUE(ui->folderWindow->isVisible());
    EXPECT_EQ(title(), before) << "the file comparison stays as it was";
}

TEST_F(Drops, AFileDroppedOnAFieldFillsIt)
{
    start({});
    const std::string a = file("a.txt", "abc\n");
    // The drop goes to the line edit inside the combo box, not to the combo box itself, as that is
    // the widget under the pointer.
    EXPECT_TRUE(dropOn(ui->rightFileName->lineEdit(), {url(a)}));
    EXPECT_EQ(ui->rightFileName->path(), a);
    EXPECT_NE(ui->rightFileStats->text().toStdString().find("is 4 bytes"), std::string::npos);
    EXPECT_FALSE(ui->comparisonShown()) << "filling a field compares nothing";
    // A folder too, for the folder window.
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(path("sub"))));
    EXPECT_TRUE(dropOn(ui->leftFileName->lineEdit(), {url(path("sub"))}));
    EXPECT_EQ(ui->leftFileName->path(), path("sub"));
    EXPECT_FALSE(ui->comparisonShown());
}

TEST_F(Drops, AnythingElseIsRefusedWithoutAChange)
{
    startWith(kLeft3, kRight3);
    const std::string l = g_file.f1_path, r = g_file.f2_path, before = title();
    const std::string a = file("a.txt", "a\n"), b = file("b.txt", "b\n"), c = file("c.txt", "c\n");
    const std::string fifo = path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(path("sub"))));
    // Each list must be refused by the window and, apart from the lone folder, by a path field as
    // well. The empty list stands for a drag that carries no files.
    const std::vector<std::vector<QUrl>> refused = {
        {url(a), url(b), url(c)},                      // three files
        {url(path("sub"))},                            // a folder
        {url(a), url(path("sub"))},                    // a file and a folder
        {url(fifo)},                                   // a FIFO
        {url(path("missing.txt"))},                    // nothing there
        {QUrl(QStringLiteral("https://example.org/x.txt"))}, // not a local file
        {},
    };
    for (const auto &urls : refused) {
        EXPECT_FALSE(dropOn(ui->diffWindow.get(), urls));
        // The size is tested first, so urls[0] is never read from the empty list.
        if (urls.size() != 1 || urls[0] != url(path("sub"))) { // a field takes a folder
            EXPECT_FALSE(dropOn(ui->leftFileName->lineEdit(), urls));
        }
    }
    EXPECT_FALSE(dropOn(ui->leftFileName->lineEdit(), {url(a), url(b)})) << "two files on one field";
    // Plain text is not a file either.
    QMimeData text;
    // The text is the path of a file that exists, so the refusal rests on the kind of data and not
    // on a bad name.
    text.setText(QString::fromStdString(a));
    QDragEnterEvent enter(QPoint(10, 40), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ui->diffWindow.get(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    // Checked once after all the refusals, so a change made by any one of them would show here.
    EXPECT_EQ(g_file.f1_path, l);
    EXPECT_EQ(g_file.f2_path, r);
    EXPECT_EQ(title(), before);
    EXPECT_EQ(ui->leftFileName->path(), l);
}

// ------------------------------------------------------------ small ones

TEST_F(Review, ShowLineNumbersFromTheViewMenuIsThePanelsSetting)
{
    startWith(kLeft3, kRight3);
    ASSERT_TRUE(ui->viewMenu->actions().contains(ui->showLineNumbersItem));
    for (QAction *item : {ui->savePatchItem, ui->exportReportItem, ui->printItem})
        EXPECT_TRUE(ui->fileMenu->actions().contains(item)) << item->text().toStdString();
    EXPECT_FALSE(ui->showLineNumbersItem->shortcut().isEmpty());
    EXPECT_EQ(ql_prefs_get_show_linenos(), 0);
    ui->showLineNumbersItem->trigger();
    EXPECT_EQ(ql_prefs_get_show_linenos(), 1);
    EXPECT_TRUE(ui->showLineNosBox->isChecked());
    // From the panel: the item follows.
    ui->showLineNosBox->click();
    EXPECT_EQ(ql_prefs_get_show_linenos(), 0);
    // The menu never really opens in this test, so its signal is sent by hand. The item takes over
    // the panel's setting when the menu is about to show.
    emit ui->viewMenu->aboutToShow();
    EXPECT_FALSE(ui->showLineNumbersItem->isChecked());
}

TEST_F(Review, TextChosenInThePaneHasAColourOfItsOwnAndIsOffered)
{
    startWith(kLeft3, kRight3);
    ui->diffWindow->resize(800, 400);
    ui->diffView->scrollToLine(3); // the changed row: spans within it are shaded
    (void)ui->contentArea->grab();
    MyHorzCompareView *pane = ui->horzView;
    int offered = 0;
    QObject::connect(pane, &MyHorzCompareView::textChosen, [&] { offered++; });
    // The click at height 35 lies within the band of rows 22 to 43 that is searched for the colour
    // below.
    QTest::mouseDClick(pane, Qt::LeftButton, {}, QPoint(60, 35));
    ASSERT_TRUE(pane->hasSelection());
    EXPECT_EQ(offered, 1);
    const QImage img = pane->grab().toImage();
    const RGBColor sel = MyHorzCompareView::selectionColour();
    const RGBColor span = qd_marks_span_colour();
    // RGBColor holds 16 bits for each part and QColor expects 0 to 255, so the low byte is
    // dropped: 0xFFFF becomes 0xFF.
    const QColor want(sel.red >> 8, sel.green >> 8, sel.blue >> 8);
    int found = 0;
    for (int y = 22; y < img.height() && y < 44; y++)
        for (int x = 40; x < img.width(); x++)
            found += img.pixelColor(x, y) == want;
    EXPECT_GT(found, 20) << "the chosen text painted in its own colour";
    // Were the two colours the same, the shaded span of the changed line could supply the pixels
    // counted above and the count would prove nothing.
    EXPECT_FALSE(sel.red == span.red && sel.green == span.green && sel.blue == span.blue);
}

TEST_F(Review, AfterReverseANewFilePairsWithTheOtherSideAsShown)
{
    startWith(kLeft3, kRight3);
    const std::string l = g_file.f1_path, r = g_file.f2_path;
    choose(&C::reverseFiles);
    ASSERT_EQ(g_file.f1_path, r);
    const std::string n = file("new.txt", "new\n");
    // openPanel reads this member when it is called, so the file chosen is the one set last.
    panel = {n};
    ui->pickFilesResponder->openPanel = [this] { return panel; };
    choose(&C::chooseNewLeft);
    EXPECT_EQ(ui->leftFileName->path(), n);
    // After the reverse, the right side shows the file that was first on the left. Pairing the new
    // file with r would mean the fields still followed the order from before the reverse.
    EXPECT_EQ(ui->rightFileName->path(), l) << "the right side as shown after the reverse";
    ui->compareButton->click();
    settle();
    EXPECT_EQ(g_file.f1_path, n);
    EXPECT_EQ(g_file.f2_path, l);
}

} // namespace

// A main of its own, because widgets need a QApplication that lives as long as the tests run.
// GoogleTest goes first and takes its own flags out of argv before Qt reads the rest.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Must come before QApplication, which picks its platform when it is constructed. The last
    // argument 0 keeps a value that is already set, so the tests can still be run on a real
    // display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0); // headless, also when tests are listed
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
