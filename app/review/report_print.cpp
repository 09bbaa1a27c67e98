/*
 * Paints a comparison on a paged device as two halves side by side, under a summary on the first
 * page and column heads on every page. Rows come one at a time from ql_report_rows, wrap() cuts
 * each side into printed lines, and the side with more lines sets the height of the row. The
 * drawing steps share y, the top of the next free line in device units, which each step moves down
 * by the height it used. The answer is false when painting can't begin, a new page fails or the
 * progress callback asks to stop.
 */
#include "report_print.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>

#include "ql_escape.h"
#include "ql_text.h"

namespace {

// Takes the colour as 0xRRGGBB and ignores higher bits: 0xFF8000 gives red 255, green 128, blue 0.
QColor colour_of(uint32_t packed)
{
    return QColor((packed >> 16) & 0xFF, (packed >> 8) & 0xFF, packed & 0xFF);
}

// A piece of shown text on one printed line.
struct Run {
    QString text;
    bool marked;
};
using Line = std::vector<Run>;

// The row's pieces cut into printed lines of at most `cols` columns.
std::vector<Line> wrap(const std::vector<ql_report_piece_t> &pieces, int cols)
{
    // Starting with one empty line means that a side without text still takes a line, so a row is
    // never zero lines high.
    std::vector<Line> lines(1);
    // The column count runs on across pieces. With cols 8 and one-column characters, "abcdef" then
    // "ghij" puts "gh" on the first line and "ij" on the second.
    int used = 0;
    for (const ql_report_piece_t &p : pieces) {
        QString run;
        const auto flush_run = [&] {
            if (!run.isEmpty())
                lines.back().push_back({run, p.marked});
            run.clear();
        };
        size_t i = 0;
        while (i < p.text.size()) {
            char32_t cp = 0;
            int32_t n = ql_utf8_decode(p.text.data() + i, p.text.size() - i, &cp);
            // Bytes that don't decode are shown as the replacement character, one byte at a time,
            // which also keeps the loop moving forward.
            if (n <= 0) {
                n = 1;
                cp = 0xFFFD;
            }
            const int w = std::max(0, int(text_char_columns(cp)));
            // A character of zero width never starts a line, so a combining mark stays with its
            // base. The test on used lets a character wider than cols stand on an empty line
            // instead of leaving blank lines before it.
            if (used + w > cols && used > 0) {
                flush_run();
                lines.emplace_back();
                used = 0;
            }
            run += QString::fromUcs4(&cp, 1);
            used += w;
            i += size_t(n);
        }
        flush_run();
    }
    return lines;
}

} // namespace

