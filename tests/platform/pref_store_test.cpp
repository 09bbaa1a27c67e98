// The preference store: kinds kept through the file, pending values,
// lossless number conversion and UTF-8 checking.
#include "../hang_guard.h"
#include "pref_store.h"
#include "ql_escape.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class PrefStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "ql_store_test.XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // An identifier of this run's own: the store keeps what it knows of an
    // identifier (values still pending) for the life of the process, and a
    // test may run again in the same one.
    std::string own(const std::string &app) const { return app + "." + fs::path(dir_).extension().string().substr(1); }
    std::string dir_;
};

pref_value_t str(const char *s)
{
    pref_value_t v;
    EXPECT_TRUE(pref_string_create(s, &v)) << s;
    return v;
}

TEST_F(PrefStore, LivesInTheUsersConfigFolderUnderTheIdentifier)
{
    EXPECT_EQ(pref_app_store_path("org.example.a"), dir_ + "/quillon/org.example.a.json");
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(pref_app_store_path("org.example.a"), "/home/someone/.config/quillon/org.example.a.json");
}

TEST_F(PrefStore, ValuesKeepTheirKindsThroughTheFile)
{
    const char *app = "org.example.kinds";
    pref_value_t rec = pref_dictionary_create();
    pref_dictionary_add(&rec, "name", str("/a b/\xc3\xa9"));
    pref_dictionary_add(&rec, "atime", pref_number_create(4000000000));
    pref_value_t list = pref_array_create();
    pref_array_append(&list, rec);
    pref_array_append(&list, str("plain"));
    const pref_value_t n = pref_number_create(-5);
    const pref_value_t s = str("12");
    pref_set_app_value("n", &n, app);
    pref_set_app_value("s", &s, app);
    pref_set_app_value("list", &list, app);

    // Pending values are seen at once but reach the file only on synchronising.
    EXPECT_EQ(pref_copy_app_value("s", app)->string, "12");
    EXPECT_FALSE(fs::exists(pref_app_store_path(app)));
    EXPECT_TRUE(pref_app_synchronize(app));

    int32_t i32 = 0;
    EXPECT_TRUE(pref_number_get_int32(*pref_copy_app_value("n", app), &i32));
    EXPECT_EQ(i32, -5);
    const auto s2 = pref_copy_app_value("s", app);
    ASSERT_TRUE(s2);
    EXPECT_EQ(s2->kind, PREF_STRING);
    EXPECT_FALSE(pref_number_get_int32(*s2, &i32)); // a string is no number

    const auto l2 = pref_copy_app_value("list", app);
    ASSERT_TRUE(l2);
    ASSERT_EQ(l2->kind, PREF_ARRAY);
    ASSERT_EQ(l2->array.size(), 2u);
    EXPECT_EQ(l2->array[1].kind, PREF_STRING);
    const pref_value_t *name = pref_dictionary_get(l2->array[0], "name");
    const pref_value_t *atime = pref_dictionary_get(l2->array[0], "atime");
    ASSERT_TRUE(name && atime);
    EXPECT_EQ(name->string, "/a b/\xc3\xa9");
    long t = 0;
    EXPECT_TRUE(pref_number_get_long(*atime, &t));
    EXPECT_EQ(t, 4000000000L);
    EXPECT_FALSE(pref_copy_app_value("missing", app));
}

