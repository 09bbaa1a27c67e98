// Export Report: the comparison on display as one self-contained HTML file,
// side by side as the window shows it (both files' lines with their
// numbers, the colours of removed, added and changed rows, the spans that
// differ within paired changed lines) under a summary of what was compared.
// No script, no style sheet or font from elsewhere: it reads the same in
// any browser, off line. The rows are written as they are walked, so a
// comparison of millions of lines never has its report held in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "diff.h"
#include "diff_rows.h"
#include "intraline.h"

struct ql_report_info_t {
    std::string left_name;  // as the window's title names each side
    std::string right_name;
    std::string date;       // when the report was made, as it should read
    int32_t tab_width = 4;
    int32_t color_add = 0, color_del = 0, color_change = 0, color_background = 0;
    uint32_t color_span = 0; // the shade of the spans that differ within lines
    bool within_lines = true;
};

// What the summary counts.
struct ql_report_counts_t {
    int32_t differences = 0, changed = 0, added = 0, removed = 0;
    int64_t left_lines = 0, right_lines = 0;
};
ql_report_counts_t ql_report_count(const diff_file_t *f);

// Where the report goes, piece by piece; false stops the writing (a write
// that failed).
using ql_report_sink_t = std::function<bool(std::string_view)>;
// Told the rows written and the rows in all, now and then; false cancels.
using ql_report_progress_t = std::function<bool(int64_t done, int64_t total)>;

enum ql_report_result_t { QL_REPORT_DONE, QL_REPORT_CANCELLED, QL_REPORT_SINK_FAILED };

// Writes the report of f (a laid-out comparison) into sink.
ql_report_result_t ql_report_write(diff_file_t *f, const ql_report_info_t &info, const ql_report_sink_t &sink,
                                   const ql_report_progress_t &progress = {});

// One row as the report lays it out, for the HTML writer and the printer.
struct ql_report_piece_t {
    std::string text; // UTF-8, as shown (tabs expanded, controls as marks)
    bool marked;      // a span that differs within the pair
};
struct ql_report_row_t {
    int32_t type = DIFF_NONE;        // of its difference; DIFF_NONE unchanged
    int32_t left_no = 0, right_no = 0; // 1-based line numbers, 0 for none
    std::vector<ql_report_piece_t> left, right;
};
class ql_report_rows {
public:
    ql_report_rows(diff_file_t *f, int32_t tab_width, bool within_lines);
    // The next row; false past the last.
    bool next(ql_report_row_t *row);
    int64_t total() const { return total_; }
    int64_t done() const { return done_; }

private:
    diff_file_t *f_;
    diff_rows_t walk_;
    int32_t tab_;
    bool within_;
    intraline_cache_t cache_; // the spans, matched block by block as the panes match them
    int64_t total_ = 0, done_ = 0;
};

// The summary's lines: what each side is, when, the counts, the options.
std::vector<std::string> ql_report_summary(const diff_file_t *f, const ql_report_info_t &info);

// A line's bytes as the report shows them, HTML-escaped: tabs to spaces at
// the tab stops, bytes that are not UTF-8 as their Latin-1 characters,
// control characters as their visible pictures, directional controls as
// their written-out marks (never reordering the text), so the report shows
// what the window shows. Appends to out.
void ql_report_escape_line(std::string_view line, int32_t tab_width, std::string *out);
// The same as pieces, the bytes within spans marked.
void ql_report_shown_line(std::string_view line, int32_t tab_width, const std::vector<intraline_span_t> *spans,
                          std::vector<ql_report_piece_t> *out);
// Any text (a name, a message) HTML-escaped as ql_escaped_text shows it.
std::string ql_report_escape_name(std::string_view bytes);