bool ql_report_print(QPagedPaintDevice *device, diff_file_t *f, const ql_report_info_t &info,
                     const ql_report_progress_t &progress)
{
    QPainter p;
    if (!p.begin(device))
        return false;
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(7.5);
    QFont plain = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    plain.setPointSizeF(9);
    QFont bold = plain;
    bold.setBold(true);

    const QRectF page(QPointF(0, 0), QSizeF(device->width(), device->height()));
    // Measured against the device, so the sizes are in its own units and match the page rectangle.
    const QFontMetricsF fm(mono, device);
    const double lh = fm.height();
    const double cw = std::max(1.0, fm.horizontalAdvance(QLatin1Char('0')));
    const double num_w = cw * 7;
    const double half = page.width() / 2;
    // Each half is a seven-column number gutter, the text, and one spare column. A page 200 digits
    // wide has halves of 100, which leaves 92 columns of text.
    const double text_w = half - num_w - cw;
    const int cols = std::max(8, int(text_w / cw));

    const QColor back = colour_of(uint32_t(info.color_background));
    const QColor gutter = back.lighter(115);
    const QColor span = colour_of(info.color_span);
    const auto row_colour = [&](int32_t type) {
        switch (type) {
        case DIFF_ADDED: return colour_of(uint32_t(info.color_add));
        case DIFF_REMOVED: return colour_of(uint32_t(info.color_del));
        case DIFF_CHANGED: return colour_of(uint32_t(info.color_change));
        default: return back;
        }
    };

    double y = 0;
    // The summary at the top of the first page.
    {
        p.setFont(bold);
        const QString title = QStringLiteral("Quillon: %1 <-> %2")
                                  .arg(QString::fromUtf8(ql_escaped_text(info.left_name)),
                                       QString::fromUtf8(ql_escaped_text(info.right_name)));
        // The title is measured first, because a wrapped one can take several lines and y has to
        // move past them all.
        const QRectF tbox = p.boundingRect(QRectF(0, y, page.width(), page.height()), Qt::TextWrapAnywhere, title);
        p.drawText(tbox, Qt::TextWrapAnywhere, title);
        y += tbox.height();
        p.setFont(plain);
        for (const std::string &line : ql_report_summary(f, info)) {
            const QString s = QString::fromUtf8(line);
            const QRectF box = p.boundingRect(QRectF(0, y, page.width(), page.height()), Qt::TextWrapAnywhere, s);
            p.drawText(box, Qt::TextWrapAnywhere, s);
            y += box.height();
        }
        y += lh;
    }
    // Draws the two names at y and moves y below them. It leaves the mono font set, which the row
    // drawing relies on, so it has to run after the summary and after each new page.
    const auto column_heads = [&] {
        p.setFont(bold);
        const QFontMetricsF bm(bold, device);
        p.fillRect(QRectF(0, y, page.width(), bm.height()), QColor(0xee, 0xee, 0xee));
        p.setPen(Qt::black);
        p.drawText(QRectF(0, y, half, bm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromUtf8(ql_escaped_text(info.left_name)));
        p.drawText(QRectF(half, y, half, bm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromUtf8(ql_escaped_text(info.right_name)));
        y += bm.height();
        p.setFont(mono);
    };
    column_heads();

    ql_report_rows rows(f, info.tab_width, info.within_lines);
    ql_report_row_t row;
    int64_t n = 0;
    const double ascent = fm.ascent();
    while (rows.next(&row)) {
        const std::vector<Line> left = wrap(row.left, cols);
        const std::vector<Line> right = wrap(row.right, cols);
        const size_t height = std::max(left.size(), right.size());
        for (size_t k = 0; k < height; k++) {
            // Checked for each printed line, not each row, so a long wrapped row can continue on
            // the next page.
            if (y + lh > page.height()) {
                if (!device->newPage())
                    return false;
                y = 0;
                column_heads();
            }
            // The order of painting matters: the row's colour covers the full width, the gutters
            // go over it, and numbers and text come last.
            p.fillRect(QRectF(0, y, page.width(), lh), row_colour(row.type));
            p.fillRect(QRectF(0, y, num_w, lh), gutter);
            p.fillRect(QRectF(half, y, num_w, lh), gutter);
            p.setPen(QColor(0x55, 0x55, 0x55));
            // Only the first printed line of a row carries its number, and a number of zero or
            // less is left out.
            if (k == 0 && row.left_no > 0)
                p.drawText(QRectF(0, y, num_w - cw, lh), Qt::AlignRight | Qt::AlignVCenter,
                           QString::number(row.left_no));
            if (k == 0 && row.right_no > 0)
                p.drawText(QRectF(half, y, num_w - cw, lh), Qt::AlignRight | Qt::AlignVCenter,
                           QString::number(row.right_no));
            p.fillRect(QRectF(half - 1, y, 1.5, lh), QColor(0x66, 0x66, 0x66));
            const auto draw_line = [&](const std::vector<Line> &side, double x) {
                // The side with fewer lines stays blank here, but its background is already
                // filled.
                if (k >= side.size())
                    return;
                for (const Run &r : side[k]) {
                    // The run's measured width sets both its marked background and the start of
                    // the next run, so the two meet even where glyphs are not exactly one column
                    // wide.
                    const double w = fm.horizontalAdvance(r.text);
                    if (r.marked)
                        p.fillRect(QRectF(x, y, w, lh), span);
                    p.setPen(Qt::black);
                    // Drawing at a point places the baseline there, so the ascent is added to the
                    // top of the line.
                    p.drawText(QPointF(x, y + ascent), r.text);
                    x += w;
                }
            };
            draw_line(left, num_w);
            draw_line(right, half + num_w);
            y += lh;
        }
        // Asked once every 4096 rows; a shorter report never calls it.
        if ((++n & 0xFFF) == 0 && progress && !progress(rows.done(), rows.total())) {
            p.end();
            return false;
        }
    }
    p.end();
    return true;
}
