// Pieces of the diff engine shared between its source files: the reader of
// the diff program's output (from its pipes, or from a text in memory), the
// parser, the loading of the left file and the layout pass.
#pragma once

#include "diff.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include <sys/types.h>

// A text (file content or the right file's) must fit the record's signed
// 32-bit counts together with its extra zero byte.
constexpr long long DIFF_MAX_BYTES = 2147483646LL;
// What a comparison that ran out of memory tells.
constexpr const char *DIFF_NO_MEMORY = "There is not enough memory to compare the files.";
// The most of one message of the diff program that a record keeps.
constexpr size_t DIFF_MESSAGE_MAX = 4096;

// Where the diff program's output comes from. Reading from pipes also
// reads the program's standard error (without waiting on one pipe while the
// other fills), passes it on to our own standard error and keeps its first
// line.
struct diff_reader_t {
    bool from_text = false;
    std::string_view text; // the output, when it comes from memory
    size_t text_pos = 0;

    int out_fd = -1; // the program's standard output; -1 once at its end
    int err_fd = -1; // its standard error; -1 once at its end
    int child_pid = -1; // the program, while it runs
    std::string buf; // bytes read from out_fd and not yet returned as lines
    size_t buf_pos = 0;
    size_t scan_pos = 0; // bytes of buf before this hold no newline past buf_pos

    std::string err_first_line; // first line of the program's standard error
    bool err_line_done = false;
    bool got_unexpected = false;  // an output line was not a difference
    std::string first_unexpected; // the first such line
    bool binary_verdict = false;  // the output was the binary files' verdict alone
    std::string err_pending;      // the program's standard error since its last newline

    // What the program was given for each file where that is a name of its
    // own ("-", "/dev/fd/3"), and the name the user gave for it.
    std::string program_names[2];
    std::string user_names[2];

    // Added to the left and right line numbers of every command read: the
    // output of a piece of a pair that starts at these lines (0-based).
    int32_t left_shift = 0;
    int32_t right_shift = 0;

    // With a tab width set, the right texts of the differences are measured
    // as they are read: the widest in columns, for the record's widths.
    int32_t tab_width = 0;
    int64_t widest_change = -1;

    diff_reader_t() = default;
    diff_reader_t(const diff_reader_t &) = delete;
    diff_reader_t &operator=(const diff_reader_t &) = delete;
    // A run that ends early (out of memory) leaves no program running and
    // no pipe open.
    ~diff_reader_t();
};

// Passes a piece of the program's standard error on to ours, line by line
// with the user's names for the files, and keeps its first line (cut to
// DIFF_MESSAGE_MAX bytes).
void diff_reader_take_err(diff_reader_t *p, const char *s, size_t n);
// Passes on what is left of the program's standard error once it has ended.
void diff_reader_end_err(diff_reader_t *p);
// Takes what is ready on one of the program's pipes: output into the
// reader's buffer, standard error passed on; at the pipe's end closes it
// and sets *fd to -1.
void diff_reader_take_ready(diff_reader_t *p, int *fd, bool is_out);
// The text with each of the program's own names for the files, where it
// stands as a name (between spaces, quotes or a colon), replaced by the
// user's name for that file.
std::string diff_reader_named(const diff_reader_t *p, std::string_view text);
// Whether an output line is the program's verdict on binary files ("Binary
// files X and Y differ"): a verdict, not a line that is out of place.
bool diff_is_binary_message(std::string_view s);
// Appends to *out at most what keeps it within DIFF_MESSAGE_MAX bytes, never
// ending inside a UTF-8 sequence; a cut text ends with "...".
void diff_keep_message(std::string *out, std::string_view s);

// Returns the next output line without its newline, read whole however long,
// or NULL at the end. The text stays valid until the next call.
const char *next_diff_line(diff_reader_t *p);
// Makes the next next_diff_line return the current line again.
void pushback_diff_line();

