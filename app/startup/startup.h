// Start-up: the command line, the banner, the preferences, then the event loop.
#pragma once

// Writes the two usage lines to standard error and exits with status 1.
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

// The index in argv of the first argument of the command line proper (-u,
// -L, the files); the ones before it are the program's own options
// (--snapshot=FILE, and --left once).
int ql_startup_first_argument(int argc, char **argv);

// The whole start-up; event_loop stands in for the application's event loop and
// gets the unchanged argument vector. Returns the exit status.
int ql_startup_main(int argc, char **argv, int (*event_loop)(int argc, char **argv));
