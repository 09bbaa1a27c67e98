// What a reviewer reaches for: the comparison saved as a patch, exported
// as a report, printed; files dropped on the windows; the files watched
// and reloaded when they change; line numbers from the View menu; the lower
// pane's chosen text offered as the primary selection.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QMimeData;
class QPagedPaintDevice;
class QPrinter;
class QWidget;
class MyFileWatch;
struct ql_interface;
struct ql_report_info_t;

class MyReviewController : public QObject {
    Q_OBJECT
public:
    explicit MyReviewController(ql_interface &ui);
    ~MyReviewController() override;

    // The menu commands.
    void savePatch(QObject *sender);
    void exportReport(QObject *sender);
    void print(QObject *sender);
    void toggleLineNumbers(QObject *sender);
    void toggleReloadOnChange(QObject *sender);
    // The View menu's and the panel's marks follow the settings.
    void showSettings();
    // A comparison was shown: its files are the ones watched.
    void followComparison();

    // The same without asking where (tests, scripts): answer whether it was
    // written; lastMessage() tells why not.
    bool savePatchTo(const std::string &path);
    bool exportReportTo(const std::string &path);
    bool printOn(QPagedPaintDevice *device);
    // Prints to the printer as chosen; a PDF file is written as every file
    // of the program is (whole or not at all, only ever a regular file).
    bool printTo(QPrinter *printer);

    // The save panel: answers the chosen path (empty when cancelled). The
    // platform's dialog unless replaced.
    std::function<std::string(const QString &title, const std::string &suggested)> savePanel;
    // The print dialog: answers whether to print. The platform's unless replaced.
    std::function<bool(QPrinter *)> printDialog;

    // What a drop of this data would do, where it lands.
    enum class Drop { Refused, CompareBoth, ReplaceLeft, ReplaceRight, FillField };
    Drop dropAction(const QMimeData *data, QObject *target, int x) const;
    // Does it; answers whether it was taken.
    bool drop(const QMimeData *data, QObject *target, int x);

    MyFileWatch *fileWatch() const { return watch_; }
    // The last thing told to the user (an alert's or the status line's text).
    const std::string &lastMessage() const { return message_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool ready(const char *what);
    void fail(const std::string &why);
    void tellStatus(const std::string &text);
    ql_report_info_t reportInfo() const;
    std::string askPath(const QString &title, const std::string &suffix);

    ql_interface &ui_;
    MyFileWatch *watch_ = nullptr;
    bool busy_ = false;          // a patch, a report or a print is being made
    bool reloadWaiting_ = false; // a reload that came meanwhile
    std::string message_;
};

// Builds the reviewer's items into the interface (File: Save as Patch,
// Export Report, Print; View: Show Line Numbers; the panel's "Reload when a
// file changes"), the drops and the watching; once the rest is built.
void ql_review_build(ql_interface &ui);
