// The find bar under the diff window's tool bar: a text, whether case
// matters, and which pane to search. Next and previous go to the next or
// previous row holding the text, from the selected row (or the rows in
// view), going on from the other end when they reach one; the bar says
// when nothing holds it. While the bar is open the diff view marks every
// place where the text occurs in the rows it shows.
#pragma once

#include <QToolBar>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class MyQuickDrawView;

class MyFindBar : public QToolBar {
    Q_OBJECT
public:
    explicit MyFindBar(QWidget *parent = nullptr);

    // Outlet.
    MyQuickDrawView *diffView = nullptr;

    QLineEdit *field() const { return field_; }
    QCheckBox *matchCase() const { return match_case_; }
    QComboBox *sides() const { return sides_; }
    QLabel *status() const { return status_; }

    // Shows the bar with its text selected for typing.
    void openBar();
    // Hides it; the view no longer marks anything and takes the keys again.
    void closeBar();
    // Answers the row found, or -1.
    int32_t findNext();
    int32_t findPrevious();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int32_t find(int32_t direction);
    void highlight();

    QLineEdit *field_;
    QCheckBox *match_case_;
    QComboBox *sides_;
    QLabel *status_;
};
