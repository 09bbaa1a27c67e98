/*
 * Asks for a side and a line number within that side's length. ask takes both line counts from
 * g_file, and sideChosen fits the spin box and the label to the chosen side, then and at each
 * later change of side. ask returns while the dialog is still open, so the answer is read from
 * side and line once it is accepted.
 */
#include "MyGoToLineDialog.h"

#include <algorithm>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "diff_rows.h"

MyGoToLineDialog::MyGoToLineDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Go to Line"));
    auto *outer = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    side_ = new QComboBox(this);
    side_->addItem(QStringLiteral("Left file"), int(DIFF_FIND_LEFT));
    side_->addItem(QStringLiteral("Right file"), int(DIFF_FIND_RIGHT));
    line_ = new QSpinBox(this);
    line_->setMinimum(1);
    count_ = new QLabel(this);
    count_->setTextFormat(Qt::PlainText);
    form->addRow(QStringLiteral("Line of the:"), side_);
    form->addRow(QStringLiteral("Line:"), line_);
    form->addRow(QString(), count_);
    outer->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    outer->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(side_, qOverload<int>(&QComboBox::currentIndexChanged), this, &MyGoToLineDialog::sideChosen);
}

void MyGoToLineDialog::ask()
{
    lines_[0] = diff_lines_on_side(&g_file, DIFF_FIND_LEFT);
    lines_[1] = diff_lines_on_side(&g_file, DIFF_FIND_RIGHT);
    // Called directly because reopening with the same side signals no change, though the counts
    // may be new.
    sideChosen();
    open();
    line_->setFocus();
    line_->selectAll();
}

void MyGoToLineDialog::sideChosen()
{
    const int32_t n = lines_[side() == DIFF_FIND_LEFT ? 0 : 1];
    // The spin box lowers a value above the new maximum: 500 becomes 120 on a side with 120 lines.
    // The maximum stays at 1 for an empty file, so line never returns less than 1.
    line_->setMaximum(std::max(n, 1));
    count_->setText(QStringLiteral("The file has %1 line%2.").arg(n).arg(n == 1 ? "" : "s"));
}

int32_t MyGoToLineDialog::side() const { return side_->currentData().toInt(); }

int32_t MyGoToLineDialog::line() const { return line_->value(); }
