// The classes of hostile and awkward input, shared by the engine table
// and the qlview table: how to make each one in a fresh folder and what the
// sound outcome is, with no option and with each of the four options.
#pragma once

#include "diff.h"
#include "layout_check.h"
#include "robust_util.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ql_robust {

constexpr int ANY = -1;
inline const std::string MiB50(50u << 20, 'x');

struct Inputs {
    std::string left, right; // relative names are taken in the test's folder
};

struct Row {
    const char *name;
    std::function<Inputs(const TempDir &)> make;
    int outcome;
    int n_newlines;               // ANY: not checked
    std::array<int, 5> n_diffs;   // per option (none, then the four); ANY: not checked
    const char *message_has;      // a part of the message; nullptr: no message at all
    std::function<void(diff_file_t *)> more = nullptr;
    bool drop_root = false;       // run the comparison as an unprivileged user (the tests' own
                                  // user already is one, unless it is root)
    // Only for the qlview runs: the preference store's text for an option
    // (0 none, 1-4 the four); nullptr: a store that turns that option on.
    std::function<std::string(int)> store = nullptr;
    // Only for the qlview runs: a check of the folder afterwards.
    std::function<void(const TempDir &)> after = nullptr;
    bool engine_only = false; // qlview's standard input can't be given content
    const char *tmpdir = nullptr; // the temporary folder, in the test's folder; nullptr: the folder itself
    // Only for the qlview runs: the window title's ending when qlview shows
    // other than this comparison (two folders open the folder window);
    // nullptr: the ending of the outcome above.
    const char *app_ending = nullptr;
};

inline std::array<int, 5> all(int n) { return {n, n, n, n, n}; }

inline Inputs pair(const TempDir &d, const std::string &l, std::string_view lb,
                   const std::string &r, std::string_view rb)
{
    write_file(d / l, lb);
    write_file(d / r, rb);
    return {l, r};
}

// The key of each option in the preference store.
inline const char *const k_option_keys[] = {nullptr, "ignore_case", "ignore_all_space",
                                            "ignore_space_changes", "ignore_blank_lines"};

// A damaged store around a pair that has one difference unless the case is
// ignored: the damage must leave every setting, the options too, at its default.
inline Row store_row(const char *name, std::function<std::string(int)> store,
                     std::function<void(const TempDir &)> after = nullptr)
{
    return {name, [](const TempDir &d) { return pair(d, "l", "a\nB\n", "r", "a\nb\n"); },
            DIFF_OUTCOME_OK, 2, all(1), nullptr, nullptr, false, std::move(store), std::move(after)};
}

// ", \"<option key>\": value" for options 1-4, nothing for 0.
inline std::string option_entry(int option, const char *value)
{
    return option ? std::string(", \"") + k_option_keys[option] + "\": " + value : std::string();
}

inline std::string junk_recent_files()
{
    std::string s = "[null, 5, {\"atime\": \"x\"}, {\"name\": 7}, \"plain string\", {\"name\": \""
                  + std::string(40000, 'y') + "\", \"atime\": -1e300}";
    for (int i = 0; i < 40; i++)
        s += ", {\"name\": \"/no/such/file" + std::to_string(i) + "\", \"atime\": " + std::to_string(i) + "}";
    return s + "]";
}

// A FIFO fed once by a writer thread, as a shell's process substitution is.
struct Fifo {
    std::string path;
    std::thread writer;
    std::atomic<bool> done{false};
    Fifo(std::string p, std::string bytes) : path(std::move(p))
    {
        mkfifo(path.c_str(), 0644);
        writer = std::thread([this, bytes = std::move(bytes)] {
            int fd = open(path.c_str(), O_WRONLY);
            if (fd >= 0) {
                if (write(fd, bytes.data(), bytes.size()) < 0)
                    perror("write");
                close(fd);
            }
            done = true;
        });
    }
    ~Fifo()
    {
        if (!done) { // never opened by the engine: let the writer go
            int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
            while (!done)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (fd >= 0)
                close(fd);
        }
        writer.join();
    }
};
inline std::unique_ptr<Fifo> g_fifo; // the row's FIFO, released after the comparison

// A descriptor the row keeps open during the comparison (a removed file
// reached through /dev/fd/N, a terminal's master side), closed after it.
struct Held {
    int fd;
    explicit Held(int f) : fd(f) {}
    ~Held() { close(fd); }
};
inline std::unique_ptr<Held> g_held;

