// The folder comparison library: walking, deciding, renames, sums, and the
// trees a user should never see it fail on.
#include "folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Owns a fresh temporary folder in which a test builds its left and right trees, and removes it
// when the test's scope ends. The process umask is part of its state too, set on construction and
// put back on destruction, so the tests after it run under the mask they started with.
struct scratch_t {
    std::string root;
    // What the test makes is readable to the unprivileged user a test
    // becomes, whatever the umask it was started with.
    mode_t umask_before = umask(022);
    // The member initialisers have run by the time this body starts, so the umask is already 022
    // when the folder is made.
    scratch_t()
    {
        // mkdtemp writes the chosen name over the six X's, so the template has to be a writable
        // array and not a string literal.
        char tmpl[] = "/tmp/ql_folders_XXXXXX";
        root = mkdtemp(tmpl);
        // mkdtemp creates the folder with mode 0700 and the umask can't widen that. Without this
        // chmod a child that has given up root could not enter the tree at all.
        chmod(root.c_str(), 0755);
    }
    ~scratch_t()
    {
        umask(umask_before);
        // Give back every permission the test took away before removing.
        std::error_code ec;
        // The iterator enters a folder on the increment, after the loop body has run for it. A
        // folder a test set to mode 0 is therefore opened up first and then descended into, so
        // what lies below it gets its permissions back as well.
        for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            // chmod follows links, so calling it on one would change the mode of whatever the link
            // points to.
            if (!it->is_symlink())
                chmod(it->path().c_str(), 0755);
        }
        chmod(root.c_str(), 0755);
        // The error_code overload reports failure through ec and does not throw, which matters
        // inside a destructor.
        fs::remove_all(root, ec);
    }
    std::string path(const std::string &rel) const { return root + "/" + rel; }
    // Makes missing parent folders first, so a test can name a nested path such as
    // "L/deep/a/b/c.txt" in one call. The stream is a temporary, closed at the end of its
    // statement, so the bytes are written out before a scan starts.
    void file(const std::string &rel, const std::string &bytes) const
    {
        fs::create_directories(fs::path(path(rel)).parent_path());
        std::ofstream(path(rel), std::ios::binary) << bytes;
    }
    void dir(const std::string &rel) const { fs::create_directories(path(rel)); }
    // The target is stored as given, so a relative one resolves from the folder that holds the
    // link, not from the scratch root. A failed ASSERT here returns from this helper and marks the
    // test failed, but the calling test goes on.
    void link(const std::string &target, const std::string &rel) const
    {
        fs::create_directories(fs::path(path(rel)).parent_path());
        ASSERT_EQ(symlink(target.c_str(), path(rel).c_str()), 0) << rel;
    }
};

// Options are taken by value with a zeroed default, so a test that passes none compares with every
// option off. Failures are read from the returned tree, for example from root_err_left or an
// entry's state.
folder_tree_t scan(const std::string &l, const std::string &r, folder_opts_t opts = {},
                   folder_progress_t *p = nullptr)
{
    folder_tree_t t;
    folder_scan(&t, l.c_str(), r.c_str(), &opts, p);
    return t;
}

// Every entry by its relative path.
std::map<std::string, const folder_entry_t *> by_path(const folder_tree_t &t)
{
    // The map holds pointers into t.entries, so it must not outlive the tree. Looking up an absent
    // path with operator[] inserts a null pointer; tests that do so rely on the entry being there.
    std::map<std::string, const folder_entry_t *> m;
    // Entry 0 is the root pair itself and has no place among the relative paths; tests read it as
    // t.entries[0].
    for (uint32_t e = 1; e < t.entries.size(); e++)
        m[folder_rel_path(&t, e)] = &t.entries[e];
    return m;
}

uint8_t state_of(const folder_tree_t &t, const std::string &rel)
{
    // The map is rebuilt on each call, which is fine for small trees. A path the tree lacks gives
    // 0xff, so the caller's expectation fails instead of a null pointer being followed.
    auto m = by_path(t);
    auto it = m.find(rel);
    return it == m.end() ? 0xff : it->second->state;
}

