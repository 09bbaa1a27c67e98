// Files that change under the window: the two compared files are watched
// (each file, and its folder, so that a file replaced by a rename, as
// editors save through a temporary file, is seen too). Changes are let
// settle: a burst of writes ends in one reload, a quiet moment after the
// last. A file removed is told and the comparison on display stays; one
// that comes back is compared again. Only regular files are watched: a
// pipe, a device or a copy of standard input can't be read again.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <functional>
#include <string>

#include "safe_file.h"

class MyFileWatch : public QObject {
    Q_OBJECT
public:
    explicit MyFileWatch(QObject *parent = nullptr);

    // How long the files must be quiet before the reload.
    static constexpr int kQuietMs = 300;

    // Runs the comparison on display again.
    std::function<void()> reload;
    // Tells the user what happened to the files ("The right file was
    // removed"); an empty text takes the message back.
    std::function<void(const std::string &)> tell;

    // Watches these two files (what of them can be watched), in place of
    // any watched before; the same pair again keeps what was seen of them.
    void watch(const std::string &left, const std::string &right);
    void stop();

    // A change was seen: the quiet moment starts again.
    void noteChange();
    // After the quiet moment: compares what the files are now with what
    // they were, and reloads or tells.
    void settle();

    // Whether that side (0 left, 1 right) is watched; the paths watched.
    bool watching(int side) const { return sides_[side].watched; }
    QStringList watchedPaths() const;
    const QTimer &quietTimer() const { return quiet_; }

    // Whether a path names something that may be watched: a regular file
    // (or nothing yet) outside /dev, /proc and /sys, not standard input.
    static bool watchable(const std::string &path);

private:
    struct Side {
        std::string path;
        bool watched = false;
        bool present = false;
        ql_file_id_t id;
    };
    void rewatch();

    QFileSystemWatcher watcher_;
    QTimer quiet_;
    Side sides_[2];
};