// Reads the whole output into f's differences, after those f holds (f's
// left lines must be loaded: commands are checked against them).
void load_diff(diff_file_t *f, diff_reader_t *p);
// Reads and drops what is left of the output and the standard error, so
// that the program can run to its end.
void diff_reader_drain(diff_reader_t *p);

// Indexes f->bytes (n_bytes - 1 bytes of text plus the zero byte): builds
// newlines and n_newlines, turning every newline into a terminator.
void diff_index_lines(diff_file_t *f);
// The widest of n_lines lines of an indexed text (bytes of n_bytes, index
// as diff_index_lines builds), passing over those marked in skip (when
// given), each counted in columns as diff_get_length_for_orig_line counts a
// left line.
int64_t diff_widest_line(const char *bytes, int32_t n_bytes, const int32_t *newlines, int32_t n_lines,
                         const std::vector<bool> *skip);
// The widths of a comparison's texts, measured while the diff program runs
// so that none of it waits for the program's end: the widest left lines,
// widest first, and the widest line of the right file's own text.
struct diff_wide_line_t {
    int64_t width;
    int32_t line;
};
constexpr size_t DIFF_WIDEST_KEPT = 64;
struct diff_widths_t {
    int32_t tab_width = 0;
    std::vector<diff_wide_line_t> left_top; // at most DIFF_WIDEST_KEPT
    int64_t right_own = -1;                 // -1: the record keeps no right text
    int64_t widest_change = -1;             // the differences' right texts; -1: not measured
    bool done = false;                      // measured to the end
};
// Measures f's texts (read only, so while the output is parsed) with the
// given tab width; gives up when *stop is set.
void diff_measure_texts(const diff_file_t *f, int32_t tab_width, const std::atomic<bool> *stop,
                        diff_widths_t *out);
// Sets f's widest left and right lines from what was measured, once its
// differences are read.
void diff_take_widths(diff_file_t *f, const diff_widths_t &w);
// The widest line of the right file's own text, when the record keeps it
// (0 otherwise): what the unchanged rows show on the right.
int64_t diff_widest_right_text(const diff_file_t *f);
// Builds the lookup index and lays out the rows.
void diff_layout(diff_file_t *f);
// Pairs the lines of each changed block by similarity when the setting is
// on (f->aligned_rows and each block's aligned), or leaves every block in
// order; what was paired before is released. Called by diff_layout.
void diff_align_blocks(diff_file_t *f);

// The store of a parsed comparison (diff_file_t::store): blocks from which
// the parser hands out the right-side texts and the changes and deletes
// arrays of its differences, all released together with the record.
struct diff_store_block_t {
    char *start;
    size_t size;
};
struct diff_store_t {
    diff_store_block_t *blocks; // owned, each block owned
    int32_t n_blocks;
    int32_t n_blocks_alloc;
    bool sorted;                // blocks in address order (for diff_store_owns)
    int32_t last;               // there, the block diff_store_owns found last
    char *next;                 // the free end of the current block
    size_t left;                // bytes free there
    size_t total;               // bytes of all blocks
};

// Asks the system to back a large block of memory not yet touched with large
// pages where it can: a comparison fills hundreds of megabytes once, and
// taking them in 4 KiB pages costs more time than filling them. Does
// nothing for small blocks.
void diff_hint_large(void *p, size_t size);

diff_store_t *diff_store_new();
// Room for size bytes aligned to align (a power of two), valid until the
// store is released.
void *diff_store_alloc(diff_store_t *s, size_t size, size_t align);
// A copy of the n bytes of text, zero-terminated.
char *diff_store_text(diff_store_t *s, const char *text, size_t n);
// True when p points into one of the store's blocks (false for no store).
bool diff_store_owns(diff_store_t *s, const void *p);
void diff_store_free(diff_store_t *s);

// Appends a difference to f's list as diff_attach does, growing the list in
// larger steps as it grows; diff_trim gives back the unused steps.
void diff_append(diff_file_t *f, const diff_t &d);
void diff_trim(diff_file_t *f);

