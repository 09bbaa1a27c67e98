// The preferences panel's controller: fills the controls from the
// preference record once, and stores every change the user makes at once,
// then has the comparison redrawn.
#pragma once

#include <QObject>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QWidget;
class MyColorWell;

class MyPrefsController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Outlets.
    QLineEdit *fontSize = nullptr;
    QCheckBox *showLineNos = nullptr;
    QLineEdit *tabWidth = nullptr;
    QCheckBox *ignoreCase = nullptr;
    QCheckBox *ignoreWhitespaceChanges = nullptr;
    QCheckBox *ignoreAllWhitespace = nullptr;
    QCheckBox *ignoreBlankLines = nullptr;
    MyColorWell *colorAdd = nullptr;
    MyColorWell *colorDel = nullptr;
    MyColorWell *colorChange = nullptr;
    MyColorWell *colorBackground = nullptr;
    QCheckBox *highlightIntraline = nullptr;
    QCheckBox *alignSimilarLines = nullptr;
    // Called when the rows of the comparison on display were laid out again.
    std::function<void()> rowsChanged;
    QCheckBox *ignoreLineEndings = nullptr;
    QCheckBox *splitBigPairs = nullptr; // big pairs compared in pieces at once
    QLineEdit *encoding = nullptr; // the legacy encoding; empty: detected
    QLabel *encodingMessage = nullptr;
    QWidget *diffWindow = nullptr; // redrawn after each change
    // Beside the two number fields: why a value was not taken.
    QLabel *fontSizeMessage = nullptr;
    QLabel *tabWidthMessage = nullptr;

    void awakeFromNib();
    void toggleShowLineNos(QObject *sender);
    void editTabWidth(QObject *sender);
    void editFontSize(QObject *sender);
    void editColorDel(QObject *sender);
    void editColorChange(QObject *sender);
    void editColorBackground(QObject *sender);
    void editColorAdd(QObject *sender);
    void editIgnoreBlankLines(QObject *sender);
    void editIgnoreAllWhitespace(QObject *sender);
    void editIgnoreWhitespaceChanges(QObject *sender);
    void editIgnoreCase(QObject *sender);
    void toggleHighlightIntraline(QObject *sender);
    void toggleAlignSimilarLines(QObject *sender);
    void editIgnoreLineEndings(QObject *sender);
    void toggleSplitBigPairs(QObject *sender);
    void editEncoding(QObject *sender);
};

// A control's integer: a field's leading decimal number (a text that is not
// a number reads as 0), a check box's 1 when ticked and 0 when not.
int32_t ql_int_value(const QLineEdit *field);
int32_t ql_int_value(const QCheckBox *box);
void ql_set_int_value(QLineEdit *field, int32_t v);
void ql_set_int_value(QCheckBox *box, int32_t v);
