// Start-up: the command line, the banner, the preferences, then the event loop.
#pragma once

// Writes the two usage lines to standard error and exits with status 1.
// (--help writes a longer text to standard output and exits with 0.)
[[noreturn]] void usage();

// Hands out what the command line gave (texts live for the whole run).
// Returns 1 when two files were given, else 0 (all four set to null).
int get_cmd_files(const char **left_path, const char **right_path, const char **left_label,
                  const char **right_label);

// The left file named by "--left FILE" with no other file (as the desktop's
// "open with" passes one file), resolved; null otherwise.
const char *get_left_file();

// The picture-mode file named by --snapshot=FILE, or null when none was given.
const char *get_snapshot_path();

// The program's own options, which stand before the command line proper
// (-u, -L, the files): --snapshot=FILE, and --left, which ends them. The value after --left is a file whatever it reads like,
// as is every argument after it.
struct ql_command_line_t {
    int first = 0;           // index in argv of the first argument of the command line proper
    bool files_only = false; // --left given: every argument from first on is a file
    const char *snapshot = nullptr; // the last --snapshot= value, or null
    bool bad_snapshot = false;      // a --snapshot= that names no file
};
ql_command_line_t ql_startup_command_line(int argc, char **argv);

// The whole start-up; event_loop stands in for the application's event loop and
// gets the unchanged argument vector. Returns the exit status.
int ql_startup_main(int argc, char **argv, int (*event_loop)(int argc, char **argv));
