// The file-choosing window's controller and the compare flow: fills the two
// path fields, tells each file's size, runs the comparison and titles,
// sizes and raises the diff window, rebuilds the change menu, and tells the
// user when the comparison could not be made.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MyCompareRunner.h"
#include "diff.h"

class QLabel;
class QMainWindow;
class QMenu;

class QWidget;
class MyPathComboBox;
class MyQuickDrawView;
class MyChangeMenu;
class MyCompareProgress;
class MyDiffMenuController;

// Where the alert sends the user for the diff program.
extern const char *const kDiffProgramWebAddress;

// The folder a file panel opens in for a field holding this path: the
// path's own folder when it is one, else the folder it is in, else the
// nearest folder above that exists, else the home folder.
std::string ql_panel_folder(const std::string &path);

class MyPickFilesResponder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Outlets.
    QLabel *leftFileStats = nullptr;
    QLabel *rightFileStats = nullptr;
    MyPathComboBox *leftFileName = nullptr;
    MyPathComboBox *rightFileName = nullptr;
    QMainWindow *diffWindow = nullptr;
    MyQuickDrawView *diffView = nullptr;
    MyChangeMenu *changeMenu = nullptr;
    MyDiffMenuController *changeMenuController = nullptr;

    void awakeFromNib();
    void buttonCompareFiles(QObject *sender);
    // Labels may be null: the paths are shown instead.
    void compareFiles(QObject *sender, const char *leftLabel, const char *rightLabel);
    // Runs the comparison on display again with these options, its two files
    // exchanged (names too) when reversed; it ends as a new one does, but
    // keeps the window's place and, as far as they still exist, its rows.
    void compareAgain(const diff_opts_t &opts, bool reversed);
    // The options of the comparison on its way, else of the one the window
    // stands for (on display, or cancelled before it was shown).
    const diff_opts_t &comparisonOptions() const;

    // Comparisons run in the background; these stop the one on its way
    // (nothing of it is shown), tell whether there is one, and wait for it
    // to be shown (picture mode, tests).
    void cancelComparison();
    bool comparing() const;
    void waitForComparison();
    MyCompareProgress *progressView() const { return progress_; }
    void leftFileSelect(QObject *sender);
    void rightFileSelect(QObject *sender);
    void leftFileTextEntry(QObject *sender);
    void rightFileTextEntry(QObject *sender);
    int32_t numberOfItemsInComboBox(MyPathComboBox *comboBox);
    std::string comboBoxObjectValueForItemAtIndex(MyPathComboBox *comboBox, int32_t index);
    void alertDidEnd(QMessageBox *alert, int returnCode, void *contextInfo);
    // Return in a path field: the comparison starts when both are filled.
    void pathFieldReturn(QObject *sender);

    // Two folders go to the folder window: set by the interface. Labels
    // may be null.
    std::function<void(const std::string &left, const std::string &right, const char *leftLabel,
                       const char *rightLabel)>
        compareFolders;

    // The open panel: answers the chosen files (none when cancelled). The
    // platform's file dialog in the folder of the field's path unless
    // replaced.
    std::function<std::vector<std::string>()> openPanel;

    // The alert on show, if any (the window keeps it until it is closed).
    QMessageBox *alert() const { return alert_; }
    // The names the title shows for the comparison on display (its labels,
    // else its paths).
    const std::string &shownLeftName() const { return shown_.leftName; }
    const std::string &shownRightName() const { return shown_.rightName; }
    // And its paths.
    const std::string &shownLeftPath() const { return shown_.left; }
    const std::string &shownRightPath() const { return shown_.right; }
    // The diff window's title as set by the last comparison, as bytes.
    const std::string &titleText() const { return title_; }

signals:
    // A comparison was run from here.
    void comparisonChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Run { New, Again };
    struct Request {
        std::string left, right;
        diff_opts_t opts;
        std::string leftName, rightName;
        Run kind;
    };
    void runComparison(Request r);
    void comparisonArrived(MyCompareRunner::Record record);
    // Shows what the run made: view state, title, window, change menu, alert.
    // `top` is the top row before the run.
    void comparisonEnded(Run kind, int32_t top);
    // Drawing the comparison on display ran out of memory: it is given up
    // and the window says so, as for a comparison that could not be made.
    void showingOutOfMemory();
    void setTitle(const std::string &leftName, const std::string &rightName, const std::string &outcome);
    void showDiffWindow();
    // With offerReload, the alert has a Reload button that runs the
    // comparison again.
    void showAlert(const QString &informative, bool offerReload = false);

    // What the window stands for: the comparison on display (its paths,
    // options and the names its title shows), or, when a first comparison
    // was cancelled before it was shown, what was chosen for it.
    Request shown_{{}, {}, {}, {}, {}, Run::Again};
    // The comparison on its way, if any.
    std::optional<Request> pending_;
    std::unique_ptr<MyCompareRunner> runner_;
    MyCompareProgress *progress_ = nullptr; // a child of the diff window

    QPointer<QMessageBox> alert_;
    std::string title_;
};
