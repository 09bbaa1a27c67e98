/*
 * Turns a compared pair of files into rows of display text and writes them as one HTML page.
 * ql_report_rows walks the comparison and passes each side's bytes to ql_report_shown_line, which
 * cuts them into plain and marked pieces. Those pieces hold unescaped text; append_pieces escapes
 * them as HTML is made. ql_report_write sends styles and summary ahead of the table, gathering
 * output in a buffer that is handed to the sink at about 1 MiB. A failed sink or a cancel returns
 * at once, so what was already sent is an incomplete page.
 */
#include "report_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "intraline.h"
#include "row_marks.h"
#include "ql_escape.h"
#include "ql_text.h"

namespace {

// The last branch takes whatever is left without a range check, so cp must not exceed 0x10FFFF.
// For example 0x2409 takes the three-byte branch and gives E2 90 89.
void append_utf8(char32_t cp, std::string *out)
{
    if (cp < 0x80) {
        out->push_back(char(cp));
    } else if (cp < 0x800) {
        out->push_back(char(0xC0 | (cp >> 6)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(char(0xE0 | (cp >> 12)));
        out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(char(0xF0 | (cp >> 18)));
        out->push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    }
}

void append_html(std::string_view s, std::string *out)
{
    for (char c : s) {
        switch (c) {
        case '&': out->append("&amp;"); break;
        case '<': out->append("&lt;"); break;
        case '>': out->append("&gt;"); break;
        case '"': out->append("&quot;"); break;
        default: out->push_back(c);
        }
    }
}

std::string hex_colour(uint32_t packed)
{
    // The hash, six digits and the terminator fill the eight bytes exactly. The mask drops the top
    // byte, which would otherwise print as further digits and be cut off.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%06x", packed & 0xFFFFFFu);
    return buf;
}

// The gutter's shade: the background, lighter, as the window draws it.
uint32_t lighter(uint32_t packed)
{
    uint32_t out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const uint32_t v = (packed >> shift) & 0xFF;
        // Each channel moves a third of the way to 255, rounded down: 0xC0 is 192 + 63 / 3 = 213,
        // or 0xD5, and 0xFF stays as it is.
        out |= std::min<uint32_t>(255, v + (255 - v) / 3) << shift;
    }
    return out;
}

void append_pieces(const std::vector<ql_report_piece_t> &pieces, std::string *out)
{
    for (const ql_report_piece_t &p : pieces) {
        if (p.marked)
            out->append("<span class=m>");
        append_html(p.text, out);
        if (p.marked)
            out->append("</span>");
    }
}

const char *row_class(int32_t type)
{
    switch (type) {
    case DIFF_ADDED: return "a";
    case DIFF_REMOVED: return "d";
    case DIFF_CHANGED: return "c";
    default: return "u";
    }
}

} // namespace

void ql_report_shown_line(std::string_view line, int32_t tab_width, const std::vector<intraline_span_t> *spans,
                          std::vector<ql_report_piece_t> *out)
{
    out->clear();
    // The tab stop below divides by this, so a width of zero or less counts as 1.
    const int32_t tab = std::max(tab_width, 1);
    int64_t col = 0;
    size_t next_span = 0;
    bool marked = false;
    // Opens a new piece when the marking changes and otherwise extends the last one, so marked
    // must be set for the current character before the call. An empty line yields no pieces.
    const auto piece = [&]() -> std::string & {
        if (out->empty() || out->back().marked != marked)
            out->push_back({std::string(), marked});
        return out->back().text;
    };
    size_t i = 0;
    while (i < line.size()) {
        // Spans are byte ranges of the line, in order.
        if (spans) {
            // Span ends are exclusive: a span of 2 to 5 marks bytes 2, 3 and 4 and is passed over
            // at 5. next_span moves forward alone, which is why the spans must be sorted. A
            // character is judged by its first byte, so a span beginning inside one takes effect
            // from the next.
            while (next_span < spans->size() && size_t((*spans)[next_span].end) <= i)
                next_span++;
            marked = next_span < spans->size() && size_t((*spans)[next_span].begin) <= i;
        }
        char32_t cp = 0;
        int32_t n = ql_utf8_decode(line.data() + i, line.size() - i, &cp);
        if (n <= 0) {
            // A byte that is not UTF-8 shows as its Latin-1 character.
            cp = static_cast<unsigned char>(line[i]);
            n = 1;
        }
        std::string &s = piece();
        if (cp == '\t') {
            // With tabs of 4, column 5 goes to (5 / 4 + 1) * 4 = 8, three spaces; a tab already at
            // a stop, say column 4, takes the full four.
            const int64_t to = (col / tab + 1) * tab;
            s.append(size_t(to - col), ' ');
            col = to;
        } else if (cp < 0x20 || cp == 0x7F) {
            // Code 0x1B becomes 0x241B. DEL needs its own value because adding 0x7F would land far
            // from its picture at 0x2421.
            append_utf8(cp == 0x7F ? 0x2421 : 0x2400 + cp, &s);
            col += 1;
        } else if (text_is_bidi_control(cp)) {
            char mark[TEXT_BIDI_MARK_COLUMNS + 1];
            text_bidi_mark(cp, mark);
            s.append(mark);
            col += TEXT_BIDI_MARK_COLUMNS;
        } else if (cp == 0x2028 || cp == 0x2029) {
            // They would break the row in two.
            s.append(cp == 0x2028 ? "\\u2028" : "\\u2029");
            col += 6;
        } else {
            append_utf8(cp, &s);
            // Tab stops depend on the columns a character fills, not on the n bytes it was read
            // from.
            col += text_char_columns(cp);
        }
        i += size_t(n);
    }
}

void ql_report_escape_line(std::string_view line, int32_t tab_width, std::string *out)
{
    std::vector<ql_report_piece_t> pieces;
    ql_report_shown_line(line, tab_width, nullptr, &pieces);
    append_pieces(pieces, out);
}

std::string ql_report_escape_name(std::string_view bytes)
{
    std::string out;
    // HTML escaping comes last so that it also covers whatever ql_escaped_text puts into the name.
    append_html(ql_escaped_text(bytes), &out);
    return out;
}

ql_report_counts_t ql_report_count(const diff_file_t *f)
{
    ql_report_counts_t c;
    c.differences = f->n_diffs;
    for (int32_t i = 0; i < f->n_diffs; i++) {
        switch (f->diffs[i].type) {
        case DIFF_ADDED: c.added++; break;
        case DIFF_REMOVED: c.removed++; break;
        case DIFF_CHANGED: c.changed++; break;
        // A difference of another type still counts in c.differences, so the three counts can add
        // up to less than that total.
        default: break;
        }
    }
    c.left_lines = f->n_newlines;
    c.right_lines = diff_get_right_line_count(f);
    return c;
}

ql_report_rows::ql_report_rows(diff_file_t *f, int32_t tab_width, bool within_lines)
    : f_(f), tab_(tab_width), within_(within_lines)
{
    diff_rows_begin(&walk_, f);
    total_ = f->n_effective_lines > 1 ? f->n_effective_lines - 1 : 0;
}

bool ql_report_rows::next(ql_report_row_t *row)
{
    diff_row_t r;
    // The blank first row is the window's own; the report starts at line 1.
    do {
        if (!diff_rows_next(&walk_, &r))
            return false;
        done_++;
    } while (r.row == 1);
    row->type = r.type;
    // The walk's line indexes start at 0, so index 0 is shown as 1. That leaves 0 free to mean no
    // number, and the writer then leaves the cell empty.
    row->left_no = r.left && r.left_line >= 0 ? r.left_line + 1 : 0;
    row->right_no = r.right && r.right_line >= 0 ? r.right_line + 1 : 0;
    // A row of a changed block: what differs within it, as the panes find it.
    const intraline_row_t *within = nullptr;
    // The walk has already stepped past the row it returned, so the row's place in its block is
    // walk_.i - 1; the test for i > 0 keeps that from going negative.
    if (within_ && r.type == DIFF_CHANGED && walk_.cur && walk_.i > 0) {
        // An optional tells a side with no line in this row from a side whose line is empty.
        std::optional<std::string_view> left, right;
        if (r.left)
            left = std::string_view(r.left, size_t(r.left_length));
        if (r.right)
            right = std::string_view(r.right, size_t(r.right_length));
        const intraline_row_t &w = qd_within_row(&cache_, f_, walk_.cur, walk_.i - 1, left, right, true);
        // When the pair is too long, within stays null: the row keeps its changed colour but gets
        // no marked spans.
        if (!w.too_long)
            within = &w;
    }
    if (r.left)
        ql_report_shown_line({r.left, size_t(r.left_length)}, tab_, within ? &within->left : nullptr, &row->left);
    else
        row->left.clear();
    if (r.right)
        ql_report_shown_line({r.right, size_t(r.right_length)}, tab_, within ? &within->right : nullptr,
                             &row->right);
    else
        row->right.clear();
    return true;
}

std::vector<std::string> ql_report_summary(const diff_file_t *f, const ql_report_info_t &info)
{
    // The lines built here are plain text, not HTML; ql_report_write escapes each one as it writes
    // it.
    const ql_report_counts_t c = ql_report_count(f);
    std::vector<std::string> out;
    out.push_back("Left: " + ql_escaped_text(info.left_name));
    out.push_back("Right: " + ql_escaped_text(info.right_name));
    out.push_back("Made: " + info.date);
    const auto plural = [](int64_t n, const char *one, const char *many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    out.push_back(plural(c.differences, "difference", "differences") + ": " + std::to_string(c.changed) +
                  " changed, " + std::to_string(c.added) + " added, " + std::to_string(c.removed) +
                  " removed; " + plural(c.left_lines, "line", "lines") + " on the left, " +
                  plural(c.right_lines, "line", "lines") + " on the right");
    std::string opts;
    const auto add = [&opts](int32_t on, const char *name) {
        if (on) {
            if (!opts.empty())
                opts += ", ";
            opts += name;
        }
    };
    add(f->opts.ignore_case, "ignore case");
    add(f->opts.ignore_all_space, "ignore all white space");
    add(f->opts.ignore_space_changes, "ignore changes in white space");
    add(f->opts.ignore_blank_lines, "ignore blank lines");
    out.push_back("Options: " + (opts.empty() ? std::string("none") : opts) + "; tab width " +
                  std::to_string(info.tab_width));
    return out;
}

ql_report_result_t ql_report_write(diff_file_t *f, const ql_report_info_t &info, const ql_report_sink_t &sink,
                                   const ql_report_progress_t &progress)
{
    std::string out;
    out.reserve(1 << 20);
    // The buffer is emptied even when the sink fails, and the sink is not called for an empty one.
    const auto flush = [&]() {
        const bool ok = out.empty() || sink(out);
        out.clear();
        return ok;
    };

    // Both names are escaped here, so title is later joined in as it is; escaping it again would
    // show the entities as text.
    const std::string title = ql_report_escape_name(info.left_name) + " &lt;-&gt; " +
                              ql_report_escape_name(info.right_name);
    out += "<!DOCTYPE html>\n<html lang=en>\n<head>\n<meta charset=utf-8>\n";
    // Nothing may be fetched: no script, no outside resource at all.
    out += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n";
    out += "<title>Quillon: " + title + "</title>\n<style>\n";
    out += "body{margin:0;font-family:sans-serif;background:#fff;color:#000}\n";
    out += "header{padding:8px 12px;border-bottom:1px solid #666}\n";
    out += "header h1{font-size:15px;margin:0 0 4px 0}\nheader p{margin:2px 0;font-size:13px}\n";
    out += "table{border-collapse:collapse;width:100%;table-layout:fixed;font-family:monospace;font-size:12px;background:" +
           hex_colour(uint32_t(info.color_background)) + "}\n";
    out += "col.n{width:6ch}\n";
    // Tabs have become runs of spaces by now, and pre-wrap keeps a browser from collapsing them.
    out += "td,th{padding:0 6px;vertical-align:top;white-space:pre-wrap;overflow-wrap:anywhere}\n";
    out += "th{font-weight:normal;text-align:right;color:#555;background:" +
           hex_colour(lighter(uint32_t(info.color_background))) + "}\n";
    out += "td.l{border-right:2px solid #666}\n";
    out += "thead th{text-align:left;font-family:sans-serif;font-weight:bold;color:#000;background:#eee;border-bottom:1px solid #666}\n";
    // The letters match row_class. Its "u" has no rule here, so unchanged rows show the table's
    // background.
    out += "tr.a td{background:" + hex_colour(uint32_t(info.color_add)) + "}\n";
    out += "tr.d td{background:" + hex_colour(uint32_t(info.color_del)) + "}\n";
    out += "tr.c td{background:" + hex_colour(uint32_t(info.color_change)) + "}\n";
    out += "span.m{background:" + hex_colour(info.color_span) + "}\n";
    out += "</style>\n</head>\n<body>\n<header>\n<h1>Quillon: " + title + "</h1>\n";
    for (const std::string &line : ql_report_summary(f, info)) {
        out += "<p>";
        append_html(line, &out);
        out += "</p>\n";
    }
    out += "</header>\n<table>\n<colgroup><col class=n><col><col class=n><col></colgroup>\n";
    out += "<thead><tr><th colspan=2>" + ql_report_escape_name(info.left_name) + "</th><th colspan=2>" +
           ql_report_escape_name(info.right_name) + "</th></tr></thead>\n<tbody>\n";

    ql_report_rows rows(f, info.tab_width, info.within_lines);
    ql_report_row_t row;
    char num[24];
    int64_t n = 0;
    while (rows.next(&row)) {
        out += "<tr class=";
        out += row_class(row.type);
        out += "><th>";
        if (row.left_no > 0)
            out.append(num, size_t(std::snprintf(num, sizeof num, "%d", row.left_no)));
        out += "</th><td class=l>";
        append_pieces(row.left, &out);
        out += "</td><th>";
        if (row.right_no > 0)
            out.append(num, size_t(std::snprintf(num, sizeof num, "%d", row.right_no)));
        out += "</th><td>";
        append_pieces(row.right, &out);
        out += "</td></tr>\n";
        // Tested after a whole row, so a chunk can pass 1 MiB by the length of a row but does not
        // split one.
        if (out.size() >= (1 << 20) && !flush())
            return QL_REPORT_SINK_FAILED;
        // Progress is told once per 4096 rows, when the low twelve bits of n are zero.
        if ((++n & 0xFFF) == 0 && progress && !progress(rows.done(), rows.total()))
            return QL_REPORT_CANCELLED;
    }
    out += "</tbody>\n</table>\n</body>\n</html>\n";
    if (!flush())
        return QL_REPORT_SINK_FAILED;
    // Everything has reached the sink by now, so the answer is ignored and a late cancel still
    // returns QL_REPORT_DONE.
    if (progress)
        progress(rows.total(), rows.total());
    return QL_REPORT_DONE;
}