// The listing order: children of each entry, depth first.
void listing(const folder_tree_t &t, uint32_t e, std::vector<std::string> &out)
{
    const folder_entry_t &ent = t.entries[e];
    // The children of an entry sit side by side in the entry array, so first_child and n_children
    // are enough to reach them. Each name is pushed before its own children, which puts "mdir/f"
    // straight after "mdir".
    for (uint32_t c = 0; c < ent.n_children; c++) {
        out.push_back(folder_rel_path(&t, ent.first_child + c));
        listing(t, ent.first_child + c, out);
    }
}

// What a tree holds, to show that a scan wrote nothing.
std::map<std::string, std::pair<uintmax_t, int64_t>> snapshot(const std::string &root)
{
    std::map<std::string, std::pair<uintmax_t, int64_t>> m;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        struct stat st;
        // lstat records a link itself and not its target. Size and modification time in
        // nanoseconds are kept but not access time, so merely reading a file does not count as a
        // change.
        if (lstat(it->path().c_str(), &st) == 0)
            m[it->path().string()] = {static_cast<uintmax_t>(st.st_size),
                                      st.st_mtim.tv_sec * 1000000000ll + st.st_mtim.tv_nsec};
    }
    return m;
}

} // namespace

TEST(FolderScan, StatesOfEveryKindOfChange)
{
    scratch_t s;
    s.file("L/same.txt", "one\ntwo\n");
    s.file("R/same.txt", "one\ntwo\n");
    s.file("L/sizes.txt", "short\n");
    s.file("R/sizes.txt", "much longer\n");
    // Both files are four bytes long, so their sizes can't tell them apart and the contents have
    // to be compared.
    s.file("L/bytes.txt", "abc\n");
    s.file("R/bytes.txt", "abd\n");
    s.file("L/gone.txt", "gone\n");
    s.file("R/new.txt", "new\n");
    // The same bytes under different folders and names make these two a rename pair. The other
    // one-sided files, gone.txt and new.txt, differ in content and so stay a removal and an
    // addition.
    s.file("L/sub/old_name.c", "int moved = 1;\n");
    s.file("R/other/new_name.c", "int moved = 1;\n");
    s.file("L/kind", "a file\n");
    s.dir("R/kind");
    s.file("L/empty_a", "");
    s.file("R/empty_a", "");
    s.file("L/deep/a/b/c.txt", "x\n");
    s.file("R/deep/a/b/c.txt", "x\n");
    folder_tree_t t = scan(s.path("L"), s.path("R"));
    EXPECT_EQ(state_of(t, "same.txt"), FOLDER_SAME);
    EXPECT_EQ(state_of(t, "sizes.txt"), FOLDER_CHANGED);
    EXPECT_EQ(state_of(t, "bytes.txt"), FOLDER_CHANGED);
    EXPECT_EQ(state_of(t, "gone.txt"), FOLDER_REMOVED);
    EXPECT_EQ(state_of(t, "new.txt"), FOLDER_ADDED);
    EXPECT_EQ(state_of(t, "sub/old_name.c"), FOLDER_RENAMED);
    EXPECT_EQ(state_of(t, "other/new_name.c"), FOLDER_RENAME_TARGET);
    EXPECT_EQ(state_of(t, "kind"), FOLDER_KINDS_DIFFER);
    EXPECT_EQ(state_of(t, "empty_a"), FOLDER_SAME);
    EXPECT_EQ(state_of(t, "deep"), FOLDER_SAME);
    EXPECT_EQ(state_of(t, "deep/a/b/c.txt"), FOLDER_SAME);
    // Folders on one side only, and folders that hold a change.
    EXPECT_EQ(state_of(t, "sub"), FOLDER_REMOVED);
    // A folder keeps its one-sided state even when the one file in it is half of a rename.
    EXPECT_EQ(state_of(t, "other"), FOLDER_ADDED);
    EXPECT_EQ(t.entries[0].state, FOLDER_CHANGED);
    auto m = by_path(t);
    // Each folder counts what differs under it; a rename once.
    EXPECT_EQ(m["sub"]->n_under, 1u);
    EXPECT_EQ(m["other"]->n_under, 1u);
    EXPECT_EQ(t.entries[0].n_under, 6u); // 2 changed, 1 removed, 1 added, 1 renamed, 1 of other kinds
    // rename_peer is an index into the entry array, so it can be passed straight to
    // folder_rel_path.
    const folder_entry_t *ren = m["sub/old_name.c"];
    EXPECT_EQ(folder_rel_path(&t, ren->rename_peer), "other/new_name.c");
    EXPECT_EQ(m["sizes.txt"]->left.size, 6);
    EXPECT_EQ(m["sizes.txt"]->right.size, 12);
    EXPECT_GT(m["same.txt"]->left.mtime, 0);
    // Counts: a rename once, the folder on one side is no file of its own.
    EXPECT_EQ(t.counts.same, 3);
    EXPECT_EQ(t.counts.changed, 2);
    EXPECT_EQ(t.counts.kinds_differ, 1);
    EXPECT_EQ(t.counts.added, 1);
    EXPECT_EQ(t.counts.removed, 1);
    EXPECT_EQ(t.counts.renamed, 1);
    // The text adds differing kinds to the changed files: 2 changed and 1 of other kinds read as
    // "3 changed". Identical files are left out of it.
    EXPECT_EQ(folder_counts_text(&t.counts), "3 changed, 1 added, 1 removed, 1 renamed");
}

