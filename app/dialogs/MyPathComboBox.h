// An editable combo box that holds a path. The path is kept as the bytes it
// was given (set, or chosen from the list), shown in its plain-text form;
// what the user types is taken as written (UTF-8), escapes included. Its
// rows come from a data source asked at every opening of the list.
#pragma once

#include <QAbstractListModel>
#include <QComboBox>
#include <functional>
#include <string>
#include <vector>

class MyComboBoxDataSource;

class MyPathComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit MyPathComboBox(QWidget *parent = nullptr);

    // The field's path, whole.
    std::string path() const;
    void setPath(std::string_view path);

    // The data source's answers: how many rows, and the text of a row.
    std::function<int32_t(MyPathComboBox *)> numberOfItems;
    std::function<std::string(MyPathComboBox *, int32_t)> objectValueForItemAtIndex;

    // Asks the data source again; the field's text stays.
    void reloadData();

    void showPopup() override;

signals:
    // A text was entered (Return or leaving the field) or chosen from the list.
    void textEntered();

private:
    friend class MyComboBoxDataSource;
    void rowChosen(int row);

    MyComboBoxDataSource *source_;
    std::string path_;  // the bytes behind shown_
    QString shown_;     // the text shown for path_
};

// The combo box's list model: every question goes to the combo box's data
// source.
class MyComboBoxDataSource : public QAbstractListModel {
    Q_OBJECT
public:
    explicit MyComboBoxDataSource(MyPathComboBox *box);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    void reload();

    // The row's path, as bytes.
    static constexpr int PathRole = Qt::UserRole + 1;
    // What a row of a file that is no longer there adds to its path.
    static const char *const kMissingMark;

private:
    MyPathComboBox *box_;
    int32_t rows_ = 0;
    std::vector<bool> missing_; // per row, as found at the last reload
};