TEST_F(PrefStore, SynchronisingKeepsOtherKeysAndRemovesOnRequest)
{
    const char *app = "org.example.merge";
    fs::create_directories(dir_ + "/quillon");
    std::ofstream(pref_app_store_path(app)) << R"({"theirs": [1, true], "gone": 1})";
    const pref_value_t n = pref_number_create(1);
    pref_set_app_value("mine", &n, app);
    pref_set_app_value("gone", nullptr, app);
    EXPECT_FALSE(pref_copy_app_value("gone", app));
    ASSERT_TRUE(pref_app_synchronize(app));
    const auto theirs = pref_copy_app_value("theirs", app);
    ASSERT_TRUE(theirs);
    ASSERT_EQ(theirs->array.size(), 2u);
    EXPECT_EQ(theirs->array[1].kind, PREF_OTHER);
    EXPECT_TRUE(pref_copy_app_value("mine", app));
    EXPECT_FALSE(pref_copy_app_value("gone", app));
}

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// What stands where the store should be. Everything lives in the test's
// folder: the "device" is a null device node of its own.
TEST_F(PrefStore, OnlyARegularFileIsReadOrWritten)
{
    struct Case {
        const char *name;
        std::function<bool(const std::string &place, const std::string &scratch)> make; // false: skip
        bool usable; // read and written (through the link, which stays)
    };
    const Case cases[] = {
        {"fifo", [](const std::string &p, const std::string &) { return mkfifo(p.c_str(), 0644) == 0; }, false},
        {"link_to_fifo",
         [](const std::string &p, const std::string &s) {
             return mkfifo((s + "/fifo").c_str(), 0644) == 0 && symlink((s + "/fifo").c_str(), p.c_str()) == 0;
         },
         false},
        {"link_to_device",
         [](const std::string &p, const std::string &s) {
             return mknod((s + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
                    symlink((s + "/null").c_str(), p.c_str()) == 0;
         },
         false},
        {"folder", [](const std::string &p, const std::string &) { return mkdir(p.c_str(), 0755) == 0; }, false},
        {"link_loop", [](const std::string &p, const std::string &) { return symlink(p.c_str(), p.c_str()) == 0; },
         false},
        {"link_to_regular_file",
         [](const std::string &p, const std::string &s) {
             std::ofstream(s + "/real.json") << R"({"n": 7, "theirs": 1})";
             return symlink("../scratch/real.json", p.c_str()) == 0;
         },
         true},
        {"link_to_nothing_yet",
         [](const std::string &p, const std::string &s) { return symlink((s + "/new.json").c_str(), p.c_str()) == 0; },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = dir_ + "/" + c.name;
        const std::string scratch = root + "/scratch";
        fs::create_directories(root + "/quillon");
        fs::create_directories(scratch);
        setenv("XDG_CONFIG_HOME", root.c_str(), 1);
        const std::string app = own(std::string("org.example.") + c.name);
        const std::string place = pref_app_store_path(app);
        if (!c.make(place, scratch)) {
            std::printf("skipped %s: %s\n", c.name, std::strerror(errno));
            continue;
        }
        struct stat before;
        ASSERT_EQ(lstat(place.c_str(), &before), 0);

        testing::internal::CaptureStderr();
        const auto n = pref_copy_app_value("n", app); // a FIFO must not make this wait
        pref_copy_app_value("theirs", app);
        const pref_value_t v = pref_number_create(3);
        pref_set_app_value("n", &v, app);
        const bool saved = pref_app_synchronize(app);
        const std::string err = testing::internal::GetCapturedStderr();

        EXPECT_EQ(saved, c.usable);
        struct stat after;
        ASSERT_EQ(lstat(place.c_str(), &after), 0);
        if (!c.usable) {
            EXPECT_FALSE(n);
            EXPECT_EQ(err, "qlview: the preference store " + place +
                               " is not a regular file; the defaults are used and nothing is saved\n");
            EXPECT_EQ(after.st_ino, before.st_ino) << "the thing in the store's place was replaced";
            EXPECT_EQ(after.st_mode, before.st_mode);
            for (const auto &e : fs::directory_iterator(root + "/quillon"))
                EXPECT_EQ(e.path().string(), place) << "nothing else is left in the folder";
        } else {
            EXPECT_EQ(err, "");
            EXPECT_TRUE(S_ISLNK(after.st_mode)) << "the link itself stays";
            const std::string text = slurp(place);
            EXPECT_NE(text.find("\"n\": 3"), std::string::npos) << text;
            if (std::string(c.name) == "link_to_regular_file") {
                ASSERT_TRUE(n);
                EXPECT_EQ(n->number, 7);
                EXPECT_NE(text.find("\"theirs\": 1"), std::string::npos) << text;
            }
        }
    }
}

TEST_F(PrefStore, AnOversizedStoreIsNotReadAndIsReplacedAtTheNextSave)
{
    const char *app = "org.example.big";
    const std::string place = pref_app_store_path(app);
    fs::create_directories(dir_ + "/quillon");
    {
        std::ofstream out(place);
        out << "{\"n\": 1, \"recent_files\": [";
        for (int i = 0; i < 60000; i++)
            out << (i ? "," : "") << "{\"name\": \"/f" << i << "\"}";
        out << "]}";
    }
    ASSERT_GT(fs::file_size(place), 1u << 20);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(pref_copy_app_value("n", app));
    EXPECT_FALSE(pref_copy_app_value("recent_files", app));
    const pref_value_t v = pref_number_create(2);
    pref_set_app_value("n", &v, app);
    EXPECT_TRUE(pref_app_synchronize(app));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "qlview: the preference store " + place +
                  " is larger than 1 MiB and is ignored; the defaults are used and the next change replaces it\n");
    EXPECT_LT(fs::file_size(place), 100u);

    // Within the limit a long list is read, as many elements as asked for.
    std::string list = "{\"recent_files\": [";
    for (int i = 0; i < 5000; i++)
        list += std::string(i ? "," : "") + "\"/f" + std::to_string(i) + "\"";
    std::ofstream(place) << list << "]}";
    const auto recent = pref_copy_app_value("recent_files", app, 32);
    ASSERT_TRUE(recent);
    ASSERT_EQ(recent->array.size(), 32u);
    EXPECT_EQ(recent->array[31].string, "/f31");
}

// Whatever a store that a start reads holds, a save never makes it one that
// a start refuses: deep values are written without indentation, and what
// still does not fit is left out, others' keys before this instance's own.
TEST_F(PrefStore, ASaveNeverWritesAStoreLargerThanAStartReads)
{
    struct Case {
        const char *name;
        std::string theirs; // the value of another program's key
        bool kept;          // their key still there after the save
    };
    std::string deep;
    for (int i = 0; i < 1000; i++)
        deep += "[";
    deep += "1";
    for (int i = 0; i < 1000; i++)
        deep += "]";
    // Short numbers that are written out in full: four times longer.
    std::string numbers = "[";
    for (int i = 0; i < 200000; i++)
        numbers += i ? ",1e15" : "1e15";
    numbers += "]";
    const Case cases[] = {
        {"deep", deep, true},
        {"numbers", numbers, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string app = own(std::string("org.example.size.") + c.name);
        const std::string place = pref_app_store_path(app);
        fs::create_directories(dir_ + "/quillon");
        // The key's name is this run's own too: what is left out is told once a process.
        const std::string key = own("theirs");
        std::ofstream(place) << "{\"n\": 1, \"" << key << "\": " << c.theirs << "}";
        ASSERT_LT(fs::file_size(place), 1u << 20);
        ASSERT_TRUE(pref_copy_app_value(key, app)) << "a start reads it";

        const pref_value_t v = pref_number_create(2);
        pref_set_app_value("n", &v, app);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(pref_app_synchronize(app));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_LE(fs::file_size(place), 1u << 20);
        EXPECT_EQ(err, c.kept ? "" : "qlview: the preference store would be larger than 1 MiB; the key " + key + " is left out of it\n");

        int32_t n = 0;
        const auto mine = pref_copy_app_value("n", app);
        ASSERT_TRUE(mine);
        EXPECT_TRUE(pref_number_get_int32(*mine, &n));
        EXPECT_EQ(n, 2);
        auto theirs = pref_copy_app_value(key, app);
        ASSERT_EQ(theirs.has_value(), c.kept);
        if (std::string(c.name) == "deep") {
            int depth = 0;
            for (const pref_value_t *e = &*theirs; e->kind == PREF_ARRAY; e = &e->array[0])
                depth++;
            EXPECT_EQ(depth, 1000) << "kept whole";
            EXPECT_LT(fs::file_size(place), 4u * deep.size());
        }
    }
}

// Two instances on one store: each save changes only the keys it set, in
// the file as it is when the lock is taken, even when the other instance
// wrote it a moment ago in a file of the same size and time.
TEST_F(PrefStore, ASaveChangesOnlyItsOwnKeysOfTheFileAsItIsNow)
{
    const char *app = "org.example.two";
    const std::string place = pref_app_store_path(app);
    fs::create_directories(dir_ + "/quillon");
    std::ofstream(place) << R"({"font": 10, "zoom": 1, "tab": 4})";
    const auto number = [&](const char *key) {
        const auto v = pref_copy_app_value(key, app);
        int32_t n = -1;
        return v && pref_number_get_int32(*v, &n) ? n : -1;
    };
    EXPECT_EQ(number("zoom"), 1); // this instance has read the file

    // The other instance changes "zoom", keeping the file's size and time.
    struct stat st;
    ASSERT_EQ(stat(place.c_str(), &st), 0);
    std::ofstream(place) << R"({"font": 10, "zoom": 3, "tab": 4})";
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, place.c_str(), times, 0), 0);

    // This one changes "tab", offers its old "zoom" and a new key only
    // where the store has none, and removes "font".
    const pref_value_t tab = pref_number_create(8), zoom = pref_number_create(1), fresh = pref_number_create(5);
    pref_set_app_value("tab", &tab, app);
    pref_set_app_value_if_absent("zoom", zoom, app);
    pref_set_app_value_if_absent("fresh", fresh, app);
    pref_set_app_value("font", nullptr, app);
    EXPECT_EQ(number("fresh"), 5) << "a fill-in reads as the value until the store has one";
    ASSERT_TRUE(pref_app_synchronize(app));
    EXPECT_EQ(number("zoom"), 3) << "the other instance's change stays";
    EXPECT_EQ(number("tab"), 8);
    EXPECT_EQ(number("fresh"), 5);
    EXPECT_EQ(number("font"), -1);

    // A fill-in never replaces a value set here, pending or not.
    const pref_value_t seven = pref_number_create(7), one = pref_number_create(1);
    pref_set_app_value("tab", &seven, app);
    pref_set_app_value_if_absent("tab", one, app);
    ASSERT_TRUE(pref_app_synchronize(app));
    EXPECT_EQ(number("tab"), 7);

    // Another process saving between this one's saves: both changes stay.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const pref_value_t v = pref_number_create(9);
        pref_set_app_value("zoom", &v, app);
        _exit(pref_app_synchronize(app) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const pref_value_t two = pref_number_create(2);
    pref_set_app_value("tab", &two, app);
    ASSERT_TRUE(pref_app_synchronize(app));
    EXPECT_EQ(number("zoom"), 9);
    EXPECT_EQ(number("tab"), 2);
}

TEST_F(PrefStore, ALockHeldByAStoppedInstanceMakesASaveGiveUpBriefly)
{
    // Held as an instance holds it (with an flock), or only named in the
    // file, as a program without flocks makes it.
    for (const bool flocked : {true, false}) {
        SCOPED_TRACE(flocked ? "flocked" : "named only");
        const std::string app = flocked ? "org.example.locked" : "org.example.named";
        const std::string place = pref_app_store_path(app);
        fs::create_directories(dir_ + "/quillon");
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t holder = fork();
        ASSERT_GE(holder, 0);
        if (holder == 0) {
            // Takes the lock, then stops while holding it.
            const int fd = open((place + ".lock").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0 || (flocked && flock(fd, LOCK_EX | LOCK_NB) != 0))
                _exit(1);
            const std::string pid = std::to_string(getpid()) + "\n";
            (void)!write(fd, pid.data(), pid.size());
            (void)!write(ready[1], "x", 1);
            raise(SIGSTOP);
            _exit(0);
        }
        close(ready[1]);
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);

        const pref_value_t v = pref_number_create(5);
        pref_set_app_value("n", &v, app);
        // The save waits for the lock (bounded: it returns, giving up).
        testing::internal::CaptureStderr();
        const unsigned waits = pref_lock_waits();
        EXPECT_FALSE(pref_app_synchronize(app));
        EXPECT_EQ(pref_lock_waits(), waits + 1) << "the first save waits for the holder";
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "qlview: the preferences were not saved to " + place + ": the store is locked by another instance\n");
        EXPECT_FALSE(fs::exists(place));
        // The next save does not wait for the same stuck holder again.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(pref_app_synchronize(app));
        EXPECT_EQ(pref_lock_waits(), waits + 1) << "the next save gives up at once";
        EXPECT_NE(testing::internal::GetCapturedStderr().find("locked by another instance"), std::string::npos);

        // Once the holder is gone its lock is stale, and the value still
        // pending is saved.
        kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
        EXPECT_TRUE(pref_app_synchronize(app));
        EXPECT_NE(slurp(place).find("\"n\": 5"), std::string::npos);
        EXPECT_FALSE(fs::exists(place + ".lock"));
    }
}