TEST(FolderScan, ARenameWithinAFolderCountsOnceThere)
{
    scratch_t s;
    s.file("L/docs/before.md", "rename me\n");
    s.file("R/docs/after.md", "rename me\n");
    s.file("L/docs/same", "s");
    s.file("R/docs/same", "s");
    // Both halves of the rename lie under docs, so counting each half would give 2 there. In the
    // test above they lie in different folders, where each folder counts 1 and the root still
    // counts the pair once.
    folder_tree_t t = scan(s.path("L"), s.path("R"));
    EXPECT_EQ(state_of(t, "docs/before.md"), FOLDER_RENAMED);
    EXPECT_EQ(by_path(t)["docs"]->n_under, 1u);
    EXPECT_EQ(by_path(t)["docs"]->state, FOLDER_CHANGED);
    EXPECT_EQ(t.entries[0].n_under, 1u);
}

TEST(FolderScan, FoldersFirstThenNamesInByteOrder)
{
    scratch_t s;
    // The last letters of the order depend on bytes being compared as unsigned: 0xc3 comes after
    // every ASCII name here, but would come first as a signed char. "10" before "9" shows that
    // digits are not compared as numbers.
    for (const char *n : {"b.txt", "B.txt", "a.txt", "\xc3\xa9.txt", "_x", "-dash", "10", "9"})
        s.file(std::string("L/") + n, "x");
    s.dir("L/zdir");
    s.dir("R/Adir");
    // A name that is a folder on just one side is still listed among the folders, with its
    // children below it.
    s.file("R/mdir/f", "y");
    s.file("L/mdir", "file on the left, folder on the right");
    folder_tree_t t = scan(s.path("L"), s.path("R"));
    std::vector<std::string> got;
    listing(t, 0, got);
    std::vector<std::string> want{"Adir", "mdir", "mdir/f", "zdir", "-dash", "10", "9", "B.txt",
                                  "_x", "a.txt", "b.txt", "\xc3\xa9.txt"};
    EXPECT_EQ(got, want);
}

