// Pieces of the diff engine shared between its source files: the reader of
// the diff program's output (from its pipes, or from a text in memory), the
// parser, the loading of the left file and the layout pass.
#pragma once

#include "diff.h"

#include <cstddef>
#include <string>
#include <string_view>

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
};

// Returns the next output line without its newline, read whole however long,
// or NULL at the end. The text stays valid until the next call.
const char *next_diff_line(diff_reader_t *p);
// Makes the next next_diff_line return the current line again.
void pushback_diff_line();

// Reads the whole output into f's differences (f's left lines must be
// loaded: commands are checked against them).
void load_diff(diff_file_t *f, diff_reader_t *p);
// Reads and drops what is left of the output and the standard error, so
// that the program can run to its end.
void diff_reader_drain(diff_reader_t *p);

// Indexes f->bytes (n_bytes - 1 bytes of text plus the zero byte): builds
// newlines and n_newlines, turning every newline into a terminator.
void diff_index_lines(diff_file_t *f);
// Builds the lookup index and lays out the rows.
void diff_layout(diff_file_t *f);

// Releases one difference's arrays / a live record as a whole, clearing it.
void diff_release_diff(diff_t *d);
void diff_release_record(diff_file_t *f);
