// Start-up: works out whether two files were given (with optional labels, as
// a version-control client passes them) or none (a launch from the desktop),
// resolves the paths, tells what will be compared, warns about paths that
// cannot be examined, loads the preferences and runs the event loop.
#define QL_ASSERT_SOURCE "main"
#include "startup.h"

#include "ql_assert.h"
#include "ql_escape.h"
#include "ql_prefs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Labels are display texts and keep their limit; paths are kept whole.
constexpr size_t QL_LABEL_MAX = 1023;

constexpr std::string_view SNAPSHOT_OPTION = "--snapshot=";
// The desktop's "open with": the file chosen there becomes the left file of
// the file-choosing window; two files are compared as ever.
constexpr std::string_view LEFT_OPTION = "--left";
constexpr std::string_view HELP_OPTION = "--help";
constexpr std::string_view VERSION_OPTION = "--version";

struct opts_t {
    int32_t have_cmd_files = 0;
    std::string left_path;
    std::string right_path;
    std::string left_label;
    std::string right_label;
    int32_t load_prefs = 0;
    // Picture mode: write the window to this file instead of showing it.
    std::string snapshot_path;
    // The left file given by --left FILE alone, resolved.
    std::string chosen_left_path;
};

opts_t g_opts;

std::string label_text(std::string_view s)
{
    return std::string(s.substr(0, QL_LABEL_MAX));
}

std::string resolve_path(const char *arg)
{
    if (std::strcmp(arg, "-") == 0)
        return arg; // standard input, as for the diff program

    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(arg, nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string(arg);
}

void warn_if_cannot_stat(const std::string &path)
{
    if (path == "-")
        return;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        const int err = errno;
        // Names reach the terminal in their shown form: a name holding an
        // escape sequence must not drive the terminal.
        std::fprintf(stderr, "...Cannot stat %s: %s (will treat as empty)\n", ql_escaped_text(path).c_str(),
                     std::strerror(err));
    }
}

void print_help()
{
    std::fputs("Usage: qlview [-u] [-L <left-label> -L <right-label>] <left-file> <right-file>\n"
               "       qlview --snapshot=<file.png> [-u] [-L <left-label> -L <right-label>] <left-file> "
               "<right-file>\n"
               "       qlview --left [<left-file> [<right-file>]]\n"
               "       qlview --help | --version\n"
               "Shows two text files side by side, aligned row for row, with their differences marked.\n"
               "Without files it opens a window in which to choose them. Two folders open a window\n"
               "listing both trees, each changed file one step from its comparison.\n"
               "\n"
               "  -u                 accepted and ignored, as diff's unified format (svn passes it)\n"
               "  -L <label>         shown in place of a file's name: the first names the left file,\n"
               "                     the second the right file\n"
               "  --left <file>      opens the window for choosing files with <file> as the left file;\n"
               "                     every argument after --left is a file name\n"
               "  --snapshot=<file>  writes a PNG picture of the window to <file> instead of showing it\n"
               "  --help             shows this text\n"
               "  --version          shows the version\n"
               "\n"
               "--snapshot= and --left are options only before the other arguments, and --help and\n"
               "--version only alone; elsewhere the same text is a label or a file name.\n",
               stdout);
}

} // namespace

void usage()
{
    std::fprintf(stderr, "Usage: qlview [-u] [-L <left-label> -L <right-label>] <left-file> <right-file>\n");
    std::fprintf(stderr, "Note that -u is ignored, but supported for default svn diff behavior.\n");
    std::exit(1);
}

int get_cmd_files(const char **left_path, const char **right_path, const char **left_label,
                  const char **right_label)
{
    *left_path = *right_path = *left_label = *right_label = nullptr;
    if (g_opts.have_cmd_files == 0)
        return 0;
    *left_path = g_opts.left_path.c_str();
    *right_path = g_opts.right_path.c_str();
    if (!g_opts.left_label.empty())
        *left_label = g_opts.left_label.c_str();
    if (!g_opts.right_label.empty())
        *right_label = g_opts.right_label.c_str();
    return 1;
}

