/*
 * Keeps a path field's exact bytes apart from the text it shows. The list model asks the box's
 * callbacks for rows, and each reload caches the row count and which paths fail stat. Opening the
 * list reloads it first; choosing a row stores its bytes through setPath and emits textEntered, as
 * finished typing does.
 */
#include "MyPathComboBox.h"

#include <QColor>
#include <QCompleter>
#include <QFont>
#include <QLineEdit>
#include <sys/stat.h>

#include "plain_text.h"

MyComboBoxDataSource::MyComboBoxDataSource(MyPathComboBox *box) : QAbstractListModel(box), box_(box)
{
}

int MyComboBoxDataSource::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows_;
}

const char *const MyComboBoxDataSource::kMissingMark = "  (no longer there)";

QVariant MyComboBoxDataSource::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows_ || !box_->objectValueForItemAtIndex)
        return {};
    const bool missing = static_cast<size_t>(index.row()) < missing_.size() && missing_[static_cast<size_t>(index.row())];
    if (missing && role == Qt::ForegroundRole)
        return QColor(Qt::gray);
    if (missing && role == Qt::FontRole) {
        QFont italic = box_->font();
        italic.setItalic(true);
        return italic;
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != PathRole)
        return {};
    const std::string path = box_->objectValueForItemAtIndex(box_, index.row());
    if (role == PathRole)
        return QByteArray(path.data(), static_cast<qsizetype>(path.size()));
    // Only the display text gets the mark: an editable combo box fills its field from EditRole,
    // which must stay a bare path.
    if (role == Qt::DisplayRole && missing)
        return ql_plain_text(path) + QString::fromUtf8(kMissingMark);
    return ql_plain_text(path);
}

void MyComboBoxDataSource::reload()
{
    beginResetModel();
    rows_ = box_->numberOfItems ? box_->numberOfItems(box_) : 0;
    // A negative count must not reach the cast, where it would become a huge size.
    missing_.assign(static_cast<size_t>(rows_ > 0 ? rows_ : 0), false);
    struct stat st;
    // Any stat failure marks the row, a dangling link included. Checking here spares data() a file
    // system call at every repaint.
    for (int32_t row = 0; row < rows_ && box_->objectValueForItemAtIndex; row++)
        missing_[static_cast<size_t>(row)] = stat(box_->objectValueForItemAtIndex(box_, row).c_str(), &st) != 0;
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
    // Unchanged text stands for the stored bytes, which its shown form may not convert back to.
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
    // Both members are set before the edit text, whose change signal may lead a listener to call
    // path().
    shown_ = ql_plain_text(path);
    setEditText(shown_);
}

void MyPathComboBox::reloadData()
{
    // The model reset clears the field's text, so the path is copied first and restored last.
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
