// qlview run as a program, in picture mode: what it draws, what it stores,
// how it fails, and the two version-control recipes of the README run for
// real against a temporary repository of each kind.
#include "../hang_guard.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <fstream>
#include <string>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

struct Outcome {
    int status;
    std::string err;
};

class PictureTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path(const QString &name) const { return dir.path() + "/" + name; }

    QString file(const QString &name, const std::string &content) const
    {
        std::ofstream(path(name).toStdString(), std::ios::binary) << content;
        return path(name);
    }

    // The environment of a user without a display and with a fresh
    // configuration.
    QProcessEnvironment env(bool display = false) const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.remove("QT_QPA_PLATFORM");
        if (!display) {
            e.remove("DISPLAY");
            e.remove("WAYLAND_DISPLAY");
        }
        e.insert("XDG_CONFIG_HOME", path("config"));
        e.insert("HOME", dir.path());
        e.insert("GIT_CONFIG_NOSYSTEM", "1");
        // The recipes name the program as a user who installed it does.
        e.insert("PATH", QFileInfo(QLVIEW_PATH).absolutePath() + ":" + e.value("PATH"));
        return e;
    }

    Outcome run(const QString &program, const QStringList &args, const QString &cwd = QString()) const
    {
        QProcess p;
        p.setProcessEnvironment(env());
        p.setWorkingDirectory(cwd.isEmpty() ? dir.path() : cwd);
        p.start(program, args);
        EXPECT_TRUE(p.waitForFinished(qltest::k_hang_limit_ms)) << program.toStdString();
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardError().toStdString()};
    }

    // The system's text for an error number as qlview, started in this
    // environment, tells it: in the user's language.
    static std::string systemText(int error)
    {
        const std::string before = setlocale(LC_ALL, nullptr);
        setlocale(LC_ALL, ""); // the characters too, or the text is cut down to ASCII
        const std::string text = std::strerror(error);
        setlocale(LC_ALL, before.c_str());
        return text;
    }

    // One word for the shell, whatever the text holds (the temporary
    // folder's name may have a space).
    static QString shellQuoted(QString text)
    {
        return "'" + text.replace("'", "'\\''") + "'";
    }

    // git in repo, as a user with a name and an address.
    Outcome gitIn(const QString &repo, QStringList args) const
    {
        args = QStringList{"-c", "user.name=t", "-c", "user.email=t@example.invalid"} + args;
        return run("git", args, repo);
    }

    Outcome qlview(const QStringList &args, const QString &cwd = QString()) const
    {
        return run(QStringLiteral(QLVIEW_PATH), args, cwd);
    }

    QJsonObject store() const
    {
        QFile f(path("config/quillon/org.quillon.qlview.json"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(f.readAll()).object();
    }

    QTemporaryDir dir;
};

// Dark pixels (text) in a rectangle of the picture.
int dark_pixels(const QImage &img, QRect r)
{
    int n = 0;
    r &= img.rect();
    for (int y = r.top(); y <= r.bottom(); y++)
        for (int x = r.left(); x <= r.right(); x++)
            if (qGray(img.pixel(x, y)) < 80)
                n++;
    return n;
}

int pixels_of(const QImage &img, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < img.height(); y++)
        for (int x = 0; x < img.width(); x++)
            if ((img.pixel(x, y) & 0xffffff) == colour)
                n++;
    return n;
}