TEST_F(PrefStore, AReplacedStoreKeepsItsModeAndOwnerAndOneTheUserMayNotWriteIsLeftAlone)
{
    const char *app = "org.example.owned";
    const std::string place = pref_app_store_path(app);
    fs::create_directories(dir_ + "/quillon");
    std::ofstream(place) << R"({"theirs": 1})";
    ASSERT_EQ(chmod(place.c_str(), 0640), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(place.c_str(), 54321, 54322), 0);
    }
    const pref_value_t v = pref_number_create(2);
    pref_set_app_value("n", &v, app);
    ASSERT_TRUE(pref_app_synchronize(app));
    struct stat st;
    ASSERT_EQ(stat(place.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 54321u);
        EXPECT_EQ(st.st_gid, 54322u);
    }
    EXPECT_NE(slurp(place).find("\"n\": 2"), std::string::npos);

    // Read-only to the user who saves (another one, when the test runs as
    // the superuser, whom nothing stops).
    ASSERT_EQ(chmod(place.c_str(), 0444), 0);
    if (root) {
        ASSERT_EQ(chown(place.c_str(), 0, 0), 0);
        ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
        ASSERT_EQ(chmod((dir_ + "/quillon").c_str(), 0777), 0);
    }
    const std::string before = slurp(place);
    EXPECT_EXIT(
        {
            if (root && (setgid(54321) != 0 || setuid(54321) != 0))
                _exit(9);
            const pref_value_t w = pref_number_create(3);
            pref_set_app_value("n", &w, app);
            _exit(pref_app_synchronize(app) ? 8 : 0);
        },
        testing::ExitedWithCode(0),
        "^qlview: the preferences were not saved to " + place + ": Permission denied\n$");
    EXPECT_EQ(slurp(place), before);
}

