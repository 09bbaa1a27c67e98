// Changes within lines. A changed block's left text is matched against its
// right text as a whole (all its lines, in order), on words, single other
// characters and runs of white space, so that a line that moved down a row
// inside the block is still marked only where it changed; each line then gets
// the spans of what differs in it. A line that shares less than half with the
// line it matches best is wholly changed and gets no spans (no confetti).
// Past a work limit the rows of a block fall back to a character comparison
// of row i against row i. Also the end-of-line differences that cannot be
// seen (a carriage return, a missing final newline). Bounded so that a paint
// stays cheap, with a cache that keeps what was computed for the rows drawn
// until the comparison on display changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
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

// Length of the character at p, which has n bytes: of its valid UTF-8
// sequence, with *cp its code point; 0 when the bytes there are not one (the
// byte then counts as a character of its own). A zero byte is a character
// like any other (code point 0).
int intraline_char_len(const unsigned char *p, size_t n, uint32_t *cp);

// The differing spans of two lines, every byte of each a part of it (a zero
// byte too). Characters are UTF-8
// sequences; a byte that is not valid UTF-8 counts as one character. Common
// runs shorter than three characters between two changes are taken into the
// change, so the spans read as words rather than scattered letters. Returns
// false, with no spans, when a line is longer than max_chars characters.
bool intraline_spans(std::string_view left, std::string_view right, std::vector<intraline_span_t> *lspans,
                     std::vector<intraline_span_t> *rspans,
                     int32_t max_chars = INTRALINE_MAX_CHARS);

// The end-of-line marks of a pair: a trailing carriage return on one side
// only, and a missing final newline on one side only, when apart from them
// the two lines are the same. left_no_newline / right_no_newline tell whether
// each line is its file's last line without a newline.
int32_t intraline_marks(std::string_view left, std::string_view right, bool left_no_newline,
                        bool right_no_newline);

// One line of a changed block after the block was matched as a whole.
struct intraline_line_t {
    std::vector<intraline_span_t> spans; // what differs in it, words whole
    bool whole = false;    // shares too little with the other side: wholly changed, no spans
    bool too_long = false; // past INTRALINE_MAX_CHARS: not compared, no spans
};

// Work the matching of one run of a block's lines may do before the rows
// fall back to the comparison of row i against row i.
constexpr int64_t INTRALINE_BLOCK_WORK = 1000000;

// Matches the lines `left` against the lines `right` (all the bytes of each)
// as two texts, on tokens: words (runs of letters, digits and '_'; an
// ideograph or kana is a word of its own), single other characters and runs
// of white space, with the line breaks between lines as tokens of their own.
// Fills one entry per line on each side. A line whose matched part is less
// than half of the non-blank characters of the shorter of it and the line
// it shares most with (or that shares nothing) is marked whole. False, with
// nothing filled, when the work limit is passed.
bool intraline_block_spans(const std::vector<std::string_view> &left,
                           const std::vector<std::string_view> &right,
                           std::vector<intraline_line_t> *lout,
                           std::vector<intraline_line_t> *rout,
                           int64_t work_max = INTRALINE_BLOCK_WORK,
                           int32_t max_chars = INTRALINE_MAX_CHARS);

// A run of consecutive rows of one changed block, matched as a whole: the
// lines it shows on each side, from left_first and right_first (the lines'
// places in their side of the block).
struct intraline_segment_t {
    bool matched = false; // false: the work limit was passed; the rows fall back
    int32_t left_first = 0;
    int32_t right_first = 0;
    std::vector<intraline_line_t> left, right;
};

// The rows of changed blocks already compared, for the comparison on display.
// A row is found by its block (the difference's index) and its place in it;
// a segment by its block and its number.
struct intraline_cache_t {
    uint64_t token = 0; // the comparison the rows belong to
    std::unordered_map<uint64_t, intraline_row_t> rows;
    std::unordered_map<uint64_t, intraline_segment_t> segments;
};

// Segments kept at most; past it they start again.
constexpr size_t INTRALINE_CACHE_SEGMENTS = 512;

// Forgets every row and segment (the comparison stays the same).
void intraline_cache_clear(intraline_cache_t *c);

// Segment `seg` of block `block`, filled by `fill` on first use.
const intraline_segment_t &intraline_cache_segment(
    intraline_cache_t *c, int32_t block, int32_t seg,
    const std::function<void(intraline_segment_t *)> &fill);

// Rows kept at most; past it the cache starts again (a paint needs far fewer).
constexpr size_t INTRALINE_CACHE_ROWS = 20000;

// Empties the cache when token differs from the one its rows were made for.
void intraline_cache_use(intraline_cache_t *c, uint64_t token);

// Row i of block `block`, computed on first use: its marks always, its spans
// when want_spans (once asked for, kept), from the two lines alone.
const intraline_row_t &intraline_cache_row(intraline_cache_t *c, int32_t block, int32_t i,
                                           std::string_view left, std::string_view right,
                                           bool left_no_newline, bool right_no_newline,
                                           bool want_spans);
// The same with the spans filled by `spans` (the row's lines from their
// block's matching). Either text may be absent (a row with one side): it
// then has no marks.
const intraline_row_t &intraline_cache_row_with(intraline_cache_t *c, int32_t block, int32_t i,
                                                std::optional<std::string_view> left,
                                                std::optional<std::string_view> right,
                                                bool left_no_newline, bool right_no_newline,
                                                bool want_spans,
                                                const std::function<void(intraline_row_t *)> &spans);