TEST(FolderScan, LinksToFilesAreFollowedOthersListedAsLinks)
{
    scratch_t s;
    // git difftool -d: the working-tree side is made of links to the files.
    s.file("work/a.txt", "same\n");
    s.file("work/b.txt", "edited\n");
    s.file("L/a.txt", "same\n");
    s.file("L/b.txt", "original\n");
    s.link(s.path("work/a.txt"), "R/a.txt");
    s.link(s.path("work/b.txt"), "R/b.txt");
    // A link to a folder is a link, never walked (also one that loops back).
    s.dir("L/d");
    // This link names its own folder, so a walk that followed it would find d/self/self and so on
    // without end.
    s.link(".", "L/d/self");
    s.link(".", "R/d/self");
    // One target exists and the other does not, yet both sides are expected as plain links whose
    // texts are compared.
    s.link("..", "L/up");
    s.link("/nonexistent/target", "R/up");
    // Links that loop between themselves.
    s.link("loop2", "L/loop1");
    s.link("loop1", "L/loop2");
    s.link("loop2", "R/loop1");
    s.link("loop1", "R/loop2");
    folder_tree_t t = scan(s.path("L"), s.path("R"));
    auto m = by_path(t);
    EXPECT_EQ(m["a.txt"]->state, FOLDER_SAME);
    // A link that leads to a regular file takes the kind of its target, and is_link alone tells
    // that a link was there.
    EXPECT_EQ(m["a.txt"]->right.kind, FOLDER_KIND_FILE);
    EXPECT_EQ(m["a.txt"]->right.is_link, 1);
    EXPECT_EQ(m["b.txt"]->state, FOLDER_CHANGED);
    EXPECT_EQ(m["d/self"]->left.kind, FOLDER_KIND_LINK);
    EXPECT_EQ(m["d/self"]->state, FOLDER_SAME); // both links read "."
    EXPECT_EQ(m["d/self"]->n_children, 0u);
    EXPECT_EQ(m["up"]->state, FOLDER_CHANGED);  // the link texts differ
    EXPECT_EQ(m["loop1"]->left.kind, FOLDER_KIND_LINK);
    EXPECT_EQ(m["loop1"]->state, FOLDER_SAME);
    // Nothing below the links was walked.
    for (auto &[path, e] : m)
        EXPECT_EQ(path.find("self/"), std::string::npos) << path;
}