// A write that fails midway (here at a file size limit, as on a full disk)
// leaves the store as it was and the values pending, and no read after it
// waits on a lock that another instance holds.
TEST_F(PrefStore, AWriteThatFailsKeepsTheValuesPendingAndNoReadWaitsOnALock)
{
    const char *app = "org.example.full";
    const std::string place = pref_app_store_path(app);
    fs::create_directories(dir_ + "/quillon");
    const std::string theirs = "{\"theirs\": \"" + std::string(1000, 't') + "\"}";
    std::ofstream(place) << theirs;
    EXPECT_EXIT(
        {
            alarm(static_cast<unsigned>(qltest::k_hang_limit.count())); // a hang ends the child, and fails the test
            // Room for the message on standard error, not for the store.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit size{};
            getrlimit(RLIMIT_FSIZE, &size);
            const rlim_t unlimited = size.rlim_cur;
            size.rlim_cur = 500;
            setrlimit(RLIMIT_FSIZE, &size);
            const pref_value_t v = pref_number_create(5);
            pref_set_app_value("n", &v, app);
            const bool saved = pref_app_synchronize(app);
            size.rlim_cur = unlimited;
            setrlimit(RLIMIT_FSIZE, &size);
            const bool kept = slurp(place) == theirs;

            // The lock held (by this process, as a stopped instance would).
            const int fd = open((place + ".lock").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0 || flock(fd, LOCK_EX) != 0)
                _exit(9);
            pref_copy_app_value("theirs", app);
            const bool pending = pref_copy_app_value("n", app).has_value();
            unlink((place + ".lock").c_str());
            close(fd);
            const bool saved_later = pref_app_synchronize(app);
            const std::string text = slurp(place);
            const bool both =
                text.find("\"n\": 5") != std::string::npos && text.find("ttt\"") != std::string::npos;
            _exit(!saved && kept && pending && saved_later && both ? 0 : 8);
        },
        testing::ExitedWithCode(0),
        "^qlview: the preferences were not saved to " + place + ": File too large\n$");
}

