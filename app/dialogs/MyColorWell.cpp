/*
 * Draws a colour swatch on a push button and lets a click change it through a colour dialog. The
 * dialog opens without blocking and deletes itself on closing; only a colour accepted there emits
 * colorPicked, after setColor has stored it.
 */
#include "MyColorWell.h"

#include <QColorDialog>
#include <QPainter>
#include <QStyleOptionButton>

MyColorWell::MyColorWell(QWidget *parent) : QPushButton(parent)
{
    setMinimumSize(48, 24);
    connect(this, &QPushButton::clicked, this, &MyColorWell::openDialog);
}

void MyColorWell::setColor(const QColor &c)
{
    color_ = c;
    update();
}

void MyColorWell::openDialog()
{
    auto *dialog = new QColorDialog(color_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QColorDialog::colorSelected, this, [this](const QColor &c) {
        setColor(c.toRgb());
        emit colorPicked();
    });
    dialog->open();
}

void MyColorWell::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    QPainter p(this);
    p.fillRect(rect().adjusted(6, 5, -6, -5), color_);
    p.setPen(palette().color(QPalette::Dark));
    // A one-pixel outline reaches one pixel past its rectangle, so this one is a pixel smaller
    // than the fill: at 48 wide both cover x 6 to 41.
    p.drawRect(rect().adjusted(6, 5, -7, -6));
}
