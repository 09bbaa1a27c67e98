// The diff engine: the one comparison on display, how it is built from the
// left file and the output of /usr/bin/diff, and the questions the view,
// the scrollers and the menus ask of it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#define QL_FILE_MAGIC 0x19690622u

// Difference types; the letter is the one of the diff program's change command.
enum {
    DIFF_NONE = 0,    // any other letter
    DIFF_ADDED = 1,   // a
    DIFF_REMOVED = 2, // d
    DIFF_CHANGED = 3, // c
};

// The switches of one comparison; 0 is off, any other value on.
struct diff_opts_t {
    int32_t ignore_case;          // --ignore-case
    int32_t ignore_all_space;     // --ignore-all-space
    int32_t ignore_space_changes; // --ignore-space-change
    int32_t ignore_blank_lines;   // --ignore-blank-lines
    int32_t ignore_line_endings = 0; // --strip-trailing-cr
    // The legacy encoding a file that is not UTF-8 is read in, as the
    // system names it ("ISO-8859-15"); empty: detected. Zero-terminated.
    char encoding[40] = {};
};

// What a side's text was before it became the UTF-8 that is compared.
enum {
    DIFF_ENC_UTF8 = 0,     // UTF-8 (ASCII included), as the file stands
    DIFF_ENC_UTF8_BOM = 1, // UTF-8 after a byte-order mark
    DIFF_ENC_UTF16LE = 2,  // these four after their byte-order mark
    DIFF_ENC_UTF16BE = 3,
    DIFF_ENC_UTF32LE = 4,
    DIFF_ENC_UTF32BE = 5,
    DIFF_ENC_LEGACY = 6,   // not UTF-8; the encoding named in charset
    DIFF_ENC_INVALID = 7,  // not UTF-8 nor any encoding tried: the bytes as they stand
    DIFF_ENC_UTF8_MIXED = 8, // UTF-8 with a few bytes that are not, each read in the
                             // encoding named in charset (Windows-1252 unless one is fixed)
};
enum {
    DIFF_EOL_LF = 0,    // lines end in LF alone (or no line ends at all)
    DIFF_EOL_CRLF = 1,  // every line end is CR LF
    DIFF_EOL_MIXED = 2, // some of each
};
struct diff_text_info_t {
    int32_t encoding = DIFF_ENC_UTF8;
    std::string charset;    // the legacy encoding's name
    int64_t n_invalid = 0;  // units of a UTF-16/32 text no character stands for
    int32_t eol = DIFF_EOL_LF;
    bool binary = false;    // a NUL byte near the start
    bool too_big = false;   // too large for a comparison once turned into UTF-8
    uint64_t raw_hash = 0;  // DIFF_ENC_UTF8_MIXED: a hash of the bytes as they stood, as
                            // two such texts that read the same may still differ in them
};

// One difference, as one change command of the diff program's output.
struct diff_t {
    int32_t f1_line_start; // first left line, 0-based; for an addition the left line after
                           // which the right lines come (-1: before the first line)
    int32_t f1_n_lines;    // left lines the command names (>= 1)
    int32_t f2_line_start; // first right line, 0-based
    int32_t f2_n_lines;    // right lines the command names
    int32_t type;          // DIFF_ADDED, DIFF_REMOVED, DIFF_CHANGED
    int32_t n_aligned;     // rows of aligned (below); here, where it takes no room of its own
    char **changes;        // owned: right-side lines as written, "> " prefix included
    int32_t n_changes;
    int32_t n_changes_alloc;
    int32_t *deletes;      // owned: left lines (0-based, ascending) shown on the left only
    int32_t n_deletes;
    int32_t n_deletes_alloc;
    int32_t effective_line_start; // first row of the difference (rows count from 1);
                                  // for an addition the first added row
    int32_t *aligned;      // a changed block laid out by similarity: per row its place in
                           // deletes and in changes (-1: that side empty), two each; borrowed
                           // from the record's aligned_rows. NULL: row i pairs line i with line i
};

// Changed blocks with more lines than this on a side keep their lines in
// order when similar lines are aligned.
constexpr int32_t DIFF_ALIGN_MAX_LINES = 300;

// How the diff program run ended; filled by diff_file.
enum {
    DIFF_OUTCOME_OK = 0,      // it ran and its output was read as differences
    DIFF_OUTCOME_BINARY = 1,  // it said the files differ without showing lines (binary files)
    DIFF_OUTCOME_FAILED = 2,  // it failed, was killed, or printed what is not a difference
    DIFF_OUTCOME_MISSING = 3, // /usr/bin/diff is not there or cannot be run
    DIFF_OUTCOME_CANCELLED = 4, // diff_cancel ended it; the record holds no comparison to show
    DIFF_OUTCOME_CHANGED = 5, // a file changed while it was compared; the record holds none of
                              // it (message says which file)
    DIFF_OUTCOME_BINARY_SAME = 6, // binary files found identical
};

struct diff_store_t;

