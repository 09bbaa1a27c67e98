// Changes within lines: for a pair of lines of a changed block (row i of the
// left side against row i of the right side), the spans of characters that
// differ, and the end-of-line differences that cannot be seen (a carriage
// return, a missing final newline). A character-level comparison, bounded so
// that a paint stays cheap, with a cache that keeps the result of every row
// drawn until the comparison on display changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

// Lines longer than this many characters are not compared within: their row
// keeps the plain colour of changed rows.
constexpr int32_t INTRALINE_MAX_CHARS = 10000;

// Bytes [begin, end) of a line.
struct intraline_span_t {
    int32_t begin;
    int32_t end;
};

// Marks of a pair whose visible texts are the same.
enum {
    INTRALINE_LEFT_CR = 1,           // the left line ends in a carriage return the right lacks
    INTRALINE_RIGHT_CR = 2,          // the right line ends in one the left lacks
    INTRALINE_LEFT_NO_NEWLINE = 4,   // the left line is the file's last and has no newline
    INTRALINE_RIGHT_NO_NEWLINE = 8,  // likewise for the right
};

struct intraline_row_t {
    std::vector<intraline_span_t> left;  // differing spans of the left line
    std::vector<intraline_span_t> right; // and of the right line
    int32_t marks = 0;                   // INTRALINE_* of a pair that looks the same
    bool too_long = false;               // a line is past INTRALINE_MAX_CHARS: no spans
    bool spans_done = false;             // left and right have been computed
};

// Length of the character at p: of its valid UTF-8 sequence, with *cp its
// code point; 0 when the bytes there are not one (the byte then counts as a
// character of its own). Stops at a zero byte.
int intraline_char_len(const unsigned char *p, uint32_t *cp);

// The differing spans of two lines (zero-terminated). Characters are UTF-8
// sequences; a byte that is not valid UTF-8 counts as one character. Common
// runs shorter than three characters between two changes are taken into the
// change, so the spans read as words rather than scattered letters. Returns
// false, with no spans, when a line is longer than max_chars characters.
bool intraline_spans(const char *left, const char *right, std::vector<intraline_span_t> *lspans,
                     std::vector<intraline_span_t> *rspans,
                     int32_t max_chars = INTRALINE_MAX_CHARS);

// The end-of-line marks of a pair: a trailing carriage return on one side
// only, and a missing final newline on one side only, when apart from them
// the two lines are the same. left_no_newline / right_no_newline tell whether
// each line is its file's last line without a newline.
int32_t intraline_marks(const char *left, const char *right, bool left_no_newline,
                        bool right_no_newline);

// The rows of changed blocks already compared, for the comparison on display.
// A row is found by its block (the difference's index) and its place in it.
struct intraline_cache_t {
    uint64_t token = 0; // the comparison the rows belong to
    std::unordered_map<uint64_t, intraline_row_t> rows;
};

// Rows kept at most; past it the cache starts again (a paint needs far fewer).
constexpr size_t INTRALINE_CACHE_ROWS = 20000;

// Empties the cache when token differs from the one its rows were made for.
void intraline_cache_use(intraline_cache_t *c, uint64_t token);

// Row i of block `block`, computed on first use: its marks always, its spans
// when want_spans (once asked for, kept).
const intraline_row_t &intraline_cache_row(intraline_cache_t *c, int32_t block, int32_t i,
                                           const char *left, const char *right,
                                           bool left_no_newline, bool right_no_newline,
                                           bool want_spans);
