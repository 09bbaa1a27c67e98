// A colour well: a swatch button showing a colour; clicking it opens the
// platform's colour dialog, and a colour picked there becomes the well's.
#pragma once

#include <QColor>
#include <QPushButton>

class MyColorWell : public QPushButton {
    Q_OBJECT
public:
    explicit MyColorWell(QWidget *parent = nullptr);

    QColor color() const { return color_; }
    // Sets the colour without telling anyone.
    void setColor(const QColor &c);

signals:
    // The user picked a colour in the dialog; color() already holds it.
    void colorPicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void openDialog();
    QColor color_;
};
