/*
 * Puts the comparison in g_file out as a patch, a report or a print, reloads it when its files
 * change, and takes files dropped on the windows. A command checks ready, asks for a destination
 * and calls the matching "To" method, which checks again before it works. During the work busy_
 * holds off other commands and reloads; a reload that came meanwhile is made up afterwards through
 * reloadWaiting_. Drops arrive in eventFilter, are judged by dropAction and carried out by drop.
 * ql_review_build needs the File and View menus in place, since it inserts its items into them.
 */
#include "MyReviewController.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QSettings>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>

#include <cerrno>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "MyCompareMenuController.h"
#include "MyEditMenuController.h"
#include "MyHorzCompareView.h"
#include "MyPathComboBox.h"
#include "MyPickFilesResponder.h"
#include "MyPrefsController.h"
#include "MyQuickDrawView.h"
#include "diff.h"
#include "file_watch.h"
#include "interface.h"
#include "patch_writer.h"
#include "plain_text.h"
#include "ql_prefs.h"
#include "report_print.h"
#include "report_writer.h"
#include "row_marks.h"
#include "safe_file.h"

namespace {

// Gives the name in the byte form the file system calls take; QFile::decodeName is the way back.
std::string bytes_of(const QString &name)
{
    const QByteArray b = QFile::encodeName(name);
    return std::string(b.constData(), size_t(b.size()));
}

// "/a/b.c" gives "b.c", a name without a slash is returned whole, and a path ending in a slash
// gives an empty string.
std::string base_of(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "/a/b.c" gives "/a", "/b.c" gives "/" and a bare "b.c" gives ".", so the result is never empty.
std::string folder_of(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// One write may take less than it was given: if 4 of 10 bytes go out, the loop goes on with the
// other 6. A call broken off by a signal is repeated. On false, errno still holds the reason, and
// exportReportTo reads it.
bool write_all(int fd, std::string_view s)
{
    while (!s.empty()) {
        const ssize_t n = ::write(fd, s.data(), s.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        s.remove_prefix(size_t(n));
    }
    return true;
}

// The local files of a drop, as paths; none when anything else is in it.
std::vector<std::string> dropped_paths(const QMimeData *data)
{
    std::vector<std::string> out;
    if (!data || !data->hasUrls())
        return out;
    for (const QUrl &u : data->urls()) {
        if (!u.isLocalFile())
            return {};
        out.push_back(bytes_of(u.toLocalFile()));
    }
    return out;
}

// Other also covers an empty path, one that can't be examined, and things such as pipes and
// devices.
enum class Kind { File, Folder, Other };

Kind kind_of(const std::string &path)
{
    // stat follows symbolic links, so a link to a regular file counts as a File and one to a
    // folder as a Folder.
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return Kind::Other;
    if (S_ISREG(st.st_mode))
        return Kind::File;
    return S_ISDIR(st.st_mode) ? Kind::Folder : Kind::Other;
}

} // namespace

MyReviewController::MyReviewController(ql_interface &ui) : ui_(ui)
{
    watch_ = new MyFileWatch(this);
    watch_->reload = [this] {
        // Not under a report or a print being made of what is shown.
        if (busy_) {
            // This is a flag and not a count: several changes during one piece of work lead to a
            // single reload after it. Changes can arrive then because the progress windows and
            // savePatchTo's loop keep handling events.
            reloadWaiting_ = true;
            return;
        }
        ui_.compareMenuController->reloadDiff(nullptr);
    };
    watch_->tell = [this](const std::string &text) { tellStatus(text); };
}

MyReviewController::~MyReviewController() = default;

void MyReviewController::tellStatus(const std::string &text)
{
    // The text is kept as given, while the status bar gets its plain-text form. An empty text
    // clears the bar.
    message_ = text;
    if (text.empty())
        ui_.diffWindow->statusBar()->clearMessage();
    else
        ui_.diffWindow->statusBar()->showMessage(ql_plain_text(text));
}

void MyReviewController::fail(const std::string &why)
{
    message_ = why;
    // open returns at once, so fail comes back before the user has answered. The box therefore
    // can't live on the stack; it deletes itself when closed.
    auto *box = new QMessageBox(ui_.diffWindow.get());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    // The reason may hold file names, and a name with tags in it would otherwise be shown as
    // formatted text.
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(QStringLiteral("Quillon"));
    box->setText(ql_plain_text(why));
    box->addButton(QMessageBox::Ok);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

// The argument must be a verb phrase that fits both sentences below: "export" gives "There is no
// comparison to export." While other work is going on the answer is false without a message. The
// menu commands call this before asking for a path, and the "To" methods call it again because
// things may have changed while the dialog was open.
bool MyReviewController::ready(const char *what)
{
    // One at a time: a patch, a report or a print being made already.
    if (busy_)
        return false;
    if (ui_.pickFilesResponder->comparing()) {
        fail(std::string("The comparison is still running: ") + what + " when it is shown.");
        return false;
    }
    // A comparison made (an empty left file has no text, yet is one).
    if (g_file.magic != QL_FILE_MAGIC || g_file.outcome != DIFF_OUTCOME_OK) {
        fail(std::string("There is no comparison to ") + what + ".");
        return false;
    }
    return true;
}

std::string MyReviewController::askPath(const QString &title, const std::string &suffix)
{
    // The suffix is added to the whole name: "/a/b.c" with ".patch" suggests "/a/b.c.patch", so
    // the suggestion differs from the left file's own name.
    const std::string suggested = folder_of(g_file.f1_path) + "/" + base_of(g_file.f1_path) + suffix;
    if (savePanel)
        return savePanel(title, suggested);
    // As the open panel: the dialog keeps no history file of its own.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QCoreApplication::applicationFilePath() + QStringLiteral("/nowhere"));
    QFileDialog panel(ui_.diffWindow.get(), title);
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setFileMode(QFileDialog::AnyFile);
    panel.selectFile(QFile::decodeName(suggested.c_str()));
    // Cancelling gives an empty path, which the callers take as a quiet end of the command.
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().size() != 1)
        return {};
    return bytes_of(panel.selectedFiles().front());
}

void MyReviewController::savePatch(QObject *)
{
    if (!ready("save as a patch"))
        return;
    const std::string path = askPath(QStringLiteral("Save as Patch"), ".patch");
    // When savePatchTo returns false the status bar is left alone: a failure has had its box, and
    // a cancelled patch leaves its words in message_.
    if (!path.empty() && savePatchTo(path))
        tellStatus("Patch saved to " + path);
}

bool MyReviewController::savePatchTo(const std::string &path)
{
    if (!ready("save as a patch"))
        return false;
    ql_patch_request_t r;
    r.left = g_file.f1_path;
    r.right = g_file.f2_path;
    r.opts = g_file.opts;
    // The names the title shows, when they are labels of their own.
    const std::string &ln = ui_.pickFilesResponder->shownLeftName();
    const std::string &rn = ui_.pickFilesResponder->shownRightName();
    // One differing name is enough to set both labels. If the left file is shown as "old" and the
    // right under its own path, the labels are "old" and that path.
    if (ln != r.left || rn != r.right) {
        r.left_label = ln;
        r.right_label = rn;
    }
    // A file that could be read only once is compared through a copy the
    // diff program can't be pointed at again.
    if (!MyFileWatch::watchable(r.left) || !MyFileWatch::watchable(r.right)) {
        fail("A patch can only be made of files that can be read again (not of a pipe or standard input).");
        return false;
    }
    // The diff program may take long on a large pair: it runs on a thread
    // of its own while the window answers, with the usual progress and
    // Cancel (which ends the program; the file is then as it was).
    busy_ = true;
    ql_patch_cancel_t cancel;
    std::string why;
    QEventLoop loop;
    QProgressDialog progress(QStringLiteral("Saving the patch\u2026"), QStringLiteral("Cancel"), 0, 0,
                             ui_.diffWindow.get());
    progress.setWindowTitle(QStringLiteral("Quillon"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(400);
    // With minimum and maximum both 0, reaching the maximum says nothing about the work, so the
    // dialog must not close or reset by itself. It goes away at the end of this method.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // Starts the wait after which the dialog shows, with no steps to tell.
    progress.setValue(0);
    // Cancel does not leave the loop. It asks the writer to stop, and the loop runs until the
    // writer has finished, so the local variables the thread uses outlive it.
    connect(&progress, &QProgressDialog::canceled, &loop, [&cancel] { ql_patch_cancel(&cancel); });
    std::thread writer([&] {
        why = ql_patch_write(r, path, &cancel);
        // The call is queued to the window's thread because a quit made before exec has begun
        // would be lost. A queued one waits until the loop is running.
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    // A std::thread must be joined before it is destroyed. The join also makes it right to read
    // why and cancel without a lock from here on.
    writer.join();
    busy_ = false;
    // busy_ has to be false by now, or the reload handler would just set the flag again. The
    // results below are in local variables, so a reload started here does not change them.
    if (reloadWaiting_) {
        reloadWaiting_ = false;
        watch_->reload();
    }
    // This is tested ahead of why, so that whatever ql_patch_write returned for a stopped run is
    // not shown as a failure.
    if (cancel.stopped) {
        message_ = "The patch was cancelled.";
        return false;
    }
    if (!why.empty()) {
        fail("The patch was not saved: " + why);
        return false;
    }
    return true;
}

ql_report_info_t MyReviewController::reportInfo() const
{
    ql_report_info_t info;
    info.left_name = ui_.pickFilesResponder->shownLeftName();
    info.right_name = ui_.pickFilesResponder->shownRightName();
    // The closing t in the format adds the time zone to the local time.
    info.date = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss t")).toStdString();
    info.tab_width = ql_prefs_get_tab_width();
    info.color_add = ql_prefs_get_color_add();
    info.color_del = ql_prefs_get_color_del();
    info.color_change = ql_prefs_get_color_change();
    info.color_background = ql_prefs_get_color_background();
    const RGBColor span = qd_marks_span_colour();
    // Each channel has 16 bits and its high byte is kept: red FFFF, green 8000 and blue 0000
    // become FF8000.
    info.color_span = (uint32_t(span.red >> 8) << 16) | (uint32_t(span.green >> 8) << 8) | uint32_t(span.blue >> 8);
    info.within_lines = ql_prefs_get_highlight_intraline() != 0;
    return info;
}

void MyReviewController::exportReport(QObject *)
{
    if (!ready("export"))
        return;
    const std::string path = askPath(QStringLiteral("Export Report"), ".html");
    if (!path.empty() && exportReportTo(path))
        tellStatus("Report saved to " + path);
}

namespace {

// A progress window for a long piece of work; Cancel stops it. While it is
// up the user can do nothing else, so the comparison stays as it is.
class Progress {
public:
    // The range is in thousandths, so totals of any size fit the bar's int.
    Progress(QWidget *parent, const QString &what)
        : dialog_(what, QStringLiteral("Cancel"), 0, 1000, parent)
    {
        dialog_.setWindowTitle(QStringLiteral("Quillon"));
        dialog_.setWindowModality(Qt::ApplicationModal);
        dialog_.setMinimumDuration(400);
        // The value may reach 1000 before the work has quite ended; the dialog then stays up until
        // this object is destroyed.
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
    }
    bool step(int64_t done, int64_t total)
    {
        // 250 of 2000 gives 125, and a total of 0 gives 0 instead of a division by zero. On a
        // modal dialog setValue also handles waiting events, which is how a click on Cancel is
        // noticed between two steps.
        dialog_.setValue(total > 0 ? int(done * 1000 / total) : 0);
        return !dialog_.wasCanceled();
    }

private:
    QProgressDialog dialog_;
};

} // namespace

bool MyReviewController::exportReportTo(const std::string &path)
{
    if (!ready("export"))
        return false;
    busy_ = true;
    Progress progress(ui_.diffWindow.get(), QStringLiteral("Exporting the report\u2026"));
    const ql_report_info_t info = reportInfo();
    ql_report_result_t result = QL_REPORT_DONE;
    int write_err = 0;
    // The callback's result comes back as err: 0 when the report is complete, ECANCELED after
    // Cancel, otherwise the error of the failed write. The two variables above carry the details
    // out of the nested callbacks, which can return no more than true or false.
    const int err = ql_file_replace_by(
        path,
        [&](int fd) {
            result = ql_report_write(
                &g_file, info,
                [&](std::string_view s) {
                    if (write_all(fd, s))
                        return true;
                    // If errno is 0 here, EIO takes its place, since a 0 passed on as write_err
                    // would read as success.
                    write_err = errno ? errno : EIO;
                    return false;
                },
                [&](int64_t done, int64_t total) { return progress.step(done, total); });
            if (result == QL_REPORT_CANCELLED)
                return ECANCELED;
            return result == QL_REPORT_DONE ? 0 : write_err;
        },
        false);
    // Cleared before the reload below, which would otherwise be put off once more.
    busy_ = false;
    if (reloadWaiting_) {
        reloadWaiting_ = false;
        watch_->reload();
    }
    if (err == ECANCELED) {
        message_ = "The report was cancelled.";
        return false;
    }
    if (err != 0) {
        fail("The report was not saved: cannot write " + path + ": " + ql_file_error_text(err));
        return false;
    }
    return true;
}

bool MyReviewController::printOn(QPagedPaintDevice *device)
{
    if (!ready("print"))
        return false;
    // Set here and not in printTo, which calls this method: with busy_ already true the check
    // above would refuse to print.
    busy_ = true;
    Progress progress(ui_.diffWindow.get(), QStringLiteral("Printing\u2026"));
    const bool done = ql_report_print(device, &g_file, reportInfo(),
                                      [&](int64_t d, int64_t t) { return progress.step(d, t); });
    busy_ = false;
    if (reloadWaiting_) {
        reloadWaiting_ = false;
        watch_->reload();
    }
    return done;
}

// There are two ways: straight to the printer, or into a PDF file when the format is PDF and a
// file name is set. Both draw through printOn, which does the busy_ and reload handling for them.
bool MyReviewController::printTo(QPrinter *printer)
{
    if (!ready("print"))
        return false;
    const QString file = printer->outputFileName();
    if (printer->outputFormat() != QPrinter::PdfFormat || file.isEmpty()) {
        if (!printOn(printer)) {
            fail("The comparison was not printed.");
            return false;
        }
        return true;
    }
    // Into a PDF file: through a temporary file beside it, renamed over it.
    bool printed = false;
    const int err = ql_file_replace_by(
        bytes_of(file),
        [&](int fd) {
            QFile out;
            // The descriptor belongs to ql_file_replace_by, so closing the QFile must leave it
            // open.
            if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
                return EIO;
            {
                // The inner block ends the PDF writer before out is closed, so that anything it
                // still has to write finds the file open.
                QPdfWriter pdf(&out);
                // Page layout and resolution come from the printer, so what was chosen in the
                // print dialog also holds for the file.
                pdf.setPageLayout(printer->pageLayout());
                pdf.setResolution(printer->resolution());
                pdf.setTitle(ql_plain_text(ui_.pickFilesResponder->titleText()));
                pdf.setCreator(QStringLiteral("Quillon"));
                printed = printOn(&pdf);
            }
            // Closing hands the QFile's buffered bytes to the descriptor, which has to happen
            // before the callback reports success.
            out.close();
            // Anything printOn did not finish is passed on as ECANCELED and ends in the quiet
            // message below, not in a box.
            return printed ? 0 : ECANCELED;
        },
        false);
    if (err == ECANCELED) {
        message_ = "The printing was cancelled.";
        return false;
    }
    if (err != 0) {
        fail("The comparison was not printed: cannot write " + bytes_of(file) + ": " + ql_file_error_text(err));
        return false;
    }
    return true;
}

void MyReviewController::print(QObject *)
{
    if (!ready("print"))
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(ql_plain_text(ui_.pickFilesResponder->titleText()));
    printer.setPageOrientation(QPageLayout::Landscape);
    // With no printer the dialog offers a PDF file: named after the left
    // file, beside it (the dialog would make a name of the title).
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        // For a left file "/a/b.c" this is "/a/b.c.pdf". The .pdf ending makes the printer produce
        // PDF, so printTo takes its file branch if the user keeps that choice.
        const std::string pdf = folder_of(g_file.f1_path) + "/" + base_of(g_file.f1_path) + ".pdf";
        printer.setOutputFileName(QFile::decodeName(pdf.c_str()));
    }
    bool go = false;
    // When printDialog is set it stands in for the dialog: it may change the printer's settings,
    // and its answer decides whether to print.
    if (printDialog) {
        go = printDialog(&printer);
    } else {
        QPrintDialog dialog(&printer, ui_.diffWindow.get());
        go = dialog.exec() == QDialog::Accepted;
    }
    if (go && printTo(&printer))
        tellStatus("Printed.");
}

void MyReviewController::toggleLineNumbers(QObject *sender)
{
    // A checkable item has already switched when it is triggered, so its mark is the wanted state.
    // Any other sender turns the stored setting round.
    bool on = ql_prefs_get_show_linenos() == 0;
    if (auto *item = qobject_cast<QAction *>(sender); item && item->isCheckable())
        on = item->isChecked();
    // As the preferences panel would: its box, then its action.
    ui_.showLineNosBox->setChecked(on);
    // The box is the argument, so it must have its new state before this call.
    ui_.prefsController->toggleShowLineNos(ui_.showLineNosBox);
    showSettings();
}

void MyReviewController::toggleReloadOnChange(QObject *)
{
    // The setting is stored first because followComparison reads it back to start or stop the
    // watch at once.
    ql_prefs_set_reload_on_change(ui_.reloadOnChangeBox->isChecked() ? 1 : 0);
    followComparison();
}

// Setting the marks from code sends neither triggered nor clicked, so this can run after a toggle
// without causing another.
void MyReviewController::showSettings()
{
    ui_.showLineNumbersItem->setChecked(ql_prefs_get_show_linenos() != 0);
    ui_.reloadOnChangeBox->setChecked(ql_prefs_get_reload_on_change() != 0);
}

void MyReviewController::followComparison()
{
    if (ql_prefs_get_reload_on_change() == 0) {
        watch_->stop();
        return;
    }
    // The files the window stands for, also when their comparison failed:
    // a file that appears is compared then.
    const MyPickFilesResponder *pf = ui_.pickFilesResponder.get();
    // During a comparison the watch is left as it is; the comparisonChanged signal leads back here
    // with the files then shown.
    if (pf->comparing() || pf->shownLeftPath().empty())
        return;
    watch_->watch(pf->shownLeftPath(), pf->shownRightPath());
}

// Decides without changing anything, so a drag passing over and the drop itself get the same
// answer. x counts from the left edge of the content area and matters just for one file dropped on
// the diff window.
MyReviewController::Drop MyReviewController::dropAction(const QMimeData *data, QObject *target, int x) const
{
    const std::vector<std::string> paths = dropped_paths(data);
    // A combo box and the line edit inside it are separate widgets, and the drag may arrive at
    // either.
    const bool field = target == ui_.leftFileName || target == ui_.rightFileName ||
                       target == ui_.leftFileName->lineEdit() || target == ui_.rightFileName->lineEdit();
    // A field takes a folder too: two folders are compared in the folder window.
    if (paths.size() == 1 && field && (kind_of(paths[0]) == Kind::File || kind_of(paths[0]) == Kind::Folder))
        return Drop::FillField;
    if (paths.size() == 1 && kind_of(paths[0]) == Kind::File) {
        if (field)
            return Drop::FillField;
        // With a content area 800 wide, x = 399 replaces the left file and x = 400 the right one.
        if (target == ui_.diffWindow.get())
            return x < ui_.contentArea->width() / 2 ? Drop::ReplaceLeft : Drop::ReplaceRight;
        return Drop::Refused;
    }
    if (paths.size() == 2 && !field && target == ui_.diffWindow.get()) {
        // A file together with a folder matches neither pair below and is refused.
        const Kind a = kind_of(paths[0]), b = kind_of(paths[1]);
        if (a == Kind::File && b == Kind::File)
            return Drop::CompareBoth;
        // Two folders: the folder window, where there is one.
        if (a == Kind::Folder && b == Kind::Folder && ui_.pickFilesResponder->compareFolders)
            return Drop::CompareBoth;
    }
    return Drop::Refused;
}

bool MyReviewController::drop(const QMimeData *data, QObject *target, int x)
{
    const Drop what = dropAction(data, target, x);
    if (what == Drop::Refused)
        return false;
    const std::vector<std::string> paths = dropped_paths(data);
    MyPickFilesResponder *pf = ui_.pickFilesResponder.get();
    if (what == Drop::FillField) {
        // A drop on a field fills it and reports the entry, but starts no comparison.
        const bool left = target == ui_.leftFileName || target == ui_.leftFileName->lineEdit();
        (left ? ui_.leftFileName : ui_.rightFileName)->setPath(paths[0]);
        if (left)
            pf->leftFileTextEntry(ui_.leftFileName);
        else
            pf->rightFileTextEntry(ui_.rightFileName);
        return true;
    }
    // Starting from the paths on display keeps the other side when one file is replaced: with a.c
    // and b.c shown, c.c dropped on the right half compares a.c with c.c.
    std::string left = pf->shownLeftPath(), right = pf->shownRightPath();
    if (what == Drop::CompareBoth) {
        left = paths[0];
        right = paths[1];
    } else if (what == Drop::ReplaceLeft) {
        left = paths[0];
    } else {
        right = paths[0];
    }
    // Both fields are filled and both entries reported before compareFiles, which is handed no
    // paths here.
    ui_.leftFileName->setPath(left);
    ui_.rightFileName->setPath(right);
    pf->leftFileTextEntry(ui_.leftFileName);
    pf->rightFileTextEntry(ui_.rightFileName);
    pf->compareFiles(this, nullptr, nullptr);
    return true;
}

// Drag and drop events end here with true, so a line edit does not also insert the dropped address
// as text. A close event is noted and still goes on to the window.
bool MyReviewController::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Close:
        // A closed window reloads nothing; the next comparison shown is watched.
        if (watched == ui_.diffWindow.get())
            watch_->stop();
        return QObject::eventFilter(watched, event);
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
        auto *e = static_cast<QDragMoveEvent *>(event);
        // The position is relative to the window, while the halves are those of the content area,
        // so it is mapped first. For a path field x plays no part and stays 0.
        const int x = watched == ui_.diffWindow.get()
                          ? ui_.contentArea->mapFrom(ui_.diffWindow.get(), e->position().toPoint()).x()
                          : 0;
        if (dropAction(e->mimeData(), watched, x) != Drop::Refused) {
            // Copy is set whatever the source proposed; after a move the source might remove its
            // files.
            e->setDropAction(Qt::CopyAction);
            e->accept();
        } else {
            e->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto *e = static_cast<QDropEvent *>(event);
        const int x = watched == ui_.diffWindow.get()
                          ? ui_.contentArea->mapFrom(ui_.diffWindow.get(), e->position().toPoint()).x()
                          : 0;
        // The drop is carried out first, and its result decides whether the source is told that it
        // was taken.
        if (drop(e->mimeData(), watched, x)) {
            e->setDropAction(Qt::CopyAction);
            e->accept();
        } else {
            e->ignore();
        }
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

void ql_review_build(ql_interface &ui)
{
    ui.reviewController = std::make_unique<MyReviewController>(ui);
    MyReviewController *rc = ui.reviewController.get();
    QMainWindow *w = ui.diffWindow.get();

    // File: after the two file-choosing items.
    const auto item = [&](const char *title, QKeySequence key, void (MyReviewController::*action)(QObject *)) {
        auto *a = new QAction(QString::fromUtf8(title), w);
        if (!key.isEmpty())
            a->setShortcut(key);
        QObject::connect(a, &QAction::triggered, rc, [rc, a, action] { (rc->*action)(a); });
        // Each item goes directly before Preferences, so the items appear in the order of the
        // calls below, and the separator inserted last closes the group.
        ui.fileMenu->insertAction(ui.preferencesItem, a);
        return a;
    };
    ui.savePatchItem = item("Save as Patch\u2026", QKeySequence(Qt::CTRL | Qt::Key_S), &MyReviewController::savePatch);
    ui.exportReportItem =
        item("Export Report\u2026", QKeySequence(Qt::CTRL | Qt::Key_E), &MyReviewController::exportReport);
    ui.printItem = item("Print\u2026", QKeySequence::Print, &MyReviewController::print);
    ui.fileMenu->insertSeparator(ui.preferencesItem);

    // View: line numbers, a keystroke away.
    ui.showLineNumbersItem = new QAction(QStringLiteral("Show Line Numbers"), w);
    ui.showLineNumbersItem->setCheckable(true);
    ui.showLineNumbersItem->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    QObject::connect(ui.showLineNumbersItem, &QAction::triggered, rc,
                     [rc, a = ui.showLineNumbersItem] { rc->toggleLineNumbers(a); });
    // The new item goes before the second entry and so right after the first, which is the scroll
    // item when ql_reading_menus_build has filled the menu. With fewer than two entries the null
    // pointer adds it at the end.
    const QList<QAction *> view = ui.viewMenu->actions();
    ui.viewMenu->insertAction(view.size() > 1 ? view[1] : nullptr, ui.showLineNumbersItem);
    // The line number setting can also be changed in the preferences panel, so the mark is read
    // afresh each time the menu opens.
    QObject::connect(ui.viewMenu, &QMenu::aboutToShow, rc, [rc] { rc->showSettings(); });
    QObject::connect(ui.showLineNosBox, &QCheckBox::clicked, rc, [rc] { rc->showSettings(); });

    // The preferences panel: the files' own group.
    auto *files = new QGroupBox(QStringLiteral("Files"), ui.prefsPanel.get());
    auto *layout = new QVBoxLayout(files);
    ui.reloadOnChangeBox = new QCheckBox(QStringLiteral("Reload when a file changes"), files);
    layout->addWidget(ui.reloadOnChangeBox);
    if (auto *outer = qobject_cast<QVBoxLayout *>(ui.prefsPanel->layout()))
        outer->addWidget(files);
    QObject::connect(ui.reloadOnChangeBox, &QCheckBox::clicked, rc, [rc, b = ui.reloadOnChangeBox] {
        rc->toggleReloadOnChange(b);
    });
    // This must follow the making of both the menu item and the box, since showSettings uses them
    // without a null test.
    rc->showSettings();

    // The lower pane's chosen text: what the middle button pastes.
    QObject::connect(ui.horzView, &MyHorzCompareView::textChosen, rc, [h = ui.horzView] {
        QClipboard *clip = QApplication::clipboard();
        // Some platforms have no such selection. When the pane's own selection is empty, the text
        // chosen earlier stays available to the middle button.
        if (!clip->supportsSelection() || !h->hasSelection())
            return;
        const std::string chosen = h->selectedText();
        // The selection is separate from the clipboard, so choosing text does not overwrite what
        // Copy put there.
        clip->setText(ql_text_from_bytes(chosen.data(), chosen.size()), QClipboard::Selection);
    });

    // Drops: the diff window as a whole (the half tells the side) and the
    // two path fields.
    w->setAcceptDrops(true);
    // The filter sits on the window, on each combo box and on each inner line edit, and
    // eventFilter tells them apart by the watched object.
    w->installEventFilter(rc);
    for (MyPathComboBox *box : {ui.leftFileName, ui.rightFileName}) {
        box->setAcceptDrops(true);
        box->installEventFilter(rc);
        box->lineEdit()->setAcceptDrops(true);
        box->lineEdit()->installEventFilter(rc);
    }

    // Every comparison shown: its files watched.
    QObject::connect(ui.pickFilesResponder.get(), &MyPickFilesResponder::comparisonChanged, rc,
                     [rc] { rc->followComparison(); });
}