// Run in a child as a user the password database does not know.
TEST_F(PrefStore, WithoutAnyHomeThereIsNoStore)
{
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    const std::string from_passwd = pref_app_store_path("org.example.a");
    EXPECT_TRUE(from_passwd.starts_with("/")) << from_passwd;
    EXPECT_TRUE(from_passwd.ends_with("/.config/quillon/org.example.a.json")) << from_passwd;
    setenv("HOME", "relative", 1);
    EXPECT_EQ(pref_app_store_path("org.example.a"), from_passwd) << "a relative home is no home";
    unsetenv("HOME");
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to become a user without a home";
    EXPECT_EXIT(
        {
            if (setgid(54321) != 0 || setuid(54321) != 0)
                _exit(9);
            const bool none = pref_app_store_path("org.example.a").empty();
            const bool nothing = !pref_copy_app_value("n", "org.example.a");
            const pref_value_t v = pref_number_create(1);
            pref_set_app_value("n", &v, "org.example.a");
            _exit(none && nothing && !pref_app_synchronize("org.example.a") ? 0 : 8);
        },
        testing::ExitedWithCode(0),
        "^qlview: no home folder is known \\(HOME and XDG_CONFIG_HOME are not set, and the user has none\\); "
        "preferences are not kept\n$");
}

