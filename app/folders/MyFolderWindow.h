// The folder window: two folders compared as one tree of their union, the
// scan running in the background with its progress and Cancel, a filter and
// the "Show identical" toggle, and every file one step from its comparison,
// which opens in the program's comparison window (reused for each pair).
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "folder.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMessageBox;
class QPushButton;
class QTimer;
class QTreeView;
class MyFolderModel;

class MyFolderWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MyFolderWindow(QWidget *parent = nullptr);
    ~MyFolderWindow() override;

    // Compares two folders; labels may be null (the paths are shown).
    void compareFolders(const std::string &left, const std::string &right, const char *leftLabel,
                        const char *rightLabel);
    // Scans again, keeping the open folders and the selection where they
    // still exist.
    void reload();
    void cancelScan();
    bool scanning() const { return running_ != nullptr; }
    // Waits for the scan on its way and shows it (picture mode, tests).
    void waitForScan();
    // From any thread while a scan runs: whether it was asked to stop.
    bool cancelRequested() const { return running_ && running_->progress.cancelled.load(); }

    // Opens the comparison of a file entry (a folder is opened or closed).
    void openEntry(uint32_t entry);
    // The next / previous changed file in listing order after the one
    // opened last (or the selected row), selected and opened.
    void nextFile();
    void previousFile();
    // Every folder open (picture mode).
    void expandEverything();

    // How a pair is opened: the two paths and their labels. Set by the
    // interface to the comparison window's flow.
    std::function<void(const std::string &left, const std::string &right, const std::string &leftLabel,
                       const std::string &rightLabel, const folder_opts_t &opts)>
        openPair;

    MyFolderModel *model() const { return model_; }
    QTreeView *view() const { return view_; }
    QCheckBox *showIdenticalBox() const { return showIdentical_; }
    QLineEdit *filterField() const { return filter_; }
    QPushButton *cancelButton() const { return cancel_; }
    QLabel *progressLabel() const { return progress_; }
    QMenu *compareMenu() const { return compareMenu_; }
    QAction *nextFileItem() const { return nextItem_; }
    QAction *previousFileItem() const { return prevItem_; }
    QAction *reloadItem() const { return reloadItem_; }
    QMessageBox *alert() const { return alert_; }
    // The title as set last, as bytes.
    const std::string &titleText() const { return title_; }
    // The entry opened last (FOLDER_NO_ENTRY: none).
    uint32_t openedEntry() const { return opened_; }
    // The scan's options: from the preferences at first, then the Compare
    // menu's four toggles.
    const folder_opts_t &options() const { return opts_; }
    // The "Show identical" preference changed elsewhere.
    void showIdenticalChanged();

signals:
    void scanFinished();

private:
    struct Running {
        std::thread thread;
        folder_progress_t progress;
        std::shared_ptr<folder_tree_t> tree;
    };
    void startScan();
    void scanArrived();
    void showProgress();
    void setTitle(const std::string &outcome);
    void step(int direction);
    void toggleOption(int32_t folder_opts_t::*field);
    void selectEntry(uint32_t entry);
    std::string label(bool right, uint32_t entry) const;

    std::string left_, right_;
    std::string leftLabel_, rightLabel_; // as given, may be empty
    folder_opts_t opts_{};
    std::unique_ptr<Running> running_;
    uint64_t generation_ = 0; // of the scan on its way, so a late report of an older one is ignored
    std::shared_ptr<const folder_tree_t> shown_;
    // Kept across a reload: open folders and the selected entry, by path.
    std::vector<std::string> keepOpen_;
    std::string keepSelected_;
    bool keepState_ = false;
    uint32_t opened_ = FOLDER_NO_ENTRY;
    std::string title_;

    MyFolderModel *model_ = nullptr;
    QTreeView *view_ = nullptr;
    QLineEdit *filter_ = nullptr;
    QCheckBox *showIdentical_ = nullptr;
    QLabel *progress_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QTimer *timer_ = nullptr;
    QMenu *compareMenu_ = nullptr;
    QAction *nextItem_ = nullptr;
    QAction *prevItem_ = nullptr;
    QAction *reloadItem_ = nullptr;
    QAction *optionItems_[4] = {};
    QPointer<QMessageBox> alert_;
};