// The comparison on display. Cleared (all zero) or live (magic == QL_FILE_MAGIC).
struct diff_file_t {
    uint32_t magic;            // QL_FILE_MAGIC while live, 0 when cleared
    char *bytes;               // owned: the left file's content plus one zero byte; every
                               // newline replaced by a zero byte so each line is a C string
    int32_t n_bytes;           // size of bytes (file size + 1); 0 when there is no buffer
    int32_t *newlines;         // owned line index, n_newlines + 1 entries: entry k is the
                               // offset where line k starts, the last one the offset just
                               // past the last line's terminator; none when there are no lines
    int32_t n_newlines;        // number of left lines, 0-based 0..n_newlines-1: the newline
                               // bytes, plus one for a last line without a newline (a file
                               // holding text and no newline at all has one line)
    int32_t n_effective_lines; // one more than the number of rows (rows are 1..n-1)
    diff_t *diffs;             // owned, in output order: ascending left line, each starting
                               // after the left lines of the one before (commands that do
                               // not fit the left file or the one before are dropped)
    int32_t n_diffs;
    int32_t n_diffs_alloc;     // capacity; one slot is always spare
    diff_opts_t opts;          // the options this comparison ran with
    std::string f1_path;       // the left path given to the comparison, whole
    std::string f2_path;       // the right path, whole
    int64_t longest_left;      // cached widest left line, in columns; 0 = not computed
    int64_t longest_right;     // cached widest right line, in columns; 0 = not computed

    int32_t outcome;           // DIFF_OUTCOME_*
    int32_t exit_status;       // the diff program's exit status; -1 when it did not exit
                               // normally (killed by a signal) or did not run
    std::string message;       // first line it printed that is not a difference (its error
                               // on standard error, or the unexpected output line); empty if none

    int32_t right_unterminated; // the diff program noted that the right file's last line has
                                // no newline: that line is the last right line it showed

    uint64_t layout_serial;    // a number of its own for every comparison laid out, so that
                               // what is kept for one comparison is not taken for the next

    int32_t in_order;          // set by the layout pass when the differences' first left lines
                               // ascend strictly (always so after a parse): lookups then search
                               // by halves instead of scanning; 0 for a record filled by hand

    // The right file's own text, kept only when an ignore option is on (rows
    // the diff program calls unchanged may then differ in their bytes); laid
    // out as bytes and newlines are. NULL / 0 otherwise.
    char *right_bytes;
    int32_t n_right_bytes;
    int32_t *right_newlines;
    int32_t n_right_lines;

    int32_t *aligned_rows;     // owned: the rows of every changed block laid out by
                               // similarity, which their aligned point into; NULL for none
    int32_t align_similar;     // the layout paired similar lines (the setting when laid out)
    // What each side was read as; filled by diff_file.
    diff_text_info_t left_text;
    diff_text_info_t right_text;
    // No difference was found but the two sides' encodings (or byte-order
    // marks) differ, no ignore option on.
    int32_t encoding_only;

    diff_store_t *store;       // owned: where the parser keeps the right-side texts and the
                               // changes and deletes arrays of the differences it read, a few
                               // large blocks in place of one allocation each; released with
                               // the record. NULL for a record filled by hand
};

extern diff_file_t g_file;
extern diff_file_t *the_file;

// Record (model)
diff_t *diff_new();
void diff_attach(diff_file_t *f, diff_t *d);
void line_attach(diff_t *d, const char *s);
void track_line_delete(diff_t *d, int32_t lineno);
void handle_diff_set_type(diff_t *d, char c);
const char *diff_type_to_string(int32_t type);
void diff_free_file();

// Running a comparison. diff_file releases a live record, then fills it:
// the left file loaded and indexed, the diff program run on the two paths,
// its output parsed, the rows laid out, and outcome, exit_status and message
// set. The options are copied first.
// Both sides come from one reading: the diff program reads the left file's
// bytes from the loader through a pipe (and, with an ignore option on, the
// right file's too), so a file rewritten meanwhile is compared as it was read.
// Inputs that can be read only once or only by this process (pipes, FIFOs,
// devices, /dev/fd/N, /dev/stdin, /proc and /sys files) are read once into a
// private copy without a name compared in their place; the record keeps the
// names given. A file that changes while it is read (its size or change time
// differs at the end from its start), or a name that leads elsewhere when it
// is opened than when it was looked at, gives DIFF_OUTCOME_CHANGED.
// A terminal, a folder, an unreadable file, a left file too large for the
// record's counts or a copy that cannot be made fails the comparison, with
// the cause in message. Runs on any one thread at a time.
void diff_file(const char *f1, const char *f2, diff_file_t *out_file, const diff_opts_t *opts);
bool diff_is_supported();

// Ends the comparison running now, from any thread: its diff program is
// killed, a copy being made stops, and diff_file returns with the outcome
// DIFF_OUTCOME_CANCELLED after closing the private copies that run made.
// A comparison that starts after this call runs normally.
void diff_cancel();
// For a handler of a signal that ends the process (SIGTERM, SIGINT, SIGHUP):
// kills the running diff program and removes a private copy being made
// where the system can't make one without a name.
// Async-signal-safe; the engine is not usable afterwards.
void diff_discard_at_signal();

// Lays the rows of the comparison out again, with similar lines of changed
// blocks side by side or not as the setting now says; a new layout_serial.
void diff_relayout(diff_file_t *f);