TEST(EscapedText, NamesReachTheTerminalAsText)
{
    const std::pair<const char *, const char *> cases[] = {
        {"/plain/caf\xc3\xa9 x", "/plain/caf\xc3\xa9 x"},
        {"a\tb\nc\r", "a b\\nc\\r"},
        {"\x1b]0;title\x07\x1b[2J\x7f", "\\x1B]0;title\\x07\\x1B[2J\\x7F"},
        {"\xe2\x80\xae" "evil \xe2\x81\xa6\xe2\x80\x8b\xef\xbb\xbf", "\\u202Eevil \\u2066\\u200B\\uFEFF"},
        {"\xc2\x9b" "1m", "\\u009B1m"},
        {"a\\tb", "a\\tb"},
        {"C:\\old\\new", "C:\\old\\new"},
        {"\xff\xc3(", "\\xFF\\xC3("},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(ql_escaped_text(in), out) << in;
}

TEST(PrefNumber, ConversionsAreLossless)
{
    struct Case {
        double v;
        bool int32_ok;
        bool long_ok;
    };
    const Case cases[] = {
        {12, true, true},
        {-2147483648.0, true, true},
        {2147483647.0, true, true},
        {2147483648.0, false, true},
        {-2147483649.0, false, true},
        {12.5, false, false},
        {1e300, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.v);
        pref_value_t v;
        v.kind = PREF_NUMBER;
        v.number = c.v;
        int32_t i = 0;
        long l = 0;
        EXPECT_EQ(pref_number_get_int32(v, &i), c.int32_ok);
        EXPECT_EQ(pref_number_get_long(v, &l), c.long_ok);
    }
}

TEST(PrefString, OnlyValidUtf8IsAccepted)
{
    struct Case {
        const char *s;
        bool ok;
    };
    const Case cases[] = {
        {"", true},
        {"/plain/path", true},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", true},
        {"\xff", false},
        {"\xc3", false},            // cut short
        {"\xc0\xaf", false},        // overlong
        {"\xed\xa0\x80", false},    // surrogate
        {"\xf4\x90\x80\x80", false}, // beyond the last code point
        {"a\x80z", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.s);
        pref_value_t v;
        EXPECT_EQ(pref_string_create(c.s, &v), c.ok);
    }
}

} // namespace
