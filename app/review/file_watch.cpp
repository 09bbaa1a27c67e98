/*
 * Turns the notices of a file system watcher into one reload or message per burst of changes.
 * watch() records what both sides are, each notice restarts the quiet_ timer through noteChange(),
 * and its timeout runs settle(), which compares each side with what sides_ remembers. rewatch()
 * picks its paths by the present flags, so settle() updates those before calling it.
 */
#include "file_watch.h"

#include <QFile>
#include <sys/stat.h>

namespace {

QString name_of(const std::string &path)
{
    return QFile::decodeName(QByteArray(path.data(), qsizetype(path.size())));
}

// The folder to watch for a path: "/tmp/a" gives "/tmp", "/a" gives "/", and a bare "a" gives ".".
std::string folder_of(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

MyFileWatch::MyFileWatch(QObject *parent) : QObject(parent)
{
    quiet_.setSingleShot(true);
    quiet_.setInterval(kQuietMs);
    connect(&quiet_, &QTimer::timeout, this, &MyFileWatch::settle);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &MyFileWatch::noteChange);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &MyFileWatch::noteChange);
}

bool MyFileWatch::watchable(const std::string &path)
{
    if (path.empty() || path == "-")
        return false;
    for (const char *dir : {"/dev/", "/proc/", "/sys/"})
        if (path.starts_with(dir))
            return false;
    // stat() follows links, so a link to a regular file counts as one.
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return true; // nothing there yet: its folder tells when it comes
    return S_ISREG(st.st_mode);
}

void MyFileWatch::watch(const std::string &left, const std::string &right)
{
    // The same pair keeps its recorded identities and a running quiet timer; going through stop()
    // would lose a change that was noticed but not yet settled.
    if (sides_[0].path == left && sides_[1].path == right && (sides_[0].watched || sides_[1].watched)) {
        rewatch();
        return;
    }
    stop();
    const std::string paths[2] = {left, right};
    for (int i = 0; i < 2; i++) {
        Side &s = sides_[i];
        s.path = paths[i];
        s.watched = watchable(s.path);
        s.present = s.watched && ql_file_identity(s.path, &s.id);
    }
    rewatch();
}

void MyFileWatch::stop()
{
    quiet_.stop();
    const QStringList all = watcher_.files() + watcher_.directories();
    if (!all.isEmpty())
        watcher_.removePaths(all);
    for (Side &s : sides_)
        s = Side{};
}

void MyFileWatch::rewatch()
{
    // A file replaced by a rename is a new file: its watch went with the
    // old one and is made again.
    QStringList want;
    for (const Side &s : sides_) {
        if (!s.watched)
            continue;
        // The folder is wanted even while the file is missing, since its notice is what reveals
        // the file's return.
        want << name_of(folder_of(s.path));
        if (s.present)
            want << name_of(s.path);
    }
    const QStringList files = watcher_.files();
    if (!files.isEmpty())
        watcher_.removePaths(files);
    want.removeDuplicates();
    const QStringList dirs = watcher_.directories();
    QStringList add;
    for (const QString &p : want)
        if (!dirs.contains(p))
            add << p;
    if (!add.isEmpty())
        watcher_.addPaths(add);
}

QStringList MyFileWatch::watchedPaths() const
{
    return watcher_.files() + watcher_.directories();
}

void MyFileWatch::noteChange()
{
    quiet_.start();
}

void MyFileWatch::settle()
{
    // settle() can also be called directly; a timeout still pending would then run it a second
    // time.
    quiet_.stop();
    bool changed = false;
    bool gone[2] = {false, false};
    for (int i = 0; i < 2; i++) {
        Side &s = sides_[i];
        if (!s.watched)
            continue;
        ql_file_id_t id;
        const bool present = ql_file_identity(s.path, &id);
        if (!present) {
            // Only the step from present to missing counts, so a file that stays away is told
            // once.
            gone[i] = s.present;
            s.present = false;
            continue;
        }
        if (!s.present || !(id == s.id))
            changed = true;
        s.present = true;
        s.id = id;
    }
    rewatch();
    // A side still missing keeps its message until it comes back.
    const bool missing[2] = {sides_[0].watched && !sides_[0].present, sides_[1].watched && !sides_[1].present};
    // A side lost earlier counts in the text: left gone before and right gone now gives "Both
    // files were removed".
    if (gone[0] || gone[1]) {
        if (tell)
            tell(missing[0] && missing[1] ? "Both files were removed"
                 : missing[0]             ? "The left file was removed"
                                          : "The right file was removed");
        return;
    }
    // A change on one side while the other is missing causes no reload yet; the missing side's
    // return sets changed and brings it.
    if (changed && !missing[0] && !missing[1]) {
        if (tell)
            tell(std::string());
        if (reload)
            reload();
    }
}