TEST_F(PictureTest, WritesTheComparisonAndRemembersTheFiles)
{
    const QString a = file("a.txt", "one\ntwo\nthree\nfour\nfive\n");
    const QString b = file("b.txt", "one\nTWO\nthree\nfive\nsix\n");
    const Outcome r = qlview({"--snapshot=out.png", "a.txt", "b.txt"});
    ASSERT_EQ(r.status, 0) << r.err;

    QImage img(path("out.png"));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.width(), 800);
    EXPECT_LT(img.height(), 600);
    EXPECT_GT(img.height(), 500);
    EXPECT_EQ(img.text("Title").toStdString(),
              ("Quillon: " + a + " <-> " + b + " (3 differences)").toStdString());
    // Rows in the default colours of changed, removed and added lines.
    for (QRgb colour : {0x92ceeeu, 0xffd8d5u, 0xb3ffb2u})
        EXPECT_GT(pixels_of(img, colour), 1000) << std::hex << colour;
    // The lower pane: "(No line selected)" on its first line from x 48, its
    // second line empty.
    const int pane = img.height() - 45;
    EXPECT_GT(dark_pixels(img, QRect(48, pane + 2, 150, 18)), 40);
    EXPECT_EQ(dark_pixels(img, QRect(48, pane + 24, 300, 18)), 0);

    const QJsonObject s = store();
    EXPECT_EQ(s.value("last_left").toString(), a);
    EXPECT_EQ(s.value("last_right").toString(), b);
    const QJsonArray recent = s.value("recent_files").toArray();
    ASSERT_EQ(recent.size(), 2);
    EXPECT_EQ(recent[0].toObject().value("name").toString(), a);
    EXPECT_EQ(recent[1].toObject().value("name").toString(), b);
}

TEST_F(PictureTest, FailuresAreToldOnStandardErrorAndWithTheExitStatus)
{
    file("a.txt", "a\n");
    struct Case {
        QStringList args;
        bool display;
        int status;
        const char *err;
    } cases[] = {
        {{"--snapshot=" + path("no/such/dir/x.png"), "a.txt", "a.txt"}, false, 1, "cannot write the picture"},
        {{"a.txt", "a.txt"}, false, 1, "no display available"},
    };
    for (const Case &c : cases) {
        QProcess p;
        p.setProcessEnvironment(env(c.display));
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(QLVIEW_PATH), c.args);
        ASSERT_TRUE(p.waitForFinished(qltest::k_hang_limit_ms));
        EXPECT_EQ(p.exitCode(), c.status);
        EXPECT_NE(p.readAllStandardError().toStdString().find(c.err), std::string::npos) << c.err;
    }
}

