// Start-up: each command line runs the real start-up in a child process with
// a stand-in event loop, and the exit status, standard error and what the
// command line handed out are checked.
#include "startup.h"

#include "ql_prefs.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string USAGE = "Usage: qlview [-u] [-L <left-label> -L <right-label>] <left-file> <right-file>\n"
                          "Note that -u is ignored, but supported for default svn diff behavior.\n";

struct Outcome {
    int status = -1;       // exit status of the child
    std::string err;       // its standard error
    std::string out;       // its standard output
    std::string handed;    // what the event loop saw
};

char **g_argv_given;
int g_argc_given;
int g_report_fd;

// Stands in for the application: tells what the command line handed out and
// whether it got the vector unchanged.
int record_event_loop(int argc, char **argv)
{
    const char *l, *r, *ll, *rl;
    const int have = get_cmd_files(&l, &r, &ll, &rl);
    const char *snap = get_snapshot_path();
    auto text = [](const char *s) { return s ? std::string(s) : std::string("(null)"); };
    const std::string out = "files=" + std::to_string(have) + "\nleft=" + text(l) + "\nright=" + text(r) +
                            "\nleft_label=" + text(ll) + "\nright_label=" + text(rl) + "\nsnapshot=" + text(snap) +
                            "\nunchanged=" + std::to_string(argc == g_argc_given && argv == g_argv_given) + "\n" +
                            (get_left_file() ? "chosen=" + text(get_left_file()) + "\n" : "");
    (void)!write(g_report_fd, out.data(), out.size());
    return 3;
}

std::string drain(int fd)
{
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        s.append(buf, static_cast<size_t>(n));
    close(fd);
    return s;
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "ql_startup_test.XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = fs::canonical(tmpl).string();
        std::ofstream(dir_ + "/a.txt") << "a\n";
        std::ofstream(dir_ + "/b.txt") << "b\n";
        setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs start-up as "qlview ARGS..." inside the test folder.
    Outcome run(const std::vector<std::string> &args)
    {
        int err[2], rep[2], out[2];
        EXPECT_EQ(pipe(err), 0);
        EXPECT_EQ(pipe(rep), 0);
        EXPECT_EQ(pipe(out), 0);
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            close(err[0]);
            close(rep[0]);
            close(out[0]);
            dup2(err[1], STDERR_FILENO);
            dup2(out[1], STDOUT_FILENO);
            if (chdir(dir_.c_str()) != 0)
                _exit(99);
            std::vector<std::string> store = {"qlview"};
            store.insert(store.end(), args.begin(), args.end());
            std::vector<char *> argv;
            for (std::string &s : store)
                argv.push_back(s.data());
            argv.push_back(nullptr);
            g_argv_given = argv.data();
            g_argc_given = static_cast<int>(store.size());
            g_report_fd = rep[1];
            const int rc = ql_startup_main(g_argc_given, g_argv_given, record_event_loop);
            std::fflush(nullptr);
            _exit(rc);
        }
        close(err[1]);
        close(rep[1]);
        close(out[1]);
        Outcome r;
        r.handed = drain(rep[0]);
        r.out = drain(out[0]); // small: the pipe holds it all before the child ends
        r.err = drain(err[0]);
        int st = 0;
        waitpid(child, &st, 0);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        return r;
    }

    std::string dir_;
};

std::string banner(const std::string &ll, const std::string &lp, const std::string &rl, const std::string &rp)
{
    return "Quillon comparing...\n   " + ll + " (" + lp + ")\n   " + rl + " (" + rp + ")\n";
}

std::string handed(const std::string &l, const std::string &r, const std::string &ll, const std::string &rl,
                   const std::string &snap = "(null)")
{
    return "files=1\nleft=" + l + "\nright=" + r + "\nleft_label=" + ll + "\nright_label=" + rl +
           "\nsnapshot=" + snap + "\nunchanged=1\n";
}

const std::string NO_FILES = "files=0\nleft=(null)\nright=(null)\nleft_label=(null)\nright_label=(null)\n"
                             "snapshot=(null)\nunchanged=1\n";

