// The application's event loop: the interface is built and woken, then
// the loop runs until the user quits. In picture mode the window is drawn
// once into a PNG file instead.
#include "application.h"

#include <QApplication>
#include <QClipboard>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>
#include <unistd.h>

#include "MyCompareRunner.h"
#include "diff.h"
#include "drawing_threads.h"
#include "interface.h"
#include "picture.h"
#include "plain_text.h"
#include "platform_messages.h"
#include "ql_escape.h"
#include "startup.h"

namespace {

bool env_set(const char *name)
{
    const char *v = std::getenv(name);
    return v && *v;
}

// The arguments meant for the window system: the program name and the
// options before the files. The file names and the label values are never
// read as its options, so a file named "-reverse" or "-platform" is only a
// file.
std::vector<char *> window_system_args(int argc, char **argv)
{
    const ql_command_line_t own = ql_startup_command_line(argc, argv);
    std::vector<char *> rest(argv + own.first, argv + argc);
    // Two or more: the last two are the files; one alone is the desktop's
    // process serial number. After --left all are files.
    rest.resize(rest.size() >= 2 && !own.files_only ? rest.size() - 2 : 0);

    std::vector<char *> out{argv[0]};
    for (size_t i = 0; i < rest.size(); i++) {
        if (std::strcmp(rest[i], "-L") == 0) {
            i++;
            continue;
        }
        out.push_back(rest[i]);
    }
    out.push_back(nullptr);
    return out;
}

// The user chose a window-system platform: "-platform NAME" among the
// window system's arguments, or QT_QPA_PLATFORM.
bool platform_named(const std::vector<char *> &args)
{
    if (env_set("QT_QPA_PLATFORM"))
        return true;
    for (const char *a : args)
        if (a && (std::strcmp(a, "-platform") == 0 || std::strncmp(a, "-platform=", 10) == 0))
            return true;
    return false;
}

// What is said when the window system cannot start: most often a display
// that is named but not there (a closed session, a stale DISPLAY over ssh).
std::string start_failure_text(bool platform_named)
{
    std::string where;
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        if (!env_set(name))
            continue;
        where += std::string(where.empty() ? "" : " or ") + "\"" + ql_escaped_text(std::getenv(name)) + "\" (" +
                 name + ")";
    }
    std::string text = "qlview: ";
    if (platform_named || where.empty())
        text += "the window system could not be started (the platform chosen by -platform or QT_QPA_PLATFORM)";
    else
        text += "cannot connect to the display " + where;
    return text + "; use --snapshot=FILE.png to write a picture instead\n";
}

// Offscreen platform set-up of picture mode: one 800x600 screen at one
// pixel per point, given to the platform as a configuration file that
// lives until the application object has read it.
class PictureScreen {
public:
    PictureScreen()
    {
        const char *tmp = std::getenv("TMPDIR");
        path_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/qlview-screen-XXXXXX";
        const int fd = mkstemp(path_.data());
        if (fd < 0) {
            path_.clear();
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            return;
        }
        static const char config[] =
            "{\"screens\":[{\"name\":\"Quillon\",\"x\":0,\"y\":0,\"width\":800,\"height\":600,"
            "\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1}],\"windowFrameMargins\":false}\n";
        const bool ok = write(fd, config, sizeof config - 1) == static_cast<ssize_t>(sizeof config - 1);
        close(fd);
        setenv("QT_QPA_PLATFORM", ok ? ("offscreen:configfile=" + path_).c_str() : "offscreen", 1);
    }
    ~PictureScreen() { done(); }
    void done()
    {
        if (!path_.empty())
            unlink(path_.c_str());
        path_.clear();
    }
    PictureScreen(const PictureScreen &) = delete;
    PictureScreen &operator=(const PictureScreen &) = delete;

private:
    std::string path_;
};

} // namespace

int ql_application_main(int argc, char **argv)
{
    const char *snapshot = get_snapshot_path();
    std::vector<char *> qt_args = window_system_args(argc, argv);
    int qt_argc = static_cast<int>(qt_args.size()) - 1;
    const bool named = platform_named(qt_args);
    std::optional<PictureScreen> screen;
    // Nobody could cancel a wait for a FIFO's writer in picture mode.
    if (snapshot)
        diff_set_wait_for_writers(false);
    if (snapshot && !named) {
        // The same files give the same picture everywhere, no display needed.
        screen.emplace();
    } else if (!snapshot && !named && !env_set("DISPLAY") && !env_set("WAYLAND_DISPLAY")) {
        std::fputs("qlview: no display available (DISPLAY and WAYLAND_DISPLAY are not set); "
                   "use --snapshot=FILE.png to write a picture instead\n",
                   stderr);
        return 1;
    }

    ql_quiet_platform_messages();
    ql_prepare_for_low_memory();
    if (!ql_keep_drawing_threads()) {
        // Told, and ended at once: a drawing or the pool's end would wait
        // for ever on the thread that was not made.
        if (snapshot)
            std::fprintf(stderr, "qlview: cannot make the picture for %s: there is not enough memory to start\n",
                         ql_plain_text(snapshot).toUtf8().constData());
        else
            std::fputs("qlview: there is not enough memory to start\n", stderr);
        std::fflush(nullptr);
        std::_Exit(1);
    }
    ql_platform_start_begin(start_failure_text(named));
    QApplication app(qt_argc, qt_args.data());
    ql_platform_start_end();
    if (screen)
        screen->done();
    std::unique_ptr<ql_interface> ui = ql_interface_load();
    if (snapshot)
        return ql_picture_write(*ui, snapshot);
    const int status = app.exec();
    // Quit, or the last window closed. Every setting was stored when it
    // changed. A comparison still running is ended the way a signal ends
    // it (its diff program killed, the private copies of piped inputs
    // removed), and the process ends at once: waiting for that
    // comparison's thread to stop and free its partial record, and for the
    // windows and the window system's connection to be taken down one by
    // one, kept the user waiting long after the windows had gone. Only a
    // clipboard this program owns is worth that teardown, which hands it
    // to the desktop's clipboard manager.
    if (!QGuiApplication::clipboard()->ownsClipboard()) {
        std::fflush(nullptr);
        diff_discard_at_signal();
        std::_Exit(status);
    }
    return status;
}