TEST(FolderScan, SpecialFilesListedByKindNeverOpened)
{
    scratch_t s;
    s.dir("L");
    s.dir("R");
    // Opening a FIFO for reading normally blocks until a writer appears, so a scan that opened one
    // would hang this test rather than fail it.
    ASSERT_EQ(mkfifo(s.path("L/fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(s.path("R/fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(s.path("R/fifo_vs_file").c_str(), 0644), 0);
    s.file("L/fifo_vs_file", "text\n");
    // A link to a FIFO is listed as a link.
    s.link("fifo", "L/to_fifo");
    s.link("fifo", "R/to_fifo");
    // Making device nodes needs privileges, so these cases are built and checked only when the
    // effective user is root.
    bool devices = geteuid() == 0;
    if (devices) {
        ASSERT_EQ(mknod(s.path("L/null").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
        ASSERT_EQ(mknod(s.path("R/null").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
        // The two nodes called zero have different device numbers, 1,5 and 1,3, while those called
        // null agree. This is what makes one pair changed and the other the same.
        ASSERT_EQ(mknod(s.path("L/zero").c_str(), S_IFCHR | 0600, makedev(1, 5)), 0);
        ASSERT_EQ(mknod(s.path("R/zero").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
    }
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string sp = s.path("L/sock");
    // sun_path is a short fixed array. The strict comparison leaves room for the closing zero,
    // which the zeroed addr already supplies.
    ASSERT_LT(sp.size(), sizeof addr.sun_path);
    memcpy(addr.sun_path, sp.c_str(), sp.size());
    // bind creates the socket's file, and that file stays after close until it is removed.
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    folder_opts_t opts{};
    opts.ignore_all_space = 1; // the diff program must never be pointed at them either
    folder_tree_t t = scan(s.path("L"), s.path("R"), opts);
    close(sock);
    auto m = by_path(t);
    EXPECT_EQ(m["fifo"]->left.kind, FOLDER_KIND_FIFO);
    EXPECT_EQ(m["fifo"]->state, FOLDER_SAME);
    EXPECT_EQ(m["fifo_vs_file"]->state, FOLDER_KINDS_DIFFER);
    EXPECT_EQ(m["to_fifo"]->left.kind, FOLDER_KIND_LINK);
    EXPECT_EQ(m["sock"]->left.kind, FOLDER_KIND_SOCKET);
    EXPECT_EQ(m["sock"]->state, FOLDER_REMOVED);
    if (devices) {
        EXPECT_EQ(m["null"]->left.kind, FOLDER_KIND_CHAR);
        EXPECT_EQ(m["null"]->state, FOLDER_SAME);
        EXPECT_EQ(m["zero"]->state, FOLDER_CHANGED);
    }
}

TEST(FolderScan, HostileNamesReachEveryStepWhole)
{
    scratch_t s;
    const std::vector<std::string> names{"new\nline", "tab\there", "bad\xff\xfe utf8", "-rf",
                                         "--ignore-case", " space", "back\\slash"};
    for (const auto &n : names) {
        // The two texts differ only in the amount of space, so the plain scan must say changed and
        // the one ignoring space changes must say same. Names starting with a dash would be read
        // as options if they reached the diff program bare.
        s.file("L/" + n, "a  b\n");
        s.file("R/" + n, "a b\n");
        s.file("L/" + n + "_dir/" + n, "same");
        s.file("R/" + n + "_dir/" + n, "same");
    }
    auto before_l = snapshot(s.path("L"));
    auto before_r = snapshot(s.path("R"));
    folder_tree_t plain = scan(s.path("L"), s.path("R"));
    folder_opts_t opts{};
    opts.ignore_space_changes = 1;
    folder_tree_t ignoring = scan(s.path("L"), s.path("R"), opts);
    for (const auto &n : names) {
        EXPECT_EQ(state_of(plain, n), FOLDER_CHANGED) << n;
        EXPECT_EQ(state_of(ignoring, n), FOLDER_SAME) << n;
        // same_by_options marks a pair that is equal only because of the options, as opposed to
        // one equal byte for byte.
        EXPECT_EQ(by_path(ignoring)[n]->same_by_options, 1) << n;
        EXPECT_EQ(state_of(plain, n + "_dir/" + n), FOLDER_SAME) << n;
    }
    EXPECT_EQ(snapshot(s.path("L")), before_l);
    EXPECT_EQ(snapshot(s.path("R")), before_r);
}

TEST(FolderScan, FailingDiffProgramIsNeverIdentical)
{
    scratch_t s;
    s.file("L/f", "a  b\n");
    s.file("R/f", "a b\n");
    folder_opts_t opts{};
    opts.ignore_space_changes = 1;
    // The program path is global to the library, so it is reset with nullptr right after the scan;
    // otherwise later tests would use the missing program too.
    folder_set_diff_program("/nonexistent/diff");
    folder_tree_t t = scan(s.path("L"), s.path("R"), opts);
    folder_set_diff_program(nullptr);
    EXPECT_EQ(state_of(t, "f"), FOLDER_ERROR);
    EXPECT_EQ(t.counts.errors, 1);
    EXPECT_NE(t.entries[0].state, FOLDER_SAME);
}

TEST(FolderScan, FolderAgainstItselfIsIdenticalAndUntouched)
{
    scratch_t s;
    s.file("T/a/b.txt", "bytes\n");
    s.file("T/c", std::string(300000, 'z'));
    s.link("a/b.txt", "T/link");
    ASSERT_EQ(mkfifo(s.path("T/fifo").c_str(), 0644), 0);
    auto before = snapshot(s.path("T"));
    folder_progress_t p;
    folder_tree_t t = scan(s.path("T"), s.path("T"), {}, &p);
    EXPECT_EQ(t.entries[0].state, FOLDER_SAME);
    // The four are b.txt, c, link and fifo; the folder a is not counted as a file.
    EXPECT_EQ(t.counts.same, 4);
    // Five entries lie below the root: a, a/b.txt, c, link and fifo. Each is seen once per side,
    // which gives 10.
    EXPECT_EQ(p.entries_seen.load(), 2 * 5);
    // Per side, c gives 300000 bytes, a/b.txt gives 6, and the link, followed to that same file,
    // gives 6 more. Both sides together make 600024.
    EXPECT_EQ(p.bytes_compared.load(), 2 * (300000 + 6 + 6));
    EXPECT_EQ(snapshot(s.path("T")), before);
}

TEST(FolderScan, RootsThatCannotBeOpenedAreTold)
{
    scratch_t s;
    s.dir("L");
    s.file("notadir", "x");
    folder_tree_t t = scan(s.path("L"), s.path("missing"));
    EXPECT_EQ(t.root_err_right, ENOENT);
    EXPECT_EQ(t.entries[0].state, FOLDER_ERROR);
    folder_tree_t u = scan(s.path("notadir"), s.path("L"));
    EXPECT_EQ(u.root_err_left, ENOTDIR);
}

// Changes made between the walk and the decisions: every one is told, none
// is identical, nothing waits on a FIFO that took a file's place.
TEST(FolderScan, TreeChangingDuringTheScan)
{
    scratch_t s;
    for (const char *n : {"removed", "to_dir", "to_fifo", "grown", "to_link", "kept"}) {
        s.file(std::string("L/") + n, "same bytes\n");
        s.file(std::string("R/") + n, "same bytes\n");
    }
    s.file("L/sub/x", "1");
    s.file("R/sub/x", "1");
    // The hook is a plain function with a context pointer, so the lambda can capture nothing and
    // gets the scratch folder through ctx. All pairs were equal during the walk, so a decision
    // based on what the walk saw would wrongly call them the same.
    folder_set_after_walk_hook([](void *ctx) {
        const scratch_t &sc = *static_cast<const scratch_t *>(ctx);
        fs::remove(sc.path("R/removed"));
        fs::remove(sc.path("R/to_dir"));
        fs::create_directory(sc.path("R/to_dir"));
        fs::remove(sc.path("L/to_fifo"));
        mkfifo(sc.path("L/to_fifo").c_str(), 0644);
        // The file grows from 11 to 15 bytes. The expected state is an error and not changed,
        // because it no longer matches what the walk recorded.
        std::ofstream(sc.path("R/grown"), std::ios::app) << "more";
        fs::remove(sc.path("L/to_link"));
        // The link leads to a file with the very same bytes, so a scan that simply followed it
        // would find the pair identical.
        symlink("kept", sc.path("L/to_link").c_str());
        fs::remove_all(sc.path("R/sub"));
    }, &s);
    folder_tree_t t = scan(s.path("L"), s.path("R"));
    // The hook outlives the scan, and its context is a local of this test, so it must be cleared
    // before the test returns.
    folder_set_after_walk_hook(nullptr, nullptr);
    auto m = by_path(t);
    for (const char *n : {"removed", "to_dir", "to_fifo", "grown", "to_link", "sub/x"}) {
        EXPECT_EQ(m[n]->state, FOLDER_ERROR) << n;
        EXPECT_FALSE(folder_err_text(m[n]->left.err ? m[n]->left.err : m[n]->right.err).empty()) << n;
    }
    EXPECT_EQ(m["kept"]->state, FOLDER_SAME);
    EXPECT_EQ(m["sub"]->state, FOLDER_CHANGED);
}

TEST(FolderScan, CancelLeavesTheRestUndecided)
{
    scratch_t s;
    for (int i = 0; i < 20; i++) {
        s.file("L/f" + std::to_string(i), "same");
        s.file("R/f" + std::to_string(i), "same");
    }
    s.file("L/only", "x");
    folder_progress_t p;
    // Cancelling from the hook lets the walk finish but stops before contents are compared. The 20
    // pairs stay pending, while "only" is still counted as removed, since the walk alone settles
    // that.
    folder_set_after_walk_hook([](void *ctx) { folder_cancel(static_cast<folder_progress_t *>(ctx)); }, &p);
    folder_tree_t t = scan(s.path("L"), s.path("R"), {}, &p);
    folder_set_after_walk_hook(nullptr, nullptr);
    EXPECT_EQ(t.cancelled, 1);
    EXPECT_EQ(t.counts.same, 0);
    EXPECT_EQ(t.counts.pending, 20);
    EXPECT_EQ(t.counts.removed, 1);
    EXPECT_EQ(t.entries[0].state, FOLDER_CHANGED);
    EXPECT_NE(folder_counts_text(&t.counts).find("20 not compared"), std::string::npos);
}

TEST(FolderScan, CancelBeforeTheWalkShowsNothingAsIdentical)
{
    scratch_t s;
    s.file("L/d/f", "same");
    s.file("R/d/f", "same");
    folder_progress_t p;
    // The cancel request is made before the scan starts, so the scan must honour it and not reset
    // it. Nothing gets listed, and the root says so through unlisted and its pending state.
    folder_cancel(&p);
    folder_tree_t t = scan(s.path("L"), s.path("R"), {}, &p);
    EXPECT_EQ(t.cancelled, 1);
    EXPECT_EQ(t.entries[0].state, FOLDER_PENDING);
    EXPECT_EQ(t.entries[0].unlisted, 1);
    EXPECT_EQ(t.counts.same, 0);
}

TEST(FolderScan, HundredThousandEntriesInOneFolder)
{
    scratch_t s;
    s.dir("L");
    s.dir("R");
    for (int i = 0; i < 100000; i++) {
        std::string n = "/f" + std::to_string(i);
        int fd = open((s.path("L") + n).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    // The link's relative target resolves inside R, which means to the link itself, so it can't be
    // followed to a file.
    ASSERT_EQ(symlink("f7", s.path("R/f7").c_str()), 0);
    folder_tree_t t = scan(s.path("L"), s.path("R"));
    // The root plus 100000 distinct names; f7 exists on both sides and shares one entry, which
    // leaves 99999 removed.
    ASSERT_EQ(t.entries.size(), 100001u);
    EXPECT_EQ(t.counts.removed, 99999);
    EXPECT_EQ(state_of(t, "f7"), FOLDER_KINDS_DIFFER); // a file against a dangling link
}

// Permission denied at every depth: run as an unprivileged user (root reads
// everything), in a child process when the tests run as root.
TEST(FolderScan, PermissionDeniedAtAnyDepth)
{
    scratch_t s;
    for (const char *side : {"L", "R"}) {
        std::string b = std::string(side) + "/";
        s.file(b + "ok.txt", "readable\n");
        s.file(b + "secret.txt", "hidden\n");
        s.file(b + "a/b/locked/inside.txt", "inside\n");
        s.file(b + "a/b/fine.txt", "fine\n");
    }
    s.file("R/secret_only.txt", "only here\n");
    for (const char *p : {"L/secret.txt", "R/secret.txt", "R/secret_only.txt"})
        chmod(s.path(p).c_str(), 0);
    // Only the left folder is locked, so the right one can still be listed below the same entry.
    chmod(s.path("L/a/b/locked").c_str(), 0);
    // Dropping root can't be undone, so it happens in a child. The parent keeps its rights and can
    // still clean up the tree.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group has to change first, because after setuid the process no longer has the right
        // to change it. Exit status 3 is kept for a failed drop, which the parent turns into a
        // skip.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        folder_tree_t t = scan(s.path("L"), s.path("R"));
        auto m = by_path(t);
        bool good = m["ok.txt"]->state == FOLDER_SAME && m["secret.txt"]->state == FOLDER_ERROR &&
                    m["secret.txt"]->left.err == EACCES && m["a/b/locked"]->state == FOLDER_ERROR &&
                    m["a/b/locked"]->left.err == EACCES && m["a/b/fine.txt"]->state == FOLDER_SAME &&
                    m["a/b"]->state != FOLDER_SAME && m["a"]->state != FOLDER_SAME &&
                    t.entries[0].state != FOLDER_SAME && t.counts.errors >= 2;
        // What lies under the unreadable folder on the right is only there.
        good = good && m["a/b/locked/inside.txt"]->state == FOLDER_ADDED;
        // _exit runs no destructors or exit handlers, so the child does not delete the tree the
        // parent still owns. The exit status is the sole way its verdict reaches the parent.
        _exit(good ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3)
        GTEST_SKIP() << "cannot drop privileges here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