TEST_F(Startup, CommandLines)
{
    const std::string A = dir_ + "/a.txt", B = dir_ + "/b.txt";
    const std::string long_label(1500, 'l');
    const std::string long_missing = "no/" + std::string(200, 'x') + "/" + std::string(200, 'y') + "/" +
                                     std::string(200, 'z') + "/" + std::string(200, 'w') + "/" +
                                     std::string(200, 'v') + "/" + std::string(200, 'u') + "/" +
                                     std::string(200, 't') + "/" + std::string(200, 's') + ".txt";
    const std::string enoent = "No such file or directory";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
        std::string handed;
    };
    const Case cases[] = {
        {{}, 3, "", NO_FILES},
        {{"-psn_0_1234567"}, 3, "", NO_FILES},
        {{"a.txt"}, 1, USAGE, ""},
        {{"-u"}, 1, USAGE, ""},
        {{"a.txt", "b.txt"}, 3, banner(A, A, B, B), handed(A, B, A, B)},
        {{"-u", "-L", "old", "-L", "new", "a.txt", "b.txt"}, 3, banner("old", A, "new", B),
         handed(A, B, "old", "new")},
        {{"-L", "old", "a.txt", "b.txt"}, 3, banner("old", A, B, B), handed(A, B, "old", B)},
        {{"-L", "one", "-L", "two", "-L", "three", "a.txt", "b.txt"}, 1, USAGE, ""},
        // An empty value counts as not given: the next -L fills the left label.
        {{"-L", "", "-L", "new", "a.txt", "b.txt"}, 3, banner("new", A, B, B), handed(A, B, "new", B)},
        {{"x.txt", "a.txt", "b.txt"}, 3, banner(A, A, B, B), handed(A, B, A, B)},
        // One file from the desktop: no comparison, no banner, the file
        // resolved for the choosing window; alone, a plain start; with two
        // files, compared as ever. Only before the command line proper.
        {{"--left", "a.txt"}, 3, "", NO_FILES + "chosen=" + A + "\n"},
        {{"--left", "missing.txt"}, 3, "", NO_FILES + "chosen=missing.txt\n"},
        {{"--left"}, 3, "", NO_FILES},
        {{"--left", "a.txt", "b.txt"}, 3, banner(A, A, B, B), handed(A, B, A, B)},
        {{"a.txt", "--left"}, 3,
         banner(A, A, "--left", "--left") + "...Cannot stat --left: " + enoent + " (will treat as empty)\n",
         handed(A, "--left", A, "--left")},
        // A label value may be the left file argument itself.
        {{"-L", "a.txt", "b.txt"}, 3, banner("a.txt", A, B, B), handed(A, B, "a.txt", B)},
        {{"-L", "-L", "a.txt", "b.txt"}, 3, banner("-L", A, B, B), handed(A, B, "-L", B)},
        {{"a.txt", "missing.txt"}, 3,
         banner(A, A, "missing.txt", "missing.txt") + "...Cannot stat missing.txt: " + enoent +
             " (will treat as empty)\n",
         handed(A, "missing.txt", A, "missing.txt")},
        // Labels keep their limit of 1023 characters; paths are kept whole.
        {{"-L", long_label, "a.txt", "b.txt"}, 3, banner(long_label.substr(0, 1023), A, B, B),
         handed(A, B, long_label.substr(0, 1023), B)},
        {{"a.txt", long_missing}, 3,
         banner(A, A, long_missing.substr(0, 1023), long_missing) + "...Cannot stat " + long_missing + ": " +
             enoent + " (will treat as empty)\n",
         handed(A, long_missing, A, long_missing.substr(0, 1023))},
        // Names reach the terminal as text: no escape sequence retitles or
        // clears it.
        {{"-L", "\x1b]0;pwned\x07", "a.txt", "m\x1b[2J\\.txt"}, 3,
         banner("\\x1B]0;pwned\\x07", A, "m\\x1B[2J\\.txt", "m\\x1B[2J\\.txt") +
             "...Cannot stat m\\x1B[2J\\.txt: " + enoent + " (will treat as empty)\n",
         handed(A, "m\x1b[2J\\.txt", "\x1b]0;pwned\x07", "m\x1b[2J\\.txt")},
        // Picture mode: the option is no argument of the command line, and
        // only stands before it; after, the same text is a label or a file.
        {{"--snapshot=out.png", "a.txt", "b.txt"}, 3, banner(A, A, B, B), handed(A, B, A, B, "out.png")},
        {{"--snapshot=one.png", "--snapshot=/tmp/x y.png", "a.txt", "b.txt"}, 3, banner(A, A, B, B),
         handed(A, B, A, B, "/tmp/x y.png")},
        {{"--snapshot=x.png", "--left", "a.txt"}, 3, "",
         "files=0\nleft=(null)\nright=(null)\nleft_label=(null)\nright_label=(null)\nsnapshot=x.png\nunchanged=1\n"
         "chosen=" + A + "\n"},
        // The value after --left is a file, whatever it reads like, and so is
        // every argument after it: no picture replaces a file named there.
        {{"--left", "--snapshot=victim.txt"}, 3, "", NO_FILES + "chosen=--snapshot=victim.txt\n"},
        {{"--left", "--snapshot=x.png", "a.txt", "b.txt"}, 3, banner(A, A, B, B), handed(A, B, A, B)},
        {{"--left", "--help"}, 3, "", NO_FILES + "chosen=--help\n"},
        {{"--left", "--left", "a.txt"}, 3,
         banner("--left", "--left", A, A) + "...Cannot stat --left: " + enoent + " (will treat as empty)\n",
         handed("--left", A, "--left", A)},
        {{"--left", "-L", "a.txt", "b.txt"}, 3, banner(A, A, B, B), handed(A, B, A, B)},
        {{"--left", "-L", "x", "-L", "y"}, 3,
         banner("-L", "-L", "y", "y") + "...Cannot stat -L: " + enoent + " (will treat as empty)\n" +
             "...Cannot stat y: " + enoent + " (will treat as empty)\n",
         handed("-L", "y", "-L", "y")},
        {{"--snapshot=x.png", "--left", "--snapshot=y.png"}, 3, "",
         "files=0\nleft=(null)\nright=(null)\nleft_label=(null)\nright_label=(null)\nsnapshot=x.png\nunchanged=1\n"
         "chosen=--snapshot=y.png\n"},
        // A -L value is a label, whatever it reads like.
        {{"-L", "--left", "-L", "--help", "a.txt", "b.txt"}, 3, banner("--left", A, "--help", B),
         handed(A, B, "--left", "--help")},
        {{"-L", "--version", "a.txt", "b.txt"}, 3, banner("--version", A, B, B), handed(A, B, "--version", B)},
        // --help and --version are options only alone.
        {{"--help", "a.txt", "b.txt"}, 3, banner(A, A, B, B), handed(A, B, A, B)},
        {{"--snapshot=x.png", "--version"}, 1, USAGE, ""},
        {{"--version", "--help"}, 3,
         banner("--version", "--version", "--help", "--help") + "...Cannot stat --version: " + enoent +
             " (will treat as empty)\n...Cannot stat --help: " + enoent + " (will treat as empty)\n",
         handed("--version", "--help", "--version", "--help")},
        {{"a.txt", "--help"}, 3,
         banner(A, A, "--help", "--help") + "...Cannot stat --help: " + enoent + " (will treat as empty)\n",
         handed(A, "--help", A, "--help")},
        {{"-u", "--version"}, 3,
         banner("-u", "-u", "--version", "--version") + "...Cannot stat -u: " + enoent +
             " (will treat as empty)\n...Cannot stat --version: " + enoent + " (will treat as empty)\n",
         handed("-u", "--version", "-u", "--version")},
        {{"--snapshot=out.png", "a.txt"}, 1, USAGE, ""},
        {{"--snapshot=out.png"}, 3, "",
         "files=0\nleft=(null)\nright=(null)\nleft_label=(null)\nright_label=(null)\nsnapshot=out.png\nunchanged=1\n"},
        {{"--snapshot=", "a.txt", "b.txt"}, 1, USAGE, ""},
        {{"-L", "--snapshot=x", "a.txt", "b.txt"}, 3, banner("--snapshot=x", A, B, B),
         handed(A, B, "--snapshot=x", B)},
        {{"-u", "--snapshot=x", "a.txt", "b.txt"}, 3, banner(A, A, B, B), handed(A, B, A, B)},
        // A TAB reads as a space, a backslash as itself.
        {{"-L", "a.txt\t(revision 1)", "-L", "C:\\old", "a.txt", "b.txt"}, 3,
         banner("a.txt (revision 1)", A, "C:\\old", B), handed(A, B, "a.txt\t(revision 1)", "C:\\old")},
        {{"a.txt", "--snapshot=x"}, 3,
         banner(A, A, "--snapshot=x", "--snapshot=x") + "...Cannot stat --snapshot=x: " + enoent +
             " (will treat as empty)\n",
         handed(A, "--snapshot=x", A, "--snapshot=x")},
    };
    for (const Case &c : cases) {
        std::string line;
        for (const std::string &a : c.args)
            line += " '" + a.substr(0, 40) + "'";
        SCOPED_TRACE("qlview" + line);
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.handed, c.handed);
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(Startup, HelpAndVersionGoToStandardOutput)
{
    const Outcome version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.handed, "") << "no event loop";
    EXPECT_EQ(version.out, "qlview (Quillon) " QL_VERSION "\n");

    const Outcome r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.handed, "") << "no event loop";
    EXPECT_TRUE(r.out.starts_with(USAGE.substr(0, USAGE.find('\n') + 1))) << r.out;
    // Every option the usage line names is explained.
    const std::string &help = r.out;
    for (const char *opt : {"-u ", "-L <label>", "--left <file>", "--snapshot=<file>", "--help", "--version"})
        EXPECT_NE(help.find(std::string("\n  ") + opt), std::string::npos) << opt;
}

void start_and_print_last_left()
{
    char name[] = "qlview";
    char *argv[] = {name, nullptr};
    ql_startup_main(1, argv, [](int, char **) -> int {
        std::fprintf(stderr, "last=%s\n", ql_prefs_get_last_left_file());
        std::exit(5);
    });
}

TEST_F(Startup, PreferencesAreLoadedBeforeTheEventLoop)
{
    fs::create_directories(dir_ + "/config/quillon");
    std::ofstream(dir_ + "/config/quillon/org.quillon.qlview.json") << R"({"last_left": "/remembered"})";
    EXPECT_EXIT(start_and_print_last_left(), testing::ExitedWithCode(5), "^last=/remembered\n$");
}

} // namespace
