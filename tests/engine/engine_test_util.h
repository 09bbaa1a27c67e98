// Helpers of the engine tests: a private temporary folder, fixture files,
// small stand-in diff programs, and the rows of a comparison as text.
#pragma once

#include "diff.h"
#include "../proc_files.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace qltest {

// A fresh folder under the system's temporary folder, removed with its
// content when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    // Writes a file of this content under the folder; returns its path.
    std::string write(const std::string &name, const std::string &content) const;
    // Writes an executable shell script; returns its path.
    std::string script(const std::string &name, const std::string &body) const;

private:
    std::string path_;
};

// Points the temporary folder at a test's folder for as long as it lives.
class TmpdirIn {
public:
    explicit TmpdirIn(const std::string &dir);
    ~TmpdirIn();
    TmpdirIn(const TmpdirIn &) = delete;
    TmpdirIn &operator=(const TmpdirIn &) = delete;

private:
    bool had_;
    std::string old_;
};

// One line per row: kind|left line or -1|right text (prefix dropped).
std::vector<std::string> rows_of(diff_file_t *f);

// Runs a comparison of two files holding these texts in a fresh folder.
void compare_texts(const TempDir &dir, const std::string &left, const std::string &right,
                   diff_file_t *f, const diff_opts_t *opts = nullptr);

// Compares two files on a thread of its own and waits for the comparison to
// end by itself; false when it never did within the hang limit (then it is
// cancelled, only so that the test ends).
bool compare_ends_by_itself(const std::string &left, const std::string &right, diff_file_t *f);

} // namespace qltest