// The name of a file that is open (inheritably, for qlview) and then removed:
// only this process, through the name, still reaches its content.
inline std::string removed_file_name(const TempDir &d, const char *name, std::string_view bytes,
                                     const char *prefix)
{
    write_file(d / name, bytes);
    int fd = open((d / name).c_str(), O_RDONLY);
    std::filesystem::remove(d / name);
    g_held = std::make_unique<Held>(fd);
    return prefix + std::to_string(fd);
}

// The name of a terminal nobody types into.
inline std::string terminal_name()
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return "/dev/tty";
    g_held = std::make_unique<Held>(master);
    return ptsname(master);
}

inline std::string many_lines(int n, int changed_at)
{
    std::string s;
    s.reserve(static_cast<size_t>(n) * 14);
    char buf[40];
    for (int i = 0; i < n; i++) {
        int len = std::snprintf(buf, sizeof buf, i == changed_at ? "LINE %d changed\n" : "line %d\n", i);
        s.append(buf, static_cast<size_t>(len));
    }
    return s;
}

inline void expect_one_change(diff_file_t *f, const char *right_text)
{
    ASSERT_GE(f->n_diffs, 1);
    ASSERT_EQ(f->diffs[0].type, DIFF_CHANGED);
    ASSERT_EQ(f->diffs[0].n_changes, 1) << "the note line is not content";
    EXPECT_STREQ(f->diffs[0].changes[0], right_text);
}

inline Row name_row(const char *row_name, const char *file_name)
{
    return {row_name,
            [file_name](const TempDir &d) {
                return pair(d, file_name, "a\nb\n", std::string(file_name) + ".right", "a\nc\n");
            },
            DIFF_OUTCOME_OK, 2, all(1), nullptr,
            [file_name](diff_file_t *f) {
                EXPECT_EQ(f->f1_path, file_name) << "the path is kept whole";
                EXPECT_FALSE(std::filesystem::exists("pwned")) << "a name ran a command";
            }};
}

