// Files the program keeps or is asked to write (the preference store, a
// picture) are used only as regular files. A path is followed through its
// symbolic links to what it names; a device, FIFO, socket or folder there is
// never opened nor replaced. A write goes to a temporary file in the
// target's folder that is renamed over the target, so the file holds the old
// content or the new one, never a part.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

enum ql_file_kind_t {
    QL_FILE_MISSING, // nothing there yet (a link may lead to where it will be)
    QL_FILE_REGULAR,
    QL_FILE_OTHER,   // a device, FIFO, socket, folder, or a loop of links
    QL_FILE_ERROR,   // could not be examined (err tells why)
};

struct ql_file_target_t {
    ql_file_kind_t kind = QL_FILE_ERROR;
    std::string path;      // the name after following the links
    bool via_link = false; // the given path was a symbolic link
    int err = 0;
};

// What the path leads to, following symbolic links (at most 40).
ql_file_target_t ql_file_resolve(const std::string &path);

// The identity of a file's content as the system reports it.
struct ql_file_id_t {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtime_ns = 0;
    bool operator==(const ql_file_id_t &) const = default;
};

// The identity of the regular file the path leads to; false when it leads
// to nothing or to something else.
bool ql_file_identity(const std::string &path, ql_file_id_t *id);

// Makes the folder and its missing parents, each new one with mode 0700.
// Returns 0 or the system's error number.
int ql_file_make_folders(const std::string &dir);

// A path that leads to something that is not a regular file: nothing done.
constexpr int QL_FILE_NOT_REGULAR = -1;

// Replaces the content of the regular file the path leads to, or creates it
// there; with make_folders, the missing folders of a path that is no link are
// made first (mode 0700). An existing file must be writable by the user and
// keeps its mode (and owner), a new one gets 0666 less the umask. Returns 0, QL_FILE_NOT_REGULAR or the system's error
// number; on any failure the file is as it was and no temporary is left.
int ql_file_replace(const std::string &path, std::string_view bytes, bool make_folders);

// The same with the content written by `write` into the temporary file's
// descriptor, for content too large to hold or made by another program;
// `write` returns 0 or an error number (ECANCELED for a write the user
// stopped), and on any error nothing replaces the target.
int ql_file_replace_by(const std::string &path, const std::function<int(int fd)> &write, bool make_folders);

// The text for a failure of ql_file_replace.
std::string ql_file_error_text(int err);