const char *get_left_file()
{
    return g_opts.chosen_left_path.empty() ? nullptr : g_opts.chosen_left_path.c_str();
}

const char *get_snapshot_path()
{
    return g_opts.snapshot_path.empty() ? nullptr : g_opts.snapshot_path.c_str();
}

ql_command_line_t ql_startup_command_line(int argc, char **argv)
{
    ql_command_line_t cl;
    if (argc <= 0)
        return cl; // a vector without even the program's name
    int i = 1;
    for (; i < argc; i++) {
        const std::string_view a = argv[i];
        if (a == LEFT_OPTION) {
            // Its value is a file whatever it reads like, and so is every
            // argument after it: it ends the program's own options.
            cl.files_only = true;
            i++;
            break;
        }
        if (a.starts_with(SNAPSHOT_OPTION)) {
            cl.snapshot = argv[i] + SNAPSHOT_OPTION.size();
            cl.bad_snapshot |= a.size() == SNAPSHOT_OPTION.size(); // no file named
        } else
            break;
    }
    cl.first = i;
    return cl;
}

int ql_startup_main(int argc, char **argv, int (*event_loop)(int argc, char **argv))
{
    g_opts = opts_t{};
    g_opts.load_prefs = 1;
    QL_ASSERT(argv != NULL);

    // The program's own options stand before the command line proper (-u,
    // -L, the files): from the first other argument on, a text that looks
    // like an option is a label or a file.
    const ql_command_line_t own = ql_startup_command_line(argc, argv);
    const int first = own.first;
    const bool left_option = own.files_only;
    if (own.bad_snapshot)
        usage();
    // Asked for alone: with anything else the same text names a file.
    if (argc == 2 && (argv[1] == HELP_OPTION || argv[1] == VERSION_OPTION)) {
        if (argv[1] == HELP_OPTION)
            print_help();
        else
            std::printf("qlview (Quillon) %s\n", QL_VERSION);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (own.snapshot)
        g_opts.snapshot_path = own.snapshot;
    std::vector<const char *> args{argv[0]};
    args.insert(args.end(), argv + first, argv + argc);
    const size_t count = args.size();

    bool have_files = false;
    if (count == 2 && left_option) {
        g_opts.chosen_left_path = resolve_path(args[1]);
    } else if (count == 2) {
        // A launch from the desktop may pass the process serial number.
        if (std::strncmp(args[1], "-psn_", 5) != 0)
            usage();
    } else if (count >= 3) {
        have_files = true;
    }

    if (have_files) {
        for (size_t i = 0; i + 2 < count && !left_option; i++) {
            if (std::strcmp(args[i], "-L") != 0)
                continue;
            const char *value = args[i + 1];
            if (g_opts.left_label.empty())
                g_opts.left_label = label_text(value);
            else if (g_opts.right_label.empty())
                g_opts.right_label = label_text(value);
            else
                usage();
            i++; // the value is never read as an option
        }

        // Standard input can be read once, for one side.
        if (std::strcmp(args[count - 2], "-") == 0 && std::strcmp(args[count - 1], "-") == 0)
            usage();
        g_opts.left_path = resolve_path(args[count - 2]);
        g_opts.right_path = resolve_path(args[count - 1]);
        if (g_opts.left_label.empty())
            g_opts.left_label = label_text(g_opts.left_path);
        if (g_opts.right_label.empty())
            g_opts.right_label = label_text(g_opts.right_path);

        std::fprintf(stderr, "Quillon comparing...\n   %s (%s)\n   %s (%s)\n",
                     ql_escaped_text(g_opts.left_label).c_str(), ql_escaped_text(g_opts.left_path).c_str(),
                     ql_escaped_text(g_opts.right_label).c_str(), ql_escaped_text(g_opts.right_path).c_str());
        g_opts.have_cmd_files = 1;
    }

    if (g_opts.have_cmd_files) {
        warn_if_cannot_stat(g_opts.left_path);
        warn_if_cannot_stat(g_opts.right_path);
    }

    if (g_opts.load_prefs)
        ql_prefs_init();

    return event_loop(argc, argv);
}