inline const Row k_rows[] = {
    {"both_without_final_newline", [](const TempDir &d) { return pair(d, "l", "a\nb", "r", "a\nc"); },
     DIFF_OUTCOME_OK, 2, all(1), nullptr, [](diff_file_t *f) { expect_one_change(f, "> c"); }},
    {"left_without_final_newline", [](const TempDir &d) { return pair(d, "l", "a\nb", "r", "a\nb\n"); },
     DIFF_OUTCOME_OK, 2, {1, 1, 0, 0, 1}, nullptr,
     [](diff_file_t *f) {
         if (f->n_diffs)
             expect_one_change(f, "> b");
     }},
    {"right_without_final_newline", [](const TempDir &d) { return pair(d, "l", "a\nb\n", "r", "a\nb"); },
     DIFF_OUTCOME_OK, 2, {1, 1, 0, 0, 1}, nullptr,
     [](diff_file_t *f) {
         if (f->n_diffs)
             expect_one_change(f, "> b");
     }},
    {"crlf_against_lf", [](const TempDir &d) { return pair(d, "l", "a\r\nb\r\n", "r", "a\nb\n"); },
     DIFF_OUTCOME_OK, 2, {1, 1, 0, 0, 1}, nullptr,
     [](diff_file_t *f) { EXPECT_STREQ(f->bytes + f->newlines[0], "a\r") << "CR kept in the text"; }},
    {"lone_cr", [](const TempDir &d) { return pair(d, "l", "a\rb\nc\n", "r", "a\rB\nc\n"); },
     DIFF_OUTCOME_OK, 2, {1, 0, 1, 1, 1}, nullptr,
     [](diff_file_t *f) {
         if (f->n_diffs)
             expect_one_change(f, "> a\rB");
     }},
    {"utf8_wide_and_invalid_bytes",
     [](const TempDir &d) {
         std::string e300;
         for (int i = 0; i < 300; i++)
             e300 += "\xc3\xa9";
         return pair(d, "l", e300 + "\t\xe6\x97\xa5\xff\nsame\n", "r",
                     e300 + "\t\xe6\x9c\x88\xff\nsame\n");
     },
     DIFF_OUTCOME_OK, 2, all(1), nullptr,
     [](diff_file_t *f) {
         // Columns, not bytes: 300 letters, a tab, a wide character, a byte, the end.
         EXPECT_EQ(diff_get_length_for_orig_line(f, 0), 300 + 4 + 2 + 1 + 1);
     }},
    {"bidi_controls_in_content",
     [](const TempDir &d) {
         return pair(d, "l", "a\n\xe2\x80\xae" "evil\tTAB\n", "r",
                     "a\n\xe2\x81\xa6" "evil\xe2\x81\xa9\tTAB\n");
     },
     DIFF_OUTCOME_OK, 2, all(1), nullptr,
     [](diff_file_t *f) {
         // Each control is shown as its code, six columns; the last line
         // counts its newline and the buffer's closing zero.
         EXPECT_EQ(diff_get_length_for_orig_line(f, 1), 6 + 4 + 4 + 3 + 2);
     }},
    {"nul_bytes_in_text",
     [](const TempDir &d) {
         return pair(d, "l", std::string_view("a\0b\nc\n", 6), "r", std::string_view("a\0c\nc\n", 6));
     },
     DIFF_OUTCOME_BINARY, 0, all(0), "Binary files "},
    {"nul_bytes_same_text",
     [](const TempDir &d) {
         return pair(d, "l", std::string_view("a\0b\n", 4), "r", std::string_view("a\0b\n", 4));
     },
     DIFF_OUTCOME_BINARY_SAME, 0, all(0), nullptr},
    {"two_binary_files",
     [](const TempDir &d) {
         return pair(d, "l", std::string_view("\x7f" "ELF\0\1\2\n\xff\xfe", 10), "r",
                     std::string_view("\x7f" "ELF\0\3\4\n\xff\xfe", 10));
     },
     DIFF_OUTCOME_BINARY, ANY, all(0), "Binary files "},
    {"directory_on_left",
     [](const TempDir &d) {
         std::filesystem::create_directory(d / "dir");
         write_file(d / "r", "a\n");
         return Inputs{"dir", "r"};
     },
     DIFF_OUTCOME_FAILED, 0, all(0), "dir"},
    {"directory_on_right",
     [](const TempDir &d) {
         std::filesystem::create_directory(d / "dir");
         write_file(d / "l", "a\n");
         return Inputs{"l", "dir"};
     },
     DIFF_OUTCOME_FAILED, 0, all(0), "dir/l: No such file or directory"},
    {"two_directories",
     [](const TempDir &d) {
         std::filesystem::create_directory(d / "d1");
         std::filesystem::create_directory(d / "d2");
         write_file(d / "d1/f", "x\n");
         write_file(d / "d2/f", "y\n");
         return Inputs{"d1", "d2"};
     },
     DIFF_OUTCOME_FAILED, 0, all(0), "d1", nullptr, false, nullptr, nullptr, false, nullptr,
     "(1 changed, 0 added, 0 removed)"},
    {"fifo_on_left",
     [](const TempDir &d) {
         g_fifo = std::make_unique<Fifo>(d / "fifo", "a\nb\n");
         write_file(d / "r", "a\nc\n");
         return Inputs{d / "fifo", "r"};
     },
     DIFF_OUTCOME_OK, 2, all(1), nullptr,
     [](diff_file_t *f) {
         // Reload compares the same content again, under the same name.
         std::string l = f->f1_path, r = f->f2_path;
         diff_opts_t o = f->opts;
         diff_file(l.c_str(), r.c_str(), the_file, &o);
         EXPECT_EQ(f->f1_path, l);
         EXPECT_EQ(f->n_newlines, 2);
         EXPECT_EQ(f->n_diffs, 1);
         EXPECT_EQ(ql_check::record(f), "");
     }},
    {"fifo_on_right",
     [](const TempDir &d) {
         g_fifo = std::make_unique<Fifo>(d / "fifo", "a\nc\n");
         write_file(d / "l", "a\nb\n");
         return Inputs{"l", d / "fifo"};
     },
     DIFF_OUTCOME_OK, 2, all(1), nullptr},
    {"unreadable_left",
     [](const TempDir &d) {
         Inputs in = pair(d, "l", "a\nb\n", "r", "a\nc\n");
         chmod((d / "l").c_str(), 0);
         return in;
     },
     DIFF_OUTCOME_FAILED, 0, all(0), "Permission denied", nullptr, true},
    {"unreadable_right",
     [](const TempDir &d) {
         Inputs in = pair(d, "l", "a\nb\n", "r", "a\nc\n");
         chmod((d / "r").c_str(), 0);
         return in;
     },
     DIFF_OUTCOME_FAILED, 2, all(0), "Permission denied", nullptr, true},
    {"left_vanished",
     [](const TempDir &d) {
         Inputs in = pair(d, "l", "a\nb\n", "r", "a\nc\n");
         std::filesystem::remove(d / "l");
         return in;
     },
     DIFF_OUTCOME_OK, 0, all(1), nullptr,
     [](diff_file_t *f) { EXPECT_EQ(f->diffs[0].type, DIFF_ADDED); }},
    {"right_vanished",
     [](const TempDir &d) {
         Inputs in = pair(d, "l", "a\nb\n", "r", "a\nc\n");
         std::filesystem::remove(d / "r");
         return in;
     },
     DIFF_OUTCOME_OK, 2, all(1), nullptr,
     [](diff_file_t *f) { EXPECT_EQ(f->diffs[0].type, DIFF_REMOVED); }},
    {"single_line_of_50_MiB",
     [](const TempDir &d) { return pair(d, "l", MiB50, "r", MiB50 + "y"); },
     DIFF_OUTCOME_OK, 1, all(1), nullptr,
     [](diff_file_t *f) {
         ASSERT_EQ(f->diffs[0].n_changes, 1);
         EXPECT_EQ(std::strlen(f->diffs[0].changes[0]), MiB50.size() + 3) << "read whole";
         EXPECT_EQ(diff_get_longest_line_on_right(f), static_cast<int32_t>(MiB50.size() + 3));
     }},
    {"two_million_short_lines",
     [](const TempDir &d) {
         std::string l = many_lines(2000000, -1);
         return pair(d, "l", l, "r", many_lines(2000000, 1000000) + "one more\n");
     },
     DIFF_OUTCOME_OK, 2000000, all(2), nullptr,
     [](diff_file_t *f) { EXPECT_EQ(f->n_effective_lines, 2000003); }},
    name_row("name_with_spaces", " with  spaces "),
    name_row("name_with_quotes", "it's \"quoted\""),
    name_row("name_with_semicolon", "a;touch pwned"),
    name_row("name_with_command_substitution", "$(touch pwned)`touch pwned`"),
    name_row("name_with_leading_hyphen", "--help"),
    name_row("name_with_newline", "new\nline"),
    name_row("name_invalid_utf8", "\xff\xfe\xc3("),
    {"name_is_hyphen_and_missing",
     [](const TempDir &d) {
         write_file(d / "r", "a\nc\n");
         return Inputs{"./-", "r"};
     },
     DIFF_OUTCOME_OK, 0, all(1), nullptr},
    store_row("store_not_json", [](int) { return std::string("\0\xff{{{ not json", 15); }),
    store_row("store_cut_short",
              [](int o) { return "{\n    \"tab_width\": 4" + option_entry(o, "1") + ",\n    \"font_si"; }),
    store_row("store_values_of_wrong_kinds",
              [](int o) {
                  return "{\"tab_width\": \"four\", \"font_size\": [1], \"show_linenos\": {}, "
                         "\"color_add\": \"red\", \"recent_files\": {\"name\": 1}, \"last_left\": 12, "
                         "\"last_right\": []"
                       + option_entry(o, "\"yes\"") + "}";
              }),
    store_row("store_values_out_of_range",
              [](int o) {
                  return "{\"tab_width\": 0, \"font_size\": 100000, \"color_add\": -5, "
                         "\"color_background\": 4294967296, \"recent_files\": "
                       + junk_recent_files() + option_entry(o, "1e300") + "}";
              },
              [](const TempDir &d) {
                  std::string saved = read_file(d / "cfg/quillon/org.quillon.qlview.json");
                  EXPECT_NE(saved.find("\"tab_width\": 4\n"), std::string::npos) << saved;
                  EXPECT_NE(saved.find("\"font_size\": 10,"), std::string::npos) << saved;
              }),
    // Too large to read: nothing of it counts, the option in it neither, and
    // the next save replaces it.
    store_row("store_larger_than_the_limit",
              [](int o) {
                  return "{\"font_size\": 20" + option_entry(o, "1") + ", \"padding\": \"" +
                         std::string(3u << 20, 'p') + "\"}";
              },
              [](const TempDir &d) {
                  std::string saved = read_file(d / "cfg/quillon/org.quillon.qlview.json");
                  EXPECT_LT(saved.size(), 4096u);
                  EXPECT_NE(saved.find("\"font_size\": 10,"), std::string::npos) << saved;
              }),
    {"name_is_hyphen_and_a_file",
     [](const TempDir &d) {
         pair(d, "-", "a\nb\n", "r", "a\nc\n");
         return Inputs{"./-", "r"};
     },
     DIFF_OUTCOME_OK, 2, all(1), nullptr, [](diff_file_t *f) { expect_one_change(f, "> c"); }},
    {.name = "dev_fd_of_a_removed_file_on_left",
     .make = [](const TempDir &d) {
         write_file(d / "r", "a\nc\n");
         return Inputs{removed_file_name(d, "l", "a\nb\n", "/dev/fd/"), "r"};
     },
     .outcome = DIFF_OUTCOME_OK, .n_newlines = 2, .n_diffs = all(1), .message_has = nullptr,
     .more = [](diff_file_t *f) { expect_one_change(f, "> c"); }},
    {.name = "proc_self_fd_of_a_removed_file_on_right",
     .make = [](const TempDir &d) {
         write_file(d / "l", "a\nb\n");
         return Inputs{"l", removed_file_name(d, "r", "a\nc\n", "/proc/self/fd/")};
     },
     .outcome = DIFF_OUTCOME_OK, .n_newlines = 2, .n_diffs = all(1), .message_has = nullptr,
     .more = [](diff_file_t *f) { expect_one_change(f, "> c"); }},
    {.name = "dev_stdin_on_right",
     .make = [](const TempDir &d) {
         write_file(d / "l", "a\nb\n");
         int p[2];
         if (pipe(p) == 0) {
             if (write(p[1], "a\nc\n", 4) != 4)
                 perror("write");
             close(p[1]);
             dup2(p[0], 0); // the fixture puts its own standard input back
             close(p[0]);
         }
         return Inputs{"l", "/dev/stdin"};
     },
     .outcome = DIFF_OUTCOME_OK, .n_newlines = 2, .n_diffs = all(1), .message_has = nullptr,
     .more = [](diff_file_t *f) { expect_one_change(f, "> c"); }, .engine_only = true},
    {.name = "proc_file_of_size_0_on_left",
     .make = [](const TempDir &d) {
         write_file(d / "r", "no cpu here\n");
         return Inputs{"/proc/cpuinfo", "r"};
     },
     .outcome = DIFF_OUTCOME_OK, .n_newlines = ANY, .n_diffs = all(1), .message_has = nullptr,
     .more = [](diff_file_t *f) {
         EXPECT_GT(f->n_newlines, 1) << "read to its end, not by its size of 0";
         EXPECT_EQ(f->diffs[0].f1_n_lines, f->n_newlines);
     }},
    {.name = "sys_file_on_right",
     .make = [](const TempDir &d) {
         write_file(d / "l", "x\n");
         return Inputs{"l", "/sys/devices/system/cpu/online"};
     },
     .outcome = DIFF_OUTCOME_OK, .n_newlines = 1, .n_diffs = all(1), .message_has = nullptr},
    {.name = "terminal_on_left",
     .make = [](const TempDir &d) {
         write_file(d / "r", "a\n");
         return Inputs{terminal_name(), "r"};
     },
     .outcome = DIFF_OUTCOME_FAILED, .n_newlines = 0, .n_diffs = all(0), .message_has = "is a terminal"},
    {.name = "terminal_on_right",
     .make = [](const TempDir &d) {
         write_file(d / "l", "a\n");
         return Inputs{"l", terminal_name()};
     },
     .outcome = DIFF_OUTCOME_FAILED, .n_newlines = 0, .n_diffs = all(0), .message_has = "is a terminal"},
    {.name = "fifo_with_the_temporary_folder_missing",
     .make = [](const TempDir &d) {
         g_fifo = std::make_unique<Fifo>(d / "fifo", "a\nb\n");
         write_file(d / "r", "a\nc\n");
         return Inputs{d / "fifo", "r"};
     },
     .outcome = DIFF_OUTCOME_FAILED, .n_newlines = 0, .n_diffs = all(0),
     .message_has = "cannot make a private copy of", .tmpdir = "no-such-folder"},
    {.name = "left_of_2_GiB_against_text",
     .make = [](const TempDir &d) {
         write_file(d / "r", "a\n");
         int fd = open((d / "big").c_str(), O_CREAT | O_WRONLY, 0600);
         if (fd >= 0 && ftruncate(fd, 2147483648LL) != 0) // sparse: no disk used
             perror("ftruncate");
         close(fd);
         return Inputs{"big", "r"};
     },
     // Its zero bytes make it binary: the verdict needs none of its text.
     .outcome = DIFF_OUTCOME_BINARY, .n_newlines = 0, .n_diffs = all(0), .message_has = "Binary files big and r"},
};

// The indexes of the rows one table runs.
inline std::vector<size_t> rows_where(bool (*keep)(const Row &))
{
    std::vector<size_t> v;
    for (size_t i = 0; i < std::size(k_rows); i++)
        if (keep(k_rows[i]))
            v.push_back(i);
    return v;
}

} // namespace ql_robust
