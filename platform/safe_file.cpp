// Regular files only: what a path leads to, and replacing through a
// temporary file renamed over the target.
#include "safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int QL_MAX_LINKS = 40;

// "a" gives ".", "/a" gives "/" and "/x/a" gives "/x", so the result is never empty for these
// forms.
std::string folder_of(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

ql_file_id_t identity_of(const struct stat &st)
{
    return {st.st_dev, st.st_ino, st.st_size,
            static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}


// write may take fewer bytes than it was offered, so done tracks the progress and the rest is
// offered again. On false, errno is that of the failed write.
bool write_all(int fd, std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The mask can only be read by setting another, so it is put back at once. A mask of 022 gives
// 0644.
mode_t new_file_mode()
{
    const mode_t mask = umask(077);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool ql_file_identity(const std::string &path, ql_file_id_t *id)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *id = identity_of(st);
    return true;
}

// Works from the deepest folder up to the first that exists, then creates the missing ones on the
// way back.
int ql_file_make_folders(const std::string &dir)
{
    struct stat st;
    if (stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT)
        return errno;
    const std::string parent = folder_of(dir);
    // folder_of returns "/" and "." unchanged, which ends the recursion.
    if (parent != dir) {
        if (const int e = ql_file_make_folders(parent))
            return e;
    }
    // EEXIST is accepted because the folder may have appeared since the stat above.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

ql_file_target_t ql_file_resolve(const std::string &path)
{
    ql_file_target_t t;
    t.path = path;
    // Following forty links takes forty-one looks, the last of which must find something other
    // than a link.
    for (int hops = 0; hops <= QL_MAX_LINKS; hops++) {
        struct stat st;
        // lstat examines the link itself, where stat would already have followed it.
        if (lstat(t.path.c_str(), &st) != 0) {
            t.err = errno;
            t.kind = t.err == ENOENT ? QL_FILE_MISSING : QL_FILE_ERROR;
            return t;
        }
        if (S_ISREG(st.st_mode)) {
            t.kind = QL_FILE_REGULAR;
            return t;
        }
        if (!S_ISLNK(st.st_mode)) {
            t.kind = QL_FILE_OTHER;
            return t;
        }
        // The spare byte shows when a link has grown since lstat: a result that fills the buffer
        // may be cut short and is refused. A reported size of 0 falls back to PATH_MAX.
        std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t n = readlink(t.path.c_str(), buf.data(), buf.size());
        if (n < 0 || static_cast<size_t>(n) >= buf.size()) {
            t.err = n < 0 ? errno : ENAMETOOLONG;
            t.kind = QL_FILE_ERROR;
            return t;
        }
        const std::string link(buf.data(), static_cast<size_t>(n));
        // A relative link counts from the folder that holds it: /x/a pointing to b/c becomes
        // /x/b/c.
        t.path = link.starts_with('/') ? link : folder_of(t.path) + "/" + link;
        t.via_link = true;
    }
    t.kind = QL_FILE_OTHER; // a loop of links leads nowhere
    t.err = ELOOP;
    return t;
}

int ql_file_replace(const std::string &path, std::string_view bytes, bool make_missing_folders)
{
    // EIO stands in for an errno of 0, so a failed write is never reported as success.
    return ql_file_replace_by(
        path, [bytes](int fd) { return write_all(fd, bytes) ? 0 : (errno ? errno : EIO); }, make_missing_folders);
}

int ql_file_replace_by(const std::string &path, const std::function<int(int fd)> &write_content,
                       bool make_missing_folders)
{
    // Links are resolved first so that the rename replaces the file they lead to and leaves the
    // links in place.
    const ql_file_target_t t = ql_file_resolve(path);
    if (t.kind == QL_FILE_OTHER)
        return QL_FILE_NOT_REGULAR;
    if (t.kind == QL_FILE_ERROR)
        return t.err;
    const std::string dir = folder_of(t.path);
    if (t.kind == QL_FILE_MISSING && make_missing_folders && !t.via_link) {
        if (const int e = ql_file_make_folders(dir))
            return e;
    }
    // An existing file keeps its mode and, when the superuser writes it, its
    // owner; one the user may not write stays as it is.
    mode_t mode = new_file_mode();
    struct stat st;
    const bool existing = t.kind == QL_FILE_REGULAR && stat(t.path.c_str(), &st) == 0;
    if (existing) {
        // Needed because rename asks for write permission on the folder, not on the file it
        // replaces.
        if (access(t.path.c_str(), W_OK) != 0)
            return errno;
        mode = st.st_mode & 07777;
    }

    // A hidden name beside the target, short enough for any file system.
    std::string tmp = dir + "/." + base_of(t.path).substr(0, 200) + ".XXXXXX";
    // mkostemp fills in the X's in place, so tmp then holds the real name. Being in the target's
    // folder normally keeps both names on one file system, which rename requires.
    const int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    int e = 0;
    if (existing && geteuid() == 0 && (st.st_uid != 0 || st.st_gid != 0))
        (void)!fchown(fd, st.st_uid, st.st_gid);
    // Comes after fchown, since a change of owner can clear the set-user-ID and set-group-ID bits.
    if (fchmod(fd, mode) != 0)
        e = errno ? errno : EIO;
    if (e == 0)
        e = write_content(fd);
    // The content is flushed before the rename, so that a crash does not leave the target's name
    // on unwritten data.
    if (e == 0 && fsync(fd) != 0)
        e = errno ? errno : EIO;
    // The descriptor is closed even after an error, and the first error is the one kept.
    if (close(fd) != 0 && e == 0)
        e = errno;
    if (e == 0) {
        // The name may have been taken by something else meanwhile: a
        // rename replaces that name, never what it leads to, yet a folder
        // or a device there is left alone.
        if (lstat(t.path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
            e = QL_FILE_NOT_REGULAR;
        else if (rename(tmp.c_str(), t.path.c_str()) != 0)
            e = errno;
    }
    // Failures since mkostemp all arrive here, so the temporary goes; after a successful rename
    // its name no longer exists.
    if (e != 0)
        unlink(tmp.c_str());
    return e;
}

std::string ql_file_error_text(int err)
{
    // This value is the module's own and no system error number, so strerror has no text for it.
    if (err == QL_FILE_NOT_REGULAR)
        return "not a regular file";
    return std::strerror(err);
}
