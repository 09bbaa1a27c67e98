// A hostile environment around the real qlview in picture mode: what stands
// where the preference store should be, a lock held by a stopped instance,
// no home folder, oversized stores, and command lines that make labels and
// file names look like the picture option or send the picture somewhere
// other than a regular file. Each run must end (only a hang meets the
// limit), with no sanitizer report, nothing outside the test's folder touched, and the
// outcome told.

#include "robust_util.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>

namespace {

using namespace ql_robust;

// Relative to the test's own folder. The runs with a home get XDG_CONFIG_HOME set to cfg in that
// folder, so the preference store is looked for here.
const std::string STORE_DIR = "cfg/quillon";
const std::string STORE = STORE_DIR + "/org.quillon.qlview.json";
// The test body compares this by address, so a row must use this constant, not a copy of its text,
// to get the said-once check.
const char *const NOT_REGULAR = "is not a regular file; the defaults are used and nothing is saved";

// A process that holds the store's lock as an instance does, then stops.
struct StoppedHolder {
    pid_t pid = -1;
    explicit StoppedHolder(const std::string &lock)
    {
        pid = fork();
        if (pid == 0) {
            // O_EXCL makes the child fail if a lock file is already there, so the lock it holds is
            // on a file it made itself.
            const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0)
                _exit(1);
            const std::string info = std::to_string(getpid()) + "\n";
            (void)!write(fd, info.data(), info.size());
            // A stopped process keeps its descriptors, and with them the flock, so the lock stays
            // held by a process that can't respond.
            raise(SIGSTOP);
            _exit(0);
        }
        int st = 0;
        // WUNTRACED lets the wait return when the child stops, not just when it ends. By then the
        // lock has been taken, so qlview can't start ahead of it.
        waitpid(pid, &st, WUNTRACED);
    }
    ~StoppedHolder()
    {
        // SIGKILL ends even a stopped process, with no SIGCONT first. Its death releases the lock,
        // and the wait after it leaves no zombie.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};
// Filled by a row's make and emptied by the test body once the run is over, because the lock has
// to outlive make and last for the whole run.
std::unique_ptr<StoppedHolder> g_holder;

// One run of qlview and what it must leave behind. When make returns no arguments, the row is
// skipped on this machine.
struct EnvRow {
    const char *name;
    // Makes the folder's state and gives the arguments after the program.
    std::function<std::vector<std::string>(const TempDir &)> make;
    int status;
    const char *title_ending; // of out.png; nullptr: no picture is made
    const char *err_has;      // nullptr: none of the store's messages
    // Called last, after the checks common to all rows, and not at all if the run timed out.
    std::function<void(const TempDir &)> after = nullptr;
    bool no_home = false; // run as a user without HOME, XDG_CONFIG_HOME or a home
    // Entries added to the environment; a name without '=' is removed.
    std::vector<std::string> env = {};
};

// The two files differ just in the case of one letter, so the title shows whether a store was
// read: 1 difference with the defaults, 0 when ignore_case was taken from the store.
std::vector<std::string> pair_args(const TempDir &d, const std::string &first = "--snapshot=out.png")
{
    write_file(d / "l", "a\nB\n");
    write_file(d / "r", "a\nb\n");
    // The option comes first and the files last. Callers rely on this order when they insert at
    // begin() + 1 or take args[1] and args[2] as the files.
    return {first, "l", "r"};
}

// A store place made by make(place, folder); false: cannot here (skipped).
EnvRow store_place(const char *name, std::function<bool(const std::string &, const TempDir &)> make)
{
    return {name,
            [make](const TempDir &d) {
                // STORE_DIR already exists here, but nothing stands at STORE itself, so make can
                // create any kind of entry under that name.
                if (!make(d / STORE, d))
                    return std::vector<std::string>{};
                return pair_args(d);
            },
            0, "(1 difference)", NOT_REGULAR,
            [](const TempDir &d) {
                // Left as it was, and nothing written beside it.
                for (const auto &e : std::filesystem::directory_iterator(d / STORE_DIR))
                    EXPECT_EQ(e.path().filename(), "org.quillon.qlview.json") << e.path();
            }};
}

// Binding is what creates the entry in the folder. It stays after the descriptor is closed, so a
// socket nobody listens on is left at the path.
bool make_socket(const std::string &path)
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // The terminating zero needs a byte too: with Linux's 108-byte sun_path the longest path that
    // fits has 107 characters. A longer one skips the row.
    if (path.size() >= sizeof a.sun_path)
        return false;
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool ok = bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

bool make_null_device(const std::string &path)
{
    // Making a device node needs privilege, so for an ordinary user this returns false and the
    // rows that depend on it are skipped.
    return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

bool is_kind(const std::string &path, mode_t kind)
{
    // lstat looks at the entry itself and doesn't follow a link, so S_IFLNK can be asked for and a
    // link to a file doesn't count as a file.
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

// Entry i gets the name /no/such/i and the atime i + 1, so recent_list(2) holds /no/such/0 with
// atime 1 and /no/such/1 with atime 2.
std::string recent_list(int n)
{
    std::string s = "{\"recent_files\": [";
    for (int i = 0; i < n; i++)
        s += std::string(i ? "," : "") + "{\"name\": \"/no/such/" + std::to_string(i) + "\", \"atime\": " +
             std::to_string(i + 1) + "}";
    return s + "]}";
}

// A row's place in this table is the test's parameter and its name ends up in the test's name, so
// names must be unique and made of letters, digits and underscores.
const EnvRow k_env_rows[] = {
    store_place("store_is_a_fifo", [](const std::string &p, const TempDir &) { return mkfifo(p.c_str(), 0644) == 0; }),
    store_place("store_links_to_a_fifo",
                [](const std::string &p, const TempDir &d) {
                    return mkfifo((d / "fifo").c_str(), 0644) == 0 && symlink((d / "fifo").c_str(), p.c_str()) == 0;
                }),
    store_place("store_links_to_a_device",
                [](const std::string &p, const TempDir &d) {
                    return make_null_device(d / "null") && symlink((d / "null").c_str(), p.c_str()) == 0;
                }),
    store_place("store_is_a_folder", [](const std::string &p, const TempDir &) { return mkdir(p.c_str(), 0755) == 0; }),
    store_place("store_is_a_socket", [](const std::string &p, const TempDir &) { return make_socket(p); }),
    store_place("store_is_a_loop_of_links",
                [](const std::string &p, const TempDir &) { return symlink(p.c_str(), p.c_str()) == 0; }),
    {"store_links_to_a_regular_file",
     [](const TempDir &d) {
         // The link's target is relative to cfg/quillon, so ../../ leads back to the test's
         // folder. The expected 0 differences prove that ignore_case was read through the link.
         write_file(d / "real.json", "{\"ignore_case\": 1, \"theirs\": [true]}");
         (void)!symlink("../../real.json", (d / STORE).c_str());
         return pair_args(d);
     },
     0, "(0 differences)", nullptr,
     [](const TempDir &d) {
         EXPECT_TRUE(is_kind(d / STORE, S_IFLNK)) << "the link stays";
         const std::string saved = read_file(d / "real.json");
         // The slash binds tighter than the plus, so the text looked for is the key followed by
         // the folder's path and /l, though the command line said just l.
         EXPECT_NE(saved.find("\"last_left\": \"" + d / "l" + "\""), std::string::npos) << saved;
         EXPECT_NE(saved.find("\"theirs\""), std::string::npos) << "unknown keys are kept";
     }},
    {"store_locked_by_a_stopped_instance",
     [](const TempDir &d) {
         // The holder must have the lock before qlview starts. The run still has to compare the
         // files, and must not create the store.
         g_holder = std::make_unique<StoppedHolder>(d / (STORE + ".lock"));
         return pair_args(d);
     },
     0, "(1 difference)", "the store is locked by another instance",
     [](const TempDir &d) { EXPECT_FALSE(std::filesystem::exists(d / STORE)); }},
    {"store_larger_than_the_limit",
     [](const TempDir &d) {
         // 3u << 20 is 3145728 bytes of padding, three times the limit. Had the store been read
         // all the same, ignore_case would turn the expected 1 difference into 0.
         write_file(d / STORE, "{\"ignore_case\": 1, \"x\": \"" + std::string(3u << 20, 'x') + "\"}");
         return pair_args(d);
     },
     0, "(1 difference)", "is larger than 1 MiB and is ignored",
     [](const TempDir &d) { EXPECT_LT(std::filesystem::file_size(d / STORE), 4096u) << "replaced"; }},
    {"store_with_thousands_of_recent_files",
     [](const TempDir &d) {
         write_file(d / STORE, recent_list(20000));
         return pair_args(d);
     },
     0, "(1 difference)", nullptr,
     [](const TempDir &d) {
         const std::string saved = read_file(d / STORE);
         size_t n = 0;
         // Starting again at at + 1 moves past the match just counted; without it the loop would
         // find the same one forever.
         for (size_t at = saved.find("\"name\""); at != std::string::npos; at = saved.find("\"name\"", at + 1))
             n++;
         EXPECT_EQ(n, 32u) << "the list is capped";
         // The entries kept are the first 32 of the list, 0 to 31. The closing quote in the
         // pattern keeps /no/such/31 from matching /no/such/310.
         EXPECT_NE(saved.find("/no/such/31\""), std::string::npos);
         EXPECT_EQ(saved.find("/no/such/32\""), std::string::npos);
     }},
    {"no_home_at_all", [](const TempDir &d) { return pair_args(d); }, 0, "(1 difference)",
     "no home folder is known",
     [](const TempDir &d) { EXPECT_TRUE(std::filesystem::is_empty(d / STORE_DIR)); }, true},
    {"label_that_reads_like_the_option",
     [](const TempDir &d) {
         auto args = pair_args(d);
         // Gives --snapshot=out.png -L --snapshot=x.png l r. The argument after -L has to be taken
         // as a label, so x.png must not appear.
         args.insert(args.begin() + 1, {"-L", "--snapshot=x.png"});
         return args;
     },
     0, "(1 difference)", nullptr, [](const TempDir &d) { EXPECT_FALSE(std::filesystem::exists(d / "x.png")); }},
    {"file_name_that_reads_like_the_option",
     [](const TempDir &d) {
         write_file(d / "l", "a\nb\n");
         // Line b against lines c and d is one changed block. The title can say 1 difference only
         // if this oddly named file was really compared.
         write_file(d / "--snapshot=r", "a\nc\nd\n");
         return std::vector<std::string>{"--snapshot=out.png", "l", "--snapshot=r"};
     },
     0, "(1 difference)", nullptr},
    {"option_without_a_file", [](const TempDir &d) { return pair_args(d, "--snapshot="); }, 1, nullptr, nullptr},
    // The value after --left is a file, never the picture option: only the
    // picture named before it is written.
    {"left_file_that_reads_like_the_option",
     [](const TempDir &d) {
         // Taken as the picture option, the argument after --left would overwrite this file. Just
         // one file is named, so the title carries no count.
         write_file(d / "victim.txt", "keep\n");
         return std::vector<std::string>{"--snapshot=out.png", "--left", "--snapshot=victim.txt"};
     },
     0, "Quillon", nullptr,
     [](const TempDir &d) { EXPECT_EQ(read_file(d / "victim.txt"), "keep\n"); }},
    {"left_file_then_the_option_and_two_files",
     [](const TempDir &d) {
         write_file(d / "victim.txt", "keep\n");
         auto args = pair_args(d);
         // The same trap with both files given as well: --snapshot=out.png --left
         // --snapshot=victim.txt l r must still compare l with r.
         args.insert(args.begin() + 1, {"--left", "--snapshot=victim.txt"});
         return args;
     },
     0, "(1 difference)", nullptr,
     [](const TempDir &d) { EXPECT_EQ(read_file(d / "victim.txt"), "keep\n"); }},
    // A display that is named but not there: told, status 1, no core dump.
    {"display_that_is_not_there",
     [](const TempDir &d) {
         // A socket here means that display :99 may exist on this machine, and the run could then
         // open a window instead of failing.
         if (std::filesystem::exists("/tmp/.X11-unix/X99"))
             return std::vector<std::string>{};
         auto args = pair_args(d);
         // Leaves out the picture option, so qlview has to start the window system.
         return std::vector<std::string>{args[1], args[2]};
     },
     1, nullptr, "qlview: cannot connect to the display \":99\" (DISPLAY); use --snapshot=FILE.png",
     nullptr, false, {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY=:99"}},
    {"platform_that_does_not_start",
     [](const TempDir &d) {
         auto args = pair_args(d);
         return std::vector<std::string>{args[1], args[2]};
     },
     1, nullptr, "qlview: the window system could not be started", nullptr, false, {"QT_QPA_PLATFORM=nosuch"}},
    {"picture_through_a_link_to_a_fifo",
     [](const TempDir &d) {
         // The fifo has no reader, so a plain open for writing would wait forever. The run has to
         // end with status 1 and leave the fifo as it is.
         mkfifo((d / "fifo").c_str(), 0644);
         (void)!symlink("fifo", (d / "out.png").c_str());
         return pair_args(d);
     },
     1, nullptr, nullptr, [](const TempDir &d) { EXPECT_TRUE(is_kind(d / "fifo", S_IFIFO)); }},
    {"picture_through_a_link_to_a_device",
     [](const TempDir &d) {
         if (!make_null_device(d / "null"))
             return std::vector<std::string>{};
         (void)!symlink("null", (d / "out.png").c_str());
         return pair_args(d);
     },
     1, nullptr, nullptr, [](const TempDir &d) { EXPECT_TRUE(is_kind(d / "null", S_IFCHR)); }},
    {"picture_through_a_link_to_a_regular_file",
     [](const TempDir &d) {
         // The picture must go through the link: the title is read back by way of out.png, and
         // out.png must still be a link afterwards.
         write_file(d / "real.png", "old");
         (void)!symlink("real.png", (d / "out.png").c_str());
         return pair_args(d);
     },
     0, "(1 difference)", nullptr, [](const TempDir &d) { EXPECT_TRUE(is_kind(d / "out.png", S_IFLNK)); }},
};

class BadEnvironmentApp : public ::testing::TestWithParam<size_t> {
protected:
    TempDir dir_;
};

TEST_P(BadEnvironmentApp, RunEndsAndTellsWhatHappened)
{
    const EnvRow &row = k_env_rows[GetParam()];
    // Has to come before make, since rows put their entries straight into this folder.
    std::filesystem::create_directories(dir_ / STORE_DIR);
    const std::vector<std::string> args = row.make(dir_);
    if (args.empty())
        GTEST_SKIP() << "cannot make this here";
    // Only root can become a user the password database does not know; the
    // tests' own user would find its real home.
    if (row.no_home && geteuid() != 0)
        GTEST_SKIP() << "needs root to become a user without a home";

    std::vector<std::string> argv;
    std::vector<std::string> env = {"TMPDIR=" + dir_.path(), "QT_QPA_PLATFORM=offscreen"};
    if (row.no_home) {
        // A user the password database does not know, with no home named.
        chmod(dir_.path().c_str(), 0777);
        // A chain of commands: env drops the inherited variables, setpriv changes the user, and
        // the path of qlview and its arguments are appended below.
        argv = {"/usr/bin/env", "-u", "HOME", "-u", "XDG_CONFIG_HOME", "/usr/bin/setpriv", "--reuid=54321",
                "--regid=54321", "--clear-groups"};
    } else {
        env.insert(env.end(), {"XDG_CONFIG_HOME=" + dir_ / "cfg", "HOME=" + dir_.path()});
    }
    // Added last, because rows change what was set above: the two display rows remove or replace
    // QT_QPA_PLATFORM=offscreen.
    env.insert(env.end(), row.env.begin(), row.env.end());
    // The machine may already have such a folder, so the check below compares before and after
    // instead of demanding that there is none.
    const bool root_config_before = std::filesystem::exists("/.config");
    argv.push_back(QL_QLVIEW_PATH);
    argv.insert(argv.end(), args.begin(), args.end());
    const RunResult r = run(argv, env, dir_.path(), qltest::k_hang_limit, dir_.path());
    // Done before the first assertion that can leave the test, so a stopped child is not carried
    // into the next row. For the other rows it does nothing.
    g_holder.reset();

    ASSERT_FALSE(r.timed_out) << "no end: a hang\n" << r.err;
    EXPECT_TRUE(r.exited && r.status == row.status) << "status " << r.status << "\n" << r.err;
    for (const char *report : {"Sanitizer", "runtime error:", "qt.qpa."})
        EXPECT_EQ(r.err.find(report), std::string::npos) << r.err;
    if (row.title_ending) {
        // A missing or unreadable picture gives a null image with an empty title, which fails the
        // check below like a wrong title does.
        const QString title = QImage(QString::fromStdString(dir_ / "out.png")).text("Title");
        EXPECT_TRUE(title.endsWith(QString::fromUtf8(row.title_ending))) << title.toStdString() << "\n" << r.err;
    }
    if (row.err_has) {
        const size_t at = r.err.find(row.err_has);
        EXPECT_NE(at, std::string::npos) << r.err;
        // If the message was not found, at is npos and at + 1 wraps to 0. The search then covers
        // the whole text and finds nothing, so just the check above fails.
        if (row.err_has == NOT_REGULAR || std::string(row.err_has).starts_with("no home")) {
            EXPECT_EQ(r.err.find(row.err_has, at + 1), std::string::npos) << "said once\n" << r.err;
        }
    } else {
        EXPECT_EQ(r.err.find("preference"), std::string::npos) << r.err;
    }
    EXPECT_EQ(std::filesystem::exists("/.config"), root_config_before) << "a store at the root";
    // Holds for failed runs too: whether or not a picture was made, no name starting with
    // .out.png. may remain.
    for (const auto &e : std::filesystem::directory_iterator(dir_.path()))
        EXPECT_NE(e.path().filename().string().rfind(".out.png.", 0), 0u) << "temporary left: " << e.path();
    if (row.after)
        row.after(dir_);
}

std::string env_row_name(const ::testing::TestParamInfo<size_t> &p)
{
    return k_env_rows[p.param].name;
}

// The range follows the table's size, so a row added to the table is run without a change here.
INSTANTIATE_TEST_SUITE_P(Table, BadEnvironmentApp, ::testing::Range<size_t>(0, std::size(k_env_rows)),
                         env_row_name);

} // namespace
