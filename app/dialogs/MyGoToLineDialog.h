// Asks for a line of the left or the right file; the diff view then selects
// the row that shows it.
#pragma once

#include <QDialog>

class QComboBox;
class QSpinBox;
class QLabel;

class MyGoToLineDialog : public QDialog {
    Q_OBJECT
public:
    explicit MyGoToLineDialog(QWidget *parent = nullptr);

    // Fills the sides' line counts of the comparison on display and opens.
    void ask();
    // DIFF_FIND_LEFT or DIFF_FIND_RIGHT, and the line from 1.
    int32_t side() const;
    int32_t line() const;

    QComboBox *sideBox() const { return side_; }
    QSpinBox *lineBox() const { return line_; }

private:
    void sideChosen();

    QComboBox *side_;
    QSpinBox *line_;
    QLabel *count_;
    int32_t lines_[2] = {0, 0};
};
