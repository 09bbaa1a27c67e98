/*
 * Carries values between the preference record and the panel's controls. awakeFromNib copies the
 * stored values into the controls; after that each slot reads its own control, hands the value to
 * a setter and, except for splitBigPairs, has diffWindow repaint. For the number fields and the
 * encoding the record is read back after the set, and that answer decides the message shown beside
 * the field. The control pointers have to be filled in before awakeFromNib runs.
 */
#include "MyPrefsController.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <climits>
#include <cstdlib>
#include <string>

#include "MyColorWell.h"
#include "diff.h"
#include "diff_encoding.h"
#include "qd_utils.h"
#include "ql_prefs.h"

int32_t ql_int_value(const QLineEdit *field)
{
    const QByteArray text = field->text().toUtf8();
    const long long v = std::strtoll(text.constData(), nullptr, 10);
    // strtoll stops at the first character that is no digit and saturates at the 64-bit ends;
    // these tests bring the result into 32 bits. "12px" gives 12, and "99999999999" gives
    // 2147483647 instead of a wrapped number.
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

int32_t ql_int_value(const QCheckBox *box)
{
    return box->isChecked() ? 1 : 0;
}

void ql_set_int_value(QLineEdit *field, int32_t v)
{
    field->setText(QString::number(v));
}

void ql_set_int_value(QCheckBox *box, int32_t v)
{
    // Any non-zero value ticks the box, so a stored 2 would be read back as 1.
    box->setChecked(v != 0);
}

void MyPrefsController::awakeFromNib()
{
    ql_set_int_value(showLineNos, ql_prefs_get_show_linenos());
    ql_set_int_value(tabWidth, ql_prefs_get_tab_width());
    ql_set_int_value(fontSize, ql_prefs_get_font_size());
    ql_set_int_value(ignoreCase, ql_prefs_get_ignore_case());
    ql_set_int_value(ignoreWhitespaceChanges, ql_prefs_get_ignore_whitespace_changes());
    ql_set_int_value(ignoreAllWhitespace, ql_prefs_get_ignore_all_whitespace());
    ql_set_int_value(ignoreBlankLines, ql_prefs_get_ignore_blank_lines());
    colorAdd->setColor(qd_utils_nscolor_from_int(ql_prefs_get_color_add()));
    colorDel->setColor(qd_utils_nscolor_from_int(ql_prefs_get_color_del()));
    colorChange->setColor(qd_utils_nscolor_from_int(ql_prefs_get_color_change()));
    colorBackground->setColor(qd_utils_nscolor_from_int(ql_prefs_get_color_background()));
    ql_set_int_value(highlightIntraline, ql_prefs_get_highlight_intraline());
    // A panel may leave out this control and the three tested below; the ones above are used
    // without a test and must exist.
    if (alignSimilarLines)
        ql_set_int_value(alignSimilarLines, ql_prefs_get_align_similar_lines());
    if (ignoreLineEndings)
        ql_set_int_value(ignoreLineEndings, ql_prefs_get_ignore_line_endings());
    if (splitBigPairs)
        ql_set_int_value(splitBigPairs, ql_prefs_get_split_big_pairs());
    if (encoding)
        encoding->setText(QString::fromUtf8(ql_prefs_get_encoding()));
}

void MyPrefsController::toggleShowLineNos(QObject *)
{
    ql_prefs_set_show_linenos(ql_int_value(showLineNos));
    diffWindow->update();
}

namespace {

// Says beside a field whether the setter took the number typed.
void tell_refusal(QLabel *message, const QLineEdit *field, int32_t taken, int32_t low, int32_t high)
{
    // The message labels are optional; without one the value is still stored or declined in
    // silence.
    if (!message)
        return;
    // An empty field reads as 0 and would match a record holding 0, hence the second test. With 20
    // typed as the tab width and the record still at 4, the label says "Not taken: use 1 to 16
    // (still 4)".
    if (ql_int_value(field) == taken && !field->text().trimmed().isEmpty())
        message->clear();
    else
        message->setText(QStringLiteral("Not taken: use %1 to %2 (still %3)").arg(low).arg(high).arg(taken));
}

} // namespace

void MyPrefsController::editTabWidth(QObject *)
{
    ql_prefs_set_tab_width(ql_int_value(tabWidth));
    // The getter is asked after the set, so the message follows what the record really holds. 1
    // and 16 only word the message and limit nothing here, so they have to agree with the range
    // the setter accepts.
    tell_refusal(tabWidthMessage, tabWidth, ql_prefs_get_tab_width(), 1, 16);
    diffWindow->update();
}

void MyPrefsController::editFontSize(QObject *)
{
    ql_prefs_set_font_size(ql_int_value(fontSize));
    tell_refusal(fontSizeMessage, fontSize, ql_prefs_get_font_size(), 4, 36);
    diffWindow->update();
}

void MyPrefsController::editColorDel(QObject *)
{
    // Packs the well's colour into the integer form that awakeFromNib unpacks with
    // qd_utils_nscolor_from_int.
    ql_prefs_set_color_del(qd_utils_int_from_nscolor(colorDel->color()));
    diffWindow->update();
}

void MyPrefsController::editColorChange(QObject *)
{
    ql_prefs_set_color_change(qd_utils_int_from_nscolor(colorChange->color()));
    diffWindow->update();
}

void MyPrefsController::editColorBackground(QObject *)
{
    ql_prefs_set_color_background(qd_utils_int_from_nscolor(colorBackground->color()));
    diffWindow->update();
}

void MyPrefsController::editColorAdd(QObject *)
{
    ql_prefs_set_color_add(qd_utils_int_from_nscolor(colorAdd->color()));
    diffWindow->update();
}

void MyPrefsController::editIgnoreBlankLines(QObject *)
{
    ql_prefs_set_ignore_blank_lines(ql_int_value(ignoreBlankLines));
    diffWindow->update();
}

void MyPrefsController::editIgnoreAllWhitespace(QObject *)
{
    ql_prefs_set_ignore_all_whitespace(ql_int_value(ignoreAllWhitespace));
    diffWindow->update();
}

void MyPrefsController::editIgnoreWhitespaceChanges(QObject *)
{
    ql_prefs_set_ignore_whitespace_changes(ql_int_value(ignoreWhitespaceChanges));
    diffWindow->update();
}

void MyPrefsController::editIgnoreCase(QObject *)
{
    ql_prefs_set_ignore_case(ql_int_value(ignoreCase));
    diffWindow->update();
}

void MyPrefsController::editIgnoreLineEndings(QObject *)
{
    ql_prefs_set_ignore_line_endings(ql_int_value(ignoreLineEndings));
    diffWindow->update();
}

void MyPrefsController::toggleSplitBigPairs(QObject *)
{
    // Taken by the next comparison; what is shown stays as it is.
    ql_prefs_set_split_big_pairs(ql_int_value(splitBigPairs));
}

void MyPrefsController::editEncoding(QObject *)
{
    // Taken only when the system can read it; empty goes back to detection.
    const QByteArray name = encoding->text().trimmed().toUtf8();
    // An empty name skips the lookup. An unknown one never reaches the setter, so the encoding
    // stored before stays in force.
    const bool known = name.isEmpty() || diff_encoding_known(name.constData());
    if (known)
        ql_prefs_set_encoding(name.constData());
    // Reading the record back, instead of relying on known, also catches a name the setter itself
    // declined. The std::string on one side makes this compare characters and not pointers.
    const bool taken = ql_prefs_get_encoding() == std::string(name.constData());
    if (encodingMessage) {
        if (taken)
            encodingMessage->clear();
        else
            encodingMessage->setText(QStringLiteral("Not taken: an encoding name such as ISO-8859-15 (still %1)")
                                         .arg(*ql_prefs_get_encoding() ? QString::fromUtf8(ql_prefs_get_encoding())
                                                                       : QStringLiteral("detected")));
    }
    diffWindow->update();
}

void MyPrefsController::toggleHighlightIntraline(QObject *)
{
    ql_prefs_set_highlight_intraline(ql_int_value(highlightIntraline));
    diffWindow->update();
}

void MyPrefsController::toggleAlignSimilarLines(QObject *)
{
    // Stored before the relayout, because diff_relayout is given only the comparison and not the
    // new setting.
    ql_prefs_set_align_similar_lines(ql_int_value(alignSimilarLines));
    // The comparison on display takes the new rows at once.
    diff_relayout(&g_file);
    // Runs between the relayout and the repaint, so a listener can replace whatever it derived
    // from the old rows before they are drawn.
    if (rowsChanged)
        rowsChanged();
    diffWindow->update();
}
