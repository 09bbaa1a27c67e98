// What a test sees of a process's files: the unnamed ones it holds open and
// the names left in a folder.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/types.h>
#include <system_error>
#include <vector>

namespace qltest {

// How many files without a name in dir the process holds open (a private
// copy of a pipe lives only through its descriptor).
inline int unnamed_files_in(pid_t pid, const std::string &dir)
{
    int n = 0;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::string to = std::filesystem::read_symlink(e.path(), ec).string();
        const std::string tail = " (deleted)";
        n += to.rfind(dir + "/", 0) == 0 && to.size() > tail.size()
          && to.compare(to.size() - tail.size(), tail.size(), tail) == 0;
    }
    return n;
}

// The names in a folder, sorted.
inline std::vector<std::string> names_in(const std::string &dir)
{
    std::vector<std::string> v;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

// Whether a process still runs (a zombie waiting for its parent does not).
inline bool running(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close_paren = text.rfind(')');
    return close_paren != std::string::npos && close_paren + 2 < text.size() && text[close_paren + 2] != 'Z'
        && text[close_paren + 2] != 'X';
}

} // namespace qltest
