#include "MyPathComboBox.h"

#include <QCompleter>
#include <QLineEdit>

#include "plain_text.h"

MyComboBoxDataSource::MyComboBoxDataSource(MyPathComboBox *box) : QAbstractListModel(box), box_(box)
{
}

int MyComboBoxDataSource::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows_;
}

QVariant MyComboBoxDataSource::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows_ || !box_->objectValueForItemAtIndex)
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != PathRole)
        return {};
    const std::string path = box_->objectValueForItemAtIndex(box_, index.row());
    if (role == PathRole)
        return QByteArray(path.data(), static_cast<qsizetype>(path.size()));
    return ql_plain_text(path);
}

void MyComboBoxDataSource::reload()
{
    beginResetModel();
    rows_ = box_->numberOfItems ? box_->numberOfItems(box_) : 0;
    endResetModel();
}

MyPathComboBox::MyPathComboBox(QWidget *parent) : QComboBox(parent), source_(new MyComboBoxDataSource(this))
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setModel(source_);
    // Paths differ by case; completion must not change what was typed.
    completer()->setCaseSensitivity(Qt::CaseSensitive);
    connect(lineEdit(), &QLineEdit::editingFinished, this, &MyPathComboBox::textEntered);
    connect(this, qOverload<int>(&QComboBox::activated), this, &MyPathComboBox::rowChosen);
}

std::string MyPathComboBox::path() const
{
    const QString text = currentText();
    if (text == shown_)
        return path_;
    // Typed (or edited) text is the path as written: nothing in it is read as
    // an escape, so a typed "a\\tb" is that name, never a listed file whose
    // name holds a real TAB. A row chosen from the list keeps its own bytes.
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
}

void MyPathComboBox::setPath(std::string_view path)
{
    path_ = std::string(path);
    shown_ = ql_plain_text(path);
    setEditText(shown_);
}

void MyPathComboBox::reloadData()
{
    const std::string keep = path();
    source_->reload();
    setCurrentIndex(-1);
    setPath(keep);
}

void MyPathComboBox::showPopup()
{
    reloadData();
    QComboBox::showPopup();
}

void MyPathComboBox::rowChosen(int row)
{
    const QByteArray bytes = source_->data(source_->index(row), MyComboBoxDataSource::PathRole).toByteArray();
    setPath(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    emit textEntered();
}