// Releases one difference's arrays / a live record as a whole, clearing it.
void diff_release_diff(diff_t *d);
void diff_release_record(diff_file_t *f);
// Releases both sides' texts and indexes: a record of files not shown as
// text (binary files).
void diff_drop_texts(diff_file_t *f);

// How the diff program and the loader reach one of the user's paths.
struct diff_input_t {
    std::string path;    // the path itself
    bool exists = false; // false: nothing there (the diff program takes it as empty)
    bool is_dir = false;
    dev_t dev = 0;       // what the name led to when it was looked at, so that
    ino_t ino = 0;       // what is opened later can be checked to be the same
    int copy_fd = -1;    // the private copy of its content, when it has one: read
                         // in its place (the engine keeps it open, reading it with
                         // pread so that its offset never matters)
};
// Decides that for the name given, making a private copy where the name can
// be read only once or only by this process, and refusing a terminal.
// Nothing blocks on opening: a FIFO without a writer is waited for where a
// cancel ends the wait.
// Returns false with the cause in *problem when the input cannot be compared.
bool diff_input_resolve(const std::string &name, diff_input_t *in, std::string *problem);

// The frame of one comparison run, for cancelling and for cleaning up:
// begin clears an earlier cancel; end closes the copies that run made and
// that later runs won't reuse (all it made, when cancelled).
void diff_run_begin();
void diff_run_end();
bool diff_run_cancelled();
// A descriptor that becomes readable when the run is cancelled, to wait on
// beside others in poll.
int diff_run_wake_fd();
// The process group of the running diff program (-1: none), for cancel and
// the signal cleanup to kill.
void diff_run_set_child(pid_t group);
// Whether a diff program is being started and not yet named, so that the
// signal cleanup waits for its name instead of missing it.
void diff_run_spawning(bool on);

// Where a difference's left and right lines start and where they go on
// after it (0-based): an addition comes after its left line, a removal
// after its right line. Between two differences, unchanged lines pair up
// one to one.
inline int64_t diff_left_start(const diff_t &d)
{
    return d.type == DIFF_ADDED ? int64_t{d.f1_line_start} + 1 : d.f1_line_start;
}

inline int64_t diff_left_end(const diff_t &d)
{
    return d.type == DIFF_ADDED ? int64_t{d.f1_line_start} + 1 : int64_t{d.f1_line_start} + d.f1_n_lines;
}

inline int64_t diff_right_start(const diff_t &d)
{
    return d.type == DIFF_REMOVED ? int64_t{d.f2_line_start} + 1 : d.f2_line_start;
}

inline int64_t diff_right_end(const diff_t &d)
{
    return d.type == DIFF_REMOVED ? int64_t{d.f2_line_start} + 1 : int64_t{d.f2_line_start} + d.f2_n_lines;
}

// The first difference whose left lines end after lineno (n_diffs when
// none): the one lineno lies in, or the next.
int32_t diff_first_ending_after(const diff_file_t *f, int32_t lineno);

// The right line paired with unchanged left line lineno, from the stretch of
// unchanged lines around it; -1 when lineno is in a removal or a change, or
// when the stretch's two sides differ in length (the diff program hid a
// difference in it, blank lines ignored), so that its lines can't be paired.
int64_t diff_paired_right_line(const diff_file_t *f, int32_t lineno);

// The engine's allocations of large or many blocks, through which a test
// can make them fail (diff_set_alloc_fault): as std::malloc, std::calloc and
// std::realloc.
void *diff_malloc(size_t size);
void *diff_calloc(size_t n, size_t size);
void *diff_realloc(void *p, size_t size);
// Throws std::bad_alloc: an allocation of the comparison failed, which ends
// the run as a failed comparison.
[[noreturn]] void diff_out_of_memory();

// Calls the test point function, if a test set one (diff_set_test_point).
void diff_test_point(const char *point, int side, const char *path);
