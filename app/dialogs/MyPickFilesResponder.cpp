#define QL_ASSERT_SOURCE "MyPickFilesResponder"
#include "MyPickFilesResponder.h"

#include <QApplication>
#include <QEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <utility>

#include "MyCompareProgress.h"
#include "MyDiffMenuController.h"
#include "MyHorzCompareView.h"
#include "MyPathComboBox.h"
#include "MyQuickDrawView.h"
#include "compare_title.h"
#include "diff.h"
#include "diff_background.h"
#include "draw_memory.h"
#include "plain_text.h"
#include "ql_assert.h"
#include "ql_prefs.h"
#include "startup.h"
#include "window_fit.h"

const char *const kDiffProgramWebAddress = "https://www.gnu.org/software/diffutils/";

namespace {

// Display texts keep their buffers' limit of 255 bytes.
constexpr size_t kDisplayMax = 255;

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

std::string format(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    va_copy(ap2, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(out.data(), out.size() + 1, fmt, ap2);
    va_end(ap2);
    return out;
}

void update_message_for_file(MyPathComboBox *ns_filename, QLabel *msg_field)
{
    QL_ASSERT(ns_filename != NULL);
    QL_ASSERT(msg_field != NULL);

    // The path is read whole: a cut path would name another file.
    const std::string path = ns_filename->path();
    struct stat st;
    std::string msg;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        msg = format("Folder %s.", path.c_str()); // its size is the file system's, not its contents'
    else if (stat(path.c_str(), &st) == 0)
        msg = format("File %s is %lld bytes.", path.c_str(), static_cast<long long>(st.st_size));
    else
        msg = format("Unable to stat file (%s).", std::strerror(errno));
    msg_field->setText(ql_plain_text(ql_cut_utf8(msg, kDisplayMax)));
}

// The file panel takes a folder as well as a file (two folders are
// compared in the folder window): its Choose button on a selected folder,
// or with nothing selected in the folder shown, picks that folder; a double
// click still opens a folder to look inside.
class FileOrFolderPanel : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

protected:
    void accept() override
    {
        const QStringList chosen = selectedFiles();
        if (chosen.size() == 1 && QFileInfo(chosen[0]).isDir()) {
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }
};

std::vector<std::string> run_file_dialog(QWidget *parent, const std::string &path)
{
    // The dialog would keep its history in the toolkit's own settings file,
    // outside the program's files and through no safe form (a FIFO there
    // hangs it, a link to a device is replaced): it is given nowhere to keep
    // it, a folder that cannot exist, inside the program's own file.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QCoreApplication::applicationFilePath() + QStringLiteral("/nowhere"));
    FileOrFolderPanel panel(parent, QString(), QFile::decodeName(ql_panel_folder(path).c_str()));
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setOption(QFileDialog::DontUseNativeDialog); // the native one can't be asked for a folder too
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
    struct stat st;
    if (!path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        panel.selectFile(QFile::decodeName(path.c_str()));
    if (panel.exec() != QDialog::Accepted)
        return {};
    std::vector<std::string> out;
    for (const QString &f : panel.selectedFiles()) {
        const QByteArray bytes = QFile::encodeName(f);
        out.emplace_back(bytes.constData(), static_cast<size_t>(bytes.size()));
    }
    return out;
}

// Answers whether the field was given a new path.
bool select_file(MyPickFilesResponder *self, MyPathComboBox *ns_filename)
{
    const std::vector<std::string> files =
        self->openPanel ? self->openPanel() : run_file_dialog(ns_filename->window(), ns_filename->path());
    if (files.size() != 1)
        return false;
    ns_filename->setPath(files[0]);
    return true;
}

// The field's window is where the next comparison starts; bring it up when
// a file was chosen from elsewhere, with the focus where Return compares
// (or on the other field while that is empty).
void show_field_window(MyPathComboBox *field, MyPathComboBox *other)
{
    QWidget *w = field->window();
    ql_keep_window_on_screen(w);
    w->show();
    w->raise();
    w->activateWindow();
    (other->path().empty() ? other : field)->setFocus(Qt::OtherFocusReason);
}

// A relative name as the file it names from the working folder, so the
// recent list and the last files mean the same file from anywhere; a name
// of no file is made absolute as it stands.
std::string resolved_path(const std::string &path)
{
    if (path.empty() || path[0] == '/' || path == "-") // "-": standard input, no file
        return path;
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    if (real)
        return real.get();
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.string();
}

bool is_folder(const std::string &path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Positions of the recent list, the most recently used first (where nothing
// tells two apart, the lower position first).
std::vector<int32_t> recent_by_use()
{
    std::vector<int32_t> order(static_cast<size_t>(ql_prefs_file_get_num_recent()));
    for (size_t i = 0; i < order.size(); i++)
        order[i] = static_cast<int32_t>(i);
    std::stable_sort(order.begin(), order.end(), ql_prefs_file_recent_used_after);
    return order;
}

} // namespace

std::string ql_panel_folder(const std::string &path)
{
    if (is_folder(path))
        return path;
    std::string p = path;
    while (!p.empty()) {
        const size_t slash = p.find_last_of('/');
        if (slash == std::string::npos)
            break;
        p = slash == 0 ? std::string("/") : p.substr(0, slash);
        if (is_folder(p))
            return p;
        if (p == "/")
            break;
    }
    const QByteArray home = QFile::encodeName(QDir::homePath());
    return std::string(home.constData(), static_cast<size_t>(home.size()));
}

void MyPickFilesResponder::pathFieldReturn(QObject *sender)
{
    if (!leftFileName->path().empty() && !rightFileName->path().empty())
        buttonCompareFiles(sender);
}

void MyPickFilesResponder::awakeFromNib()
{
    const char *left = nullptr;
    const char *right = nullptr;
    const char *left_label = nullptr;
    const char *right_label = nullptr;
    const int have_cmd_files = get_cmd_files(&left, &right, &left_label, &right_label);
    if (!have_cmd_files) {
        const char *chosen = get_left_file();
        left = chosen ? chosen : ql_prefs_get_last_left_file();
        right = ql_prefs_get_last_right_file();
    }
    leftFileName->setPath(left ? left : "");
    rightFileName->setPath(right ? right : "");
    leftFileName->reloadData();
    rightFileName->reloadData();

    update_message_for_file(leftFileName, leftFileStats);
    update_message_for_file(rightFileName, rightFileStats);

    if (have_cmd_files) {
        compareFiles(this, left_label, right_label);
        if (diffWindow->isVisible())
            diffWindow->activateWindow();
    }
}

void MyPickFilesResponder::buttonCompareFiles(QObject *sender)
{
    compareFiles(sender, nullptr, nullptr);
}

void MyPickFilesResponder::compareFiles(QObject *, const char *leftLabel, const char *rightLabel)
{
    // The paths, whole and resolved, are remembered and stored before the run.
    const std::string left = resolved_path(leftFileName->path());
    const std::string right = resolved_path(rightFileName->path());
    if (left != leftFileName->path()) {
        leftFileName->setPath(left);
        update_message_for_file(leftFileName, leftFileStats);
    }
    if (right != rightFileName->path()) {
        rightFileName->setPath(right);
        update_message_for_file(rightFileName, rightFileStats);
    }
    ql_prefs_set_last_left_file(left.c_str());
    ql_prefs_set_last_right_file(right.c_str());
    // Standard input ("-") is this run's alone: no recent file.
    for (const std::string *p : {&left, &right})
        if (*p != "-")
            ql_prefs_file_add_recent(p->c_str());

    // Two folders are compared in the folder window.
    if (compareFolders && is_folder(left) && is_folder(right)) {
        compareFolders(left, right, leftLabel, rightLabel);
        return;
    }

    // The comparison, with the options new comparisons start with.
    diff_opts_t opts;
    diff_load_opts_from_prefs(&opts);
    runComparison({left, right, opts, leftLabel ? leftLabel : left, rightLabel ? rightLabel : right, Run::New});
}

void MyPickFilesResponder::compareAgain(const diff_opts_t &opts, bool reversed)
{
    // Again what is on its way, or else what the window stands for: the
    // comparison on display, or the names chosen for one that was cancelled
    // before it was ever shown.
    Request r = pending_ ? *pending_ : shown_;
    if (!pending_)
        r.kind = Run::Again;
    r.opts = opts;
    if (reversed) {
        std::swap(r.left, r.right);
        std::swap(r.leftName, r.rightName);
    }
    runComparison(std::move(r));
}

const diff_opts_t &MyPickFilesResponder::comparisonOptions() const
{
    return pending_ ? pending_->opts : shown_.opts;
}

void MyPickFilesResponder::runComparison(Request r)
{
    // A new comparison in a window that shows none starts from an empty
    // one under its own title; otherwise the window keeps showing what it
    // has until the new comparison is complete.
    if (r.kind == Run::New && !diffWindow->isVisible()) {
        diff_record_release(&g_file);
        diffView->startAtTop();
        changeMenuController->menuInit();
        setTitle(r.leftName, r.rightName, "(comparing\u2026)");
        showDiffWindow();
    }
    pending_ = std::move(r);

    if (!runner_) {
        runner_ = std::make_unique<MyCompareRunner>();
        runner_->finished = [this](MyCompareRunner::Record record) { comparisonArrived(std::move(record)); };
        progress_ = new MyCompareProgress(diffView->parentWidget());
        progress_->leftBytes = [this] { return runner_->leftBytesLoaded(); };
        progress_->outputLines = [this] { return runner_->outputLinesRead(); };
        connect(progress_, &MyCompareProgress::cancelClicked, this, [this] { cancelComparison(); });
        // Closing the window ends its comparison.
        diffWindow->installEventFilter(this);
        ql_set_draw_memory_handler([this] { showingOutOfMemory(); });
    }
    runner_->start(pending_->left, pending_->right, pending_->opts);
    progress_->started();
}

void MyPickFilesResponder::comparisonArrived(MyCompareRunner::Record record)
{
    progress_->finished();
    const int32_t top = diffView->topRow();
    // The comparison it replaces is released away from the window's thread.
    MyCompareRunner::Record old(new diff_file_t{});
    std::swap(*old, g_file);
    diff_record_install(record.get());
    runner_->discard(std::move(old));
    shown_ = std::move(*pending_);
    pending_.reset();
    // Its change menu may be more than the memory left can hold.
    ql_draw_guarded([&] { comparisonEnded(shown_.kind, top); });
}

void MyPickFilesResponder::showingOutOfMemory()
{
    // Given up already, or nothing to give up: a failure with no rows has
    // nothing more to free.
    if (g_file.magic != QL_FILE_MAGIC || g_file.outcome == DIFF_OUTCOME_FAILED)
        return;
    // The comparison goes at once, here: its room is what the window needs
    // to say so.
    diff_record_out_of_memory(&g_file, std::move(g_file.f1_path), std::move(g_file.f2_path));
    std::fprintf(stderr, "qlview: %s\n", g_file.message.c_str());
    comparisonEnded(Run::New, 0);
}

void MyPickFilesResponder::cancelComparison()
{
    if (!pending_)
        return;
    runner_->cancel();
    progress_->finished();
    Request r = std::move(*pending_);
    pending_.reset();
    // Title, change menu and rows all speak of the comparison on display,
    // whatever its files held; with none on display, the window stands for
    // the names chosen, which Reload and Reverse then run.
    if (g_file.magic == QL_FILE_MAGIC) {
        setTitle(shown_.leftName, shown_.rightName, ql_compare_outcome(g_file));
    } else {
        shown_ = std::move(r);
        setTitle(shown_.leftName, shown_.rightName, "(comparison cancelled)");
    }
    emit comparisonChanged();
}

bool MyPickFilesResponder::comparing() const
{
    return pending_.has_value();
}

void MyPickFilesResponder::waitForComparison()
{
    if (runner_)
        runner_->waitForComparison();
}

bool MyPickFilesResponder::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == diffWindow && event->type() == QEvent::Close)
        cancelComparison();
    return QObject::eventFilter(watched, event);
}

void MyPickFilesResponder::setTitle(const std::string &leftName, const std::string &rightName,
                                    const std::string &outcome)
{
    title_ = ql_compare_title(leftName, rightName, outcome, kDisplayMax);
    diffWindow->setWindowTitle(ql_title_text(title_));
}

void MyPickFilesResponder::showDiffWindow()
{
    ql_fit_window_to_screen(diffWindow);
    diffWindow->show();
    diffWindow->raise();
    diffWindow->activateWindow();
}

void MyPickFilesResponder::comparisonEnded(Run kind, int32_t top)
{
    // An alert still open speaks of the comparison this one replaces.
    if (alert_) {
        alert_->close();
        alert_ = nullptr;
    }
    // The setting of similar lines changed while the comparison ran.
    if (g_file.magic == QL_FILE_MAGIC && g_file.align_similar != (ql_prefs_get_align_similar_lines() != 0))
        diff_relayout(&g_file);
    if (kind == Run::New)
        diffView->startAtTop();
    else
        diffView->keepWithinRows(top);

    // The title; a comparison that could not be made says so instead of
    // giving a count, and long names never push that out of the title.
    setTitle(shown_.leftName, shown_.rightName, ql_compare_outcome(g_file));
    if (kind == Run::New)
        showDiffWindow();

    changeMenuController->menuInit();

    // The user is told when there is no comparison to show: the diff
    // program is missing (or there but cannot be run), or it failed. Binary
    // files are a verdict, which the title and the lower pane give.
    if (!diff_is_supported() || g_file.outcome == DIFF_OUTCOME_MISSING) {
        showAlert(ql_plain_text(format("Quillon requires the Apple Developer Tools.  Please visit %s to get them.",
                                       kDiffProgramWebAddress)));
    } else if (g_file.outcome == DIFF_OUTCOME_CHANGED) {
        // Read again, it may well hold still this time.
        showAlert(ql_plain_text(g_file.message), true);
    } else if (g_file.outcome == DIFF_OUTCOME_FAILED) {
        std::string why = g_file.message;
        if (why.empty()) {
            why = g_file.exit_status >= 0
                      ? format("/usr/bin/diff ended with exit status %d.", g_file.exit_status)
                      : std::string("/usr/bin/diff did not end normally.");
        }
        showAlert(ql_plain_text(why));
    }

    diffView->update();
    // The lower pane's texts were reset with the comparison.
    if (diffView->horzView)
        diffView->horzView->update();
    emit comparisonChanged();
}

void MyPickFilesResponder::showAlert(const QString &informative, bool offerReload)
{
    // Window-modal and not waited for: the flow goes on at once.
    auto *box = new QMessageBox(diffWindow);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Critical);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(QStringLiteral("Quillon"));
    box->setText(QStringLiteral("Unable to compare the files"));
    box->setInformativeText(informative);
    // The message box guesses the format of its informative text; a path
    // holding markup must still read as itself.
    if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    box->addButton(QMessageBox::Ok);
    if (offerReload) {
        QPushButton *reload = box->addButton(QStringLiteral("Reload"), QMessageBox::AcceptRole);
        connect(reload, &QPushButton::clicked, this, [this] { compareAgain(comparisonOptions(), false); });
    }
    box->setWindowModality(Qt::WindowModal);
    connect(box, &QMessageBox::finished, this, [this, box](int code) { alertDidEnd(box, code, nullptr); });
    alert_ = box;
    box->open();
}

void MyPickFilesResponder::leftFileSelect(QObject *)
{
    const bool chosen = select_file(this, leftFileName);
    update_message_for_file(leftFileName, leftFileStats);
    if (chosen)
        show_field_window(leftFileName, rightFileName);
}

void MyPickFilesResponder::rightFileSelect(QObject *)
{
    const bool chosen = select_file(this, rightFileName);
    update_message_for_file(rightFileName, rightFileStats);
    if (chosen)
        show_field_window(rightFileName, leftFileName);
}

void MyPickFilesResponder::leftFileTextEntry(QObject *)
{
    update_message_for_file(leftFileName, leftFileStats);
}

void MyPickFilesResponder::rightFileTextEntry(QObject *)
{
    update_message_for_file(rightFileName, rightFileStats);
}

int32_t MyPickFilesResponder::numberOfItemsInComboBox(MyPathComboBox *comboBox)
{
    const int32_t n = ql_prefs_file_get_num_recent();
    comboBox->setMaxVisibleItems(n);
    return n;
}

std::string MyPickFilesResponder::comboBoxObjectValueForItemAtIndex(MyPathComboBox *, int32_t index)
{
    const std::vector<int32_t> order = recent_by_use();
    if (index < 0 || static_cast<size_t>(index) >= order.size())
        return std::string();
    const char *s = ql_prefs_file_get_recent_at_index(order[static_cast<size_t>(index)]);
    return s ? std::string(s) : std::string();
}

void MyPickFilesResponder::alertDidEnd(QMessageBox *, int, void *)
{
}
