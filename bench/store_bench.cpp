// Loading the preference store within bounded memory and time: start-up's
// load (and one save) on stores of every size, each in a child of its own so
// that its peak resident memory is its own. Prints, per store, the median
// load time, the time of one save, and the growth of the peak memory over a
// start with no store; the target is a growth of at most 32 MiB for any
// store, however large the file.
//
//   store_bench [--runs N]

#include "ql_prefs.h"
#include "vm_hwm.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Figures {
    double load_ms = 0, save_ms = 0;
    long peak_growth_kib = 0;
};

// In a child: the peak before, the load, one save, the peak after.
Figures measure(const std::string &config)
{
    int fds[2];
    if (pipe(fds) != 0)
        std::exit(2);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        Figures f;
        const long before = vm_hwm_kib(getpid());
        const auto t0 = std::chrono::steady_clock::now();
        ql_prefs_init();
        const auto t1 = std::chrono::steady_clock::now();
        ql_prefs_set_tab_width(8);
        const auto t2 = std::chrono::steady_clock::now();
        f.load_ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
        f.save_ms = std::chrono::duration<double, std::milli>(t2 - t1).count();
        f.peak_growth_kib = vm_hwm_kib(getpid()) - before;
        (void)!write(fds[1], &f, sizeof f);
        _exit(0);
    }
    close(fds[1]);
    Figures f;
    if (read(fds[0], &f, sizeof f) != static_cast<ssize_t>(sizeof f))
        f.peak_growth_kib = -1;
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return f;
}

std::string recent_list(size_t n, size_t name_len)
{
    std::string s = "{\"tab_width\": 4, \"recent_files\": [";
    for (size_t i = 0; i < n; i++)
        s += std::string(i ? "," : "") + "{\"name\": \"/" + std::string(name_len, 'p') + std::to_string(i) +
             "\", \"atime\": " + std::to_string(i) + "}";
    return s + "]}";
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 5;
    for (int i = 1; i + 1 < argc; i++)
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[++i]));
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/ql-store-bench-XXXXXX";
    if (!mkdtemp(dir.data()))
        return 2;

    struct Case {
        const char *name;
        std::string bytes; // empty: no store at all
    };
    std::vector<Case> cases;
    cases.push_back({"no store", ""});
    cases.push_back({"32 recent files of 100 bytes", recent_list(32, 100)});
    cases.push_back({"20 000 short recent files (1 MiB)", recent_list(18000, 20)});
    cases.push_back({"350 000 empty records (1 MiB)", "{\"recent_files\": [" + [] {
                         std::string s = "{}";
                         for (int i = 1; i < 349000; i++)
                             s += ",{}";
                         return s;
                     }() + "]}"});
    cases.push_back({"one 1 MiB path", "{\"last_left\": \"/" + std::string(1000000, 'x') + "\"}"});
    cases.push_back({"200 000 recent files (9 MiB)", recent_list(200000, 30)});
    cases.push_back({"100 MiB store", "{\"x\": \"" + std::string(100u << 20, 'x') + "\"}"});

    std::printf("%-36s %10s %10s %12s\n", "store", "load ms", "save ms", "peak +KiB");
    long base = 0, worst = 0;
    for (const Case &c : cases) {
        std::vector<double> load, save;
        std::vector<long> peak;
        for (int r = 0; r < runs; r++) {
            const std::string config = dir + "/c" + std::to_string(r);
            std::filesystem::create_directories(config + "/quillon");
            if (!c.bytes.empty())
                std::ofstream(config + "/quillon/org.quillon.qlview.json", std::ios::binary) << c.bytes;
            const Figures f = measure(config);
            std::filesystem::remove_all(config);
            load.push_back(f.load_ms);
            save.push_back(f.save_ms);
            peak.push_back(f.peak_growth_kib);
        }
        std::sort(load.begin(), load.end());
        std::sort(save.begin(), save.end());
        std::sort(peak.begin(), peak.end());
        const long p = peak[peak.size() / 2];
        if (c.bytes.empty())
            base = p;
        worst = std::max(worst, p - base);
        std::printf("%-36s %10.2f %10.2f %12ld\n", c.name, load[load.size() / 2], save[save.size() / 2], p);
    }
    std::filesystem::remove_all(dir);
    const bool ok = worst <= 32 * 1024;
    std::printf("worst growth over no store: %ld KiB (target <= 32768 KiB): %s\n", worst, ok ? "met" : "MISSED");
    return ok ? 0 : 1;
}