// Rows and queries. The lookup by left line takes constant time, the
// next and previous difference logarithmic time, on a laid-out record.
diff_t *diff_get_diff_for_line(diff_file_t *f, int32_t lineno);
diff_t *diff_get_next_diff_for_effective_line(diff_file_t *f, int32_t row);
diff_t *diff_get_prev_diff_for_effective_line(diff_file_t *f, int32_t row);
int32_t diff_get_length_for_orig_line(diff_file_t *f, int32_t lineno);
// The size in bytes of left line lineno, its terminator left out (a zero
// byte inside the line is a character of it); 0 for -1.
int32_t diff_left_line_bytes(const diff_file_t *f, int32_t lineno);
// In columns, 64 bits: a line of tabs can be wider than 32 bits count.
int64_t diff_get_longest_line_on_left(diff_file_t *f);
int64_t diff_get_longest_line_on_right(diff_file_t *f);
bool diff_file_loaded(diff_file_t *f);
// The right file's own line paired with left line lineno when lineno is in no
// difference, and its size in bytes in *n_bytes (may be NULL); NULL when the
// right file was not kept (no ignore option on) or lineno is in a difference.
// Logarithmic time on a laid-out record.
const char *diff_get_right_text_for_orig_line(const diff_file_t *f, int32_t lineno, int32_t *n_bytes);
// The right-side text of a stored line of a difference (an entry of
// changes): without its "> " when it begins with '>'.
const char *diff_stored_right_text(const char *stored);
// The size in bytes of that text: a zero byte inside a line is a character
// of it (entries of changes keep their size just before their bytes).
int32_t diff_stored_right_length(const char *stored);
// The size of the whole stored line, its mark included.
int32_t diff_stored_length(const char *stored);

// Right-side line numbers, from the layout and the differences' own right
// line numbers (the right file is not read). Lines count from 0; -1 is a row
// without a right line (a removed row, the blank first row, the empty side
// of a changed block). Logarithmic time on a laid-out record.
int32_t diff_get_right_line_for_row(diff_file_t *f, int32_t row);
// The right line an unchanged row of left line lineno shows; -1 for -1 and
// for a line inside a removal or a change.
int32_t diff_get_right_line_for_left_line(diff_file_t *f, int32_t lineno);
// How many lines the right file has, as the layout tells it.
int32_t diff_get_right_line_count(const diff_file_t *f);
// Whether left line lineno is the left file's last line, without a newline.
bool diff_left_line_unterminated(const diff_file_t *f, int32_t lineno);
// Whether stored right line k of d is the right file's last line, without a
// newline.
bool diff_right_line_unterminated(const diff_file_t *f, const diff_t *d, int32_t k);

// Options
void diff_load_opts_from_prefs(diff_opts_t *opts);
const diff_opts_t *diff_get_opts(diff_file_t *f);
void diff_set_opts(diff_file_t *f, const diff_opts_t *opts);

// Builds the record from the left file's bytes and the diff program's output
// text, without running anything: the same load, parse and layout diff_file
// does. exit_status stays -1; the outcome comes from the text alone.
// For tests and fuzzing.
void diff_build_from_text(diff_file_t *f, std::string_view left_bytes,
                          std::string_view diff_output, const diff_opts_t *opts);

// The diff program every comparison runs, "/usr/bin/diff" unless a test
// points it at another file (to show a missing or failing program).
// NULL restores the default. diff_is_supported looks at the same path.
void diff_set_program(const char *path);
// Whether reading a named FIFO that nobody has open for writing waits for a
// writer (a window, where Cancel ends the wait; the default) or fails the
// comparison, told, when none comes within seconds (picture mode, where
// nobody could end the wait).
void diff_set_wait_for_writers(bool wait);
// For tests: a pair of at least min_bytes (both texts together) is cut into
// this many pieces compared at once, whatever the processors (while the
// setting to split big pairs is on). pieces 0 and min_bytes -1 restore the
// defaults.
void diff_set_split(int32_t pieces, int64_t min_bytes);
const char *diff_get_program();

// What the parser calls, after its message, on a change letter other than
// a, c or d: std::exit by default. A test or fuzz driver may put a function
// here that returns; the parser then drops that command and stops reading,
// keeping what it read before. NULL restores the default.
using diff_exit_fn = void (*)(int status);
void diff_set_exit(diff_exit_fn fn);

// For tests: a function called at fixed points of a run, so that a test can
// change a file at the very moment that matters: "open" just before an input
// looked at earlier is opened, "read" between the end of a side's reading and
// the check that it did not change meanwhile. side is 0 for the left input,
// 1 for the right; path the name it is reached by. NULL: none.
using diff_test_point_fn = void (*)(const char *point, int side, const char *path);
void diff_set_test_point(diff_test_point_fn fn);

// For tests: a function asked before each of the engine's large or many
// allocations whether it is to fail (true), as it does when the system has
// no more memory to give. NULL: none.
using diff_alloc_fault_fn = bool (*)(size_t size);
void diff_set_alloc_fault(diff_alloc_fault_fn fn);