TEST_F(PictureTest, TheOptionStandsOnlyBeforeTheCommandLine)
{
    const QString a = file("a.txt", "a\n");
    const QString b = file("b.txt", "b\n");
    // A label that reads like the option is a label.
    Outcome r = qlview({"--snapshot=out.png", "-L", "--snapshot=x.png", "a.txt", "b.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(QImage(path("out.png")).text("Title"), "Quillon: --snapshot=x.png <-> " + b + " (1 difference)");
    EXPECT_FALSE(QFileInfo::exists(path("x.png")));
    // The option without a file is a usage error, not a run without end.
    r = qlview({"--snapshot=", "a.txt", "b.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("Usage: qlview", 0), 0u) << r.err;
}

// Where the picture is to go, and what must be there afterwards; all in
// the test's folder (the "device" is a null device node of its own).
TEST_F(PictureTest, APictureIsWrittenWholeAndOnlyAsARegularFile)
{
    file("a.txt", "a\n");
    file("b.txt", "b\n");
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    const std::string d = dir.path().toStdString();
    ASSERT_EQ(mkfifo((d + "/fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink("fifo", (d + "/to-fifo.png").c_str()), 0);
    const bool have_device = mknod((d + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    ASSERT_EQ(symlink("null", (d + "/to-device.png").c_str()), 0);
    file("real.png", "old");
    ASSERT_EQ(symlink("real.png", (d + "/to-real.png").c_str()), 0);
    file("kept.png", "old picture");

    struct Case {
        const char *name;
        bool written;
        std::string err;
        bool limited = false; // the file size limit is below the picture's size
    } cases[] = {
        {"to-fifo.png", false, "not a regular file"},
        {"fifo", false, "not a regular file"},
        {"to-device.png", false, "not a regular file"},
        {"sub", false, "not a regular file"},
        {"to-real.png", true, ""},
        {"kept.png", false, systemText(EFBIG), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!have_device && std::string(c.name) == "to-device.png")
            continue;
        QProcess p;
        p.setProcessEnvironment(env());
        p.setWorkingDirectory(dir.path());
        if (c.limited)
            p.setChildProcessModifier([] {
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit small{1000, 1000};
                setrlimit(RLIMIT_FSIZE, &small);
            });
        p.start(QStringLiteral(QLVIEW_PATH), {QString("--snapshot=") + c.name, "a.txt", "b.txt"});
        ASSERT_TRUE(p.waitForFinished(qltest::k_hang_limit_ms)) << "no hang";
        const std::string err = p.readAllStandardError().toStdString();
        EXPECT_EQ(p.exitCode(), c.written ? 0 : 1) << err;
        if (!c.written) {
            EXPECT_NE(err.find(std::string("cannot write the picture to ") + c.name + ": " + c.err),
                      std::string::npos)
                << err;
        }
    }
    struct stat st;
    EXPECT_TRUE(lstat((d + "/fifo").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    if (have_device) {
        EXPECT_TRUE(lstat((d + "/null").c_str(), &st) == 0 && S_ISCHR(st.st_mode));
    }
    EXPECT_TRUE(lstat((d + "/to-real.png").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
    EXPECT_FALSE(QImage(path("real.png")).isNull()) << "written through the link";
    std::ifstream kept(path("kept.png").toStdString());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old picture") << "no part written over it";
    for (const QString &name : QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                           QDir::NoDotAndDotDot))
        EXPECT_FALSE(name.startsWith(".")) << "temporary left behind: " << name.toStdString();
}

TEST_F(PictureTest, StandardErrorCarriesOnlyTheBanner)
{
    const QString a = file("a.txt", "one\ntwo\n");
    const QString b = file("b.txt", "one\n2\n");
    const std::string banner = ("Quillon comparing...\n   " + a + " (" + a + ")\n   " + b + " (" + b + ")\n")
                                   .toStdString();
    // Without a display, with the offscreen platform named, and without a
    // runtime folder: the window system's own notes never show.
    for (const char *platform : {"", "offscreen"}) {
        QProcessEnvironment e = env();
        e.remove("XDG_RUNTIME_DIR");
        if (*platform)
            e.insert("QT_QPA_PLATFORM", platform);
        QProcess p;
        p.setProcessEnvironment(e);
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(QLVIEW_PATH), {"--snapshot=out.png", "a.txt", "b.txt"});
        ASSERT_TRUE(p.waitForFinished(qltest::k_hang_limit_ms));
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_EQ(p.readAllStandardError().toStdString(), banner) << platform;
    }
}

TEST_F(PictureTest, FileNamesAreNeverWindowSystemOptions)
{
    const QString l = file("-platform", "a\n");
    const QString r = file("-reverse", "b\n");
    const Outcome o = qlview({"--snapshot=out.png", "-platform", "-reverse"});
    ASSERT_EQ(o.status, 0) << o.err;
    const QImage img(path("out.png"));
    EXPECT_EQ(img.text("Title"), "Quillon: " + l + " <-> " + r + " (1 difference)");
    // Left to right as ever: the left pane's "a" is drawn near the left edge.
    EXPECT_GT(dark_pixels(img, QRect(0, 0, 100, 60)), 0);
}

// Binary files are a verdict, told in the title under the names shown (the
// labels, where given) with no alert and no complaint about the program's
// output; a comparison that could not be made is still an alert.
TEST_F(PictureTest, BinaryFilesAndDirectoriesAreNotShownAsEqual)
{
    file("b1.bin", std::string("\0\1\2x", 4));
    file("b2.bin", std::string("\0\1\3y", 4));
    file("t.txt", "a\n");
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    struct Case {
        std::vector<QString> args;
        const char *title;
        bool alert;
    } cases[] = {
        {{"b1.bin", "b2.bin"}, "b2.bin (binary files differ)", false},
        {{"-L", "a/x.bin", "-L", "b/x.bin", "b1.bin", "b2.bin"}, "Quillon: a/x.bin <-> b/x.bin (binary files differ)",
         false},
        {{"b1.bin", "b1.bin"}, "b1.bin (binary files are identical)", false},
        {{"t.txt", "sub"}, "sub (comparison failed)", true},
    };
    for (const Case &c : cases) {
        QStringList args = {"--snapshot=out.png"};
        for (const QString &a : c.args)
            args << a;
        const Outcome r = qlview(args);
        EXPECT_EQ(r.status, 0) << r.err;
        const QString title = QImage(path("out.png")).text("Title");
        EXPECT_TRUE(title.endsWith(c.title)) << title.toStdString();
        EXPECT_EQ(r.err.find("Unable to compare the files") != std::string::npos, c.alert) << c.title << r.err;
        EXPECT_EQ(r.err.find("UNEXPECTED TOKEN"), std::string::npos) << c.title << r.err;
    }
}

// Nobody could cancel a wait for a FIFO's writer here: one that nothing
// opens for writing within seconds fails the comparison, told.
TEST_F(PictureTest, AFifoThatNothingWritesToEndsTheRun)
{
    file("t.txt", "a\n");
    ASSERT_EQ(mkfifo(path("fifo").toLocal8Bit().constData(), 0600), 0);
    const Outcome r = qlview({"--snapshot=out.png", "t.txt", "fifo"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(QImage(path("out.png")).text("Title").endsWith("(comparison failed)"));
    EXPECT_NE(r.err.find("a FIFO that nothing writes to"), std::string::npos) << r.err;
}

// What each side was read as is told at the right end of its line of the
// lower pane; binary files show no rows; the title says what was found.
TEST_F(PictureTest, EveryKindOfFileIsToldInTheTitleAndThePane)
{
    std::string utf16 = "\xff\xfe";
    for (char c : std::string("caf\xc3\xa9\n"))
        utf16 += c == '\xc3' ? "" : c == '\xa9' ? std::string("\xe9\0", 2) : std::string(1, c) + '\0';
    std::string big_binary(200000, 'x');
    big_binary[5] = '\0';
    struct Case {
        const char *name;
        std::string left, right;
        const char *ending;
        bool rows, left_note, right_note;
    } cases[] = {
        {"UTF-16 against UTF-8", utf16, "caf\xc3\xa9\n", "(the files differ only in their encoding)", true, true, false},
        {"CRLF against LF", "a\r\nb\r\n", "a\nb\n", "(1 difference)", true, true, false},
        {"Latin-1 on both sides", "caf\xe9\n", "caf\xe9s\n", "(1 difference)", true, true, true},
        {"UTF-8 on both sides", "caf\xc3\xa9\n", "caf\xc3\xa9s\n", "(1 difference)", true, false, false},
        {"identical binaries", std::string("\0\1\2\nx\n", 6), std::string("\0\1\2\nx\n", 6),
         "(binary files are identical)", false, false, false},
        {"large binaries", big_binary, big_binary + "y", "(binary files differ)", false, false, false},
        // Nothing of encodings or line endings for a binary side.
        {"binaries with high bytes and CR LF", std::string("\x7f" "ELF\x02\0\xe9\xff\r\nab\nc\r\n", 15),
         std::string("\x7f" "ELF\x02\0\xe8\xff\r\nab\nd\r\n", 15), "(binary files differ)", false, false, false},
        {"binaries that start as UTF-16", std::string("\xff\xfe\0\xd8\0\0\x01\x02" "a\0", 10),
         std::string("\xff\xfe\0\xd9\0\0\x01\x02" "b\0", 10), "(binary files differ)", false, false, false},
        {"a binary against a CRLF text", std::string("\0\xe9\r\n", 4), "t\r\n", "(binary files differ)", false, false,
         true},
    };
    for (const Case &c : cases) {
        file("l", c.left);
        file("r", c.right);
        const Outcome r = qlview({"--snapshot=out.png", "l", "r"});
        EXPECT_EQ(r.status, 0) << c.name << r.err;
        const QImage img(path("out.png"));
        EXPECT_TRUE(img.text("Title").endsWith(c.ending)) << c.name << ": " << img.text("Title").toStdString();
        const int pane_top = img.height() - 44;
        EXPECT_EQ(dark_pixels(img, QRect(0, 0, img.width() - 20, pane_top - 30)) > 0, c.rows) << c.name;
        EXPECT_EQ(dark_pixels(img, QRect(img.width() - 100, pane_top + 2, 95, 18)) > 0, c.left_note) << c.name;
        EXPECT_EQ(dark_pixels(img, QRect(img.width() - 100, pane_top + 24, 95, 18)) > 0, c.right_note) << c.name;
    }
}

// "-" is standard input: what a command pipes in is compared once read;
// "-" on both sides is a usage error.
TEST_F(PictureTest, StandardInputAsAFile)
{
    file("f", "a\nb\n");
    QProcess p;
    p.setProcessEnvironment(env());
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(QLVIEW_PATH), {"--snapshot=out.png", "f", "-"});
    ASSERT_TRUE(p.waitForStarted(qltest::k_hang_limit_ms));
    p.write("a\nc\n");
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(qltest::k_hang_limit_ms));
    const std::string err = p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitCode(), 0) << err;
    EXPECT_TRUE(QImage(path("out.png")).text("Title").endsWith(" <-> - (1 difference)"))
        << QImage(path("out.png")).text("Title").toStdString();
    EXPECT_EQ(err.find("Cannot stat"), std::string::npos) << err;

    const Outcome both = qlview({"--snapshot=out2.png", "-", "-"});
    EXPECT_EQ(both.status, 1);
    EXPECT_NE(both.err.find("Usage: qlview"), std::string::npos) << both.err;
}

TEST_F(PictureTest, SubversionDiffCommandRecipe)
{
    ASSERT_EQ(run("svnadmin", {"create", path("repo")}).status, 0);
    ASSERT_EQ(run("svn", {"checkout", "-q", "file://" + path("repo"), path("wc")}).status, 0);
    file("wc/a.txt", "one\ntwo\n");
    ASSERT_EQ(run("svn", {"add", "-q", "a.txt"}, path("wc")).status, 0);
    ASSERT_EQ(run("svn", {"commit", "-q", "-m", "first"}, path("wc")).status, 0);
    file("wc/a.txt", "one\n2\n");

    // svn splits the -x value at white space: the picture is named from the
    // working copy, where the tool runs, in case the folder's name has a space.
    const Outcome r = run("svn", {"diff", "--diff-cmd", "qlview", "-x", "--snapshot=../svn.png"}, path("wc"));
    ASSERT_EQ(r.status, 0) << r.err;
    const QString title = QImage(path("svn.png")).text("Title");
    // svn's labels name the file with a tab before the revision: read as a space.
    EXPECT_TRUE(title.startsWith("Quillon: a.txt (")) << title.toStdString();
    EXPECT_TRUE(title.endsWith("(1 difference)")) << title.toStdString();
}

TEST_F(PictureTest, GitDifftoolRecipe)
{
    const QString repo = path("gitrepo");
    ASSERT_TRUE(QDir().mkpath(repo));
    const auto git = [&](const QStringList &args) { return gitIn(repo, args); };
    ASSERT_EQ(git({"init", "-q"}).status, 0);
    file("gitrepo/a.txt", "one\ntwo\nthree\n");
    ASSERT_EQ(git({"add", "a.txt"}).status, 0);
    ASSERT_EQ(git({"commit", "-q", "-m", "first"}).status, 0);
    file("gitrepo/a.txt", "one\n2\nthree\nfour\n");

    const QString cmd = QString("qlview %1 \"$LOCAL\" \"$REMOTE\"").arg(shellQuoted("--snapshot=" + path("git.png")));
    ASSERT_EQ(git({"config", "diff.tool", "qlview"}).status, 0);
    ASSERT_EQ(git({"config", "difftool.qlview.cmd", cmd}).status, 0);
    const Outcome r = git({"difftool", "-y"});
    ASSERT_EQ(r.status, 0) << r.err;
    const QString title = QImage(path("git.png")).text("Title");
    EXPECT_TRUE(title.endsWith("a.txt (2 differences)")) << title.toStdString();
}

// git difftool -d: two temporary folders, the working tree's side made of
// links to the working files; added, removed, renamed, changed and binary
// files all counted.
TEST_F(PictureTest, GitDifftoolFolderRecipe)
{
    const QString repo = path("gitrepo");
    ASSERT_TRUE(QDir().mkpath(repo + "/src"));
    ASSERT_TRUE(QDir().mkpath(repo + "/docs"));
    const auto git = [&](const QStringList &args) { return gitIn(repo, args); };
    ASSERT_EQ(git({"init", "-q"}).status, 0);
    file("gitrepo/src/main.c", "one\ntwo\nthree\n");
    file("gitrepo/docs/old.txt", "to remove\n");
    file("gitrepo/docs/before.md", "rename me\nplease\n");
    file("gitrepo/logo.bin", std::string("\0\1\2\3binary", 10));
    file("gitrepo/same.txt", "unchanged\n");
    ASSERT_EQ(git({"add", "-A"}).status, 0);
    ASSERT_EQ(git({"commit", "-q", "-m", "first"}).status, 0);
    file("gitrepo/src/main.c", "one\nTWO\nthree\n");
    file("gitrepo/logo.bin", std::string("\0\1\2\4binary", 10));
    file("gitrepo/src/new.h", "brand new\n");
    ASSERT_EQ(git({"rm", "-q", "docs/old.txt"}).status, 0);
    ASSERT_EQ(git({"mv", "docs/before.md", "docs/after.md"}).status, 0);
    ASSERT_EQ(git({"add", "-A"}).status, 0);
    ASSERT_EQ(git({"commit", "-q", "-m", "second"}).status, 0);
    file("gitrepo/src/main.c", "one\nTWO\nthree\nfour\n"); // the working tree differs again

    const QString cmd = QString("qlview %1 \"$LOCAL\" \"$REMOTE\"").arg(shellQuoted("--snapshot=" + path("gitd.png")));
    ASSERT_EQ(git({"config", "diff.tool", "qlview"}).status, 0);
    ASSERT_EQ(git({"config", "difftool.qlview.cmd", cmd}).status, 0);
    // Two commits, and a commit against the working tree (links on the right).
    for (const QStringList &range : {QStringList{"HEAD~1", "HEAD"}, QStringList{"HEAD~1"}}) {
        QFile::remove(path("gitd.png"));
        const Outcome r = git(QStringList{"difftool", "-d", "-y"} + range);
        ASSERT_EQ(r.status, 0) << r.err;
        const QString title = QImage(path("gitd.png")).text("Title");
        EXPECT_TRUE(title.endsWith("(2 changed, 1 added, 1 removed, 1 renamed)")) << title.toStdString();
    }
}

// Picture mode on two folders: the folder window with every folder open.
TEST_F(PictureTest, TwoFoldersDrawTheFolderWindowAllOpen)
{
    for (int i = 0; i < 40; i++) {
        const QString sub = QString("d%1/deeper").arg(i, 2, 10, QChar('0'));
        ASSERT_TRUE(QDir().mkpath(path("L/" + sub)));
        ASSERT_TRUE(QDir().mkpath(path("R/" + sub)));
        file("L/" + sub + "/f.txt", "left\n");
        file("R/" + sub + "/f.txt", "right\n");
    }
    const Outcome r = qlview({"--snapshot=out.png", "L", "R"});
    ASSERT_EQ(r.status, 0) << r.err;
    const QImage image(path("out.png"));
    EXPECT_TRUE(image.text("Title").endsWith("(40 changed, 0 added, 0 removed)")) << image.text("Title").toStdString();
    // 120 rows open: far more than the 600 points of the picture's screen.
    EXPECT_GT(image.height(), 120 * 12);
}

} // namespace
