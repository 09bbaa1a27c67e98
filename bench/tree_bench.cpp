// Folder comparison against the diff program's recursive quiet mode, on the
// same pair in the same run, warm cache:
//  - two generated trees of 100 000 files in 20 000 folders, 1 % of the files
//    changed, 0.5 % added, 0.5 % removed;
//  - a copy of the system's C headers against another copy with a few edits.
// Prints the median scan time of folder_scan and of `diff -rq`, their ratio
// (the goal is at most 1.0), and the memory beyond the names per entry: the
// growth of the peak resident memory of a child that scans once, less the
// names' bytes, divided by the entries.
//
//   tree_bench [--runs N] [--dir SCRATCH] [--headers /usr/include]

#include "folder.h"
#include "vm_hwm.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

double now_s()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void write_file(const fs::path &p, const std::string &bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

// 200 top folders of 99 folders each (20 000 folders), 5 files in each of
// the inner ones (99 000 files) and 5 in each top folder (1 000 more).
void generate(const fs::path &root)
{
    fs::path l = root / "L", r = root / "R";
    if (fs::exists(root / "done"))
        return;
    fs::remove_all(root);
    std::mt19937_64 rng(18);
    std::string text;
    long n = 0;
    for (int top = 0; top < 200; top++) {
        for (int sub = -1; sub < 99; sub++) {
            fs::path rel = "top" + std::to_string(top);
            if (sub >= 0)
                rel /= "sub" + std::to_string(sub);
            fs::create_directories(l / rel);
            fs::create_directories(r / rel);
            for (int f = 0; f < 5; f++, n++) {
                size_t size = 200 + rng() % 6000;
                text.assign(size, 'a');
                for (size_t k = 0; k < size; k++)
                    text[k] = (k % 61 == 60) ? '\n' : static_cast<char>('a' + rng() % 26);
                std::string name = "file" + std::to_string(f) + ".txt";
                int pick = static_cast<int>(n % 200); // 2 in 200 changed, 1 added, 1 removed
                if (pick != 7)
                    write_file(l / rel / name, text);
                if (pick == 3)
                    text[size / 2] ^= 1; // same size, other bytes
                else if (pick == 5)
                    text += "one more line\n";
                else if (pick == 7)
                    name = "new" + name; // only on the right
                if (pick != 9) // pick 9: only on the left
                    write_file(r / rel / name, text);
            }
        }
    }
    write_file(root / "done", "");
}

void copy_headers(const fs::path &headers, const fs::path &root)
{
    if (fs::exists(root / "done"))
        return;
    fs::remove_all(root);
    fs::create_directories(root);
    auto opts = fs::copy_options::recursive | fs::copy_options::copy_symlinks;
    fs::copy(headers, root / "L", opts);
    fs::copy(headers, root / "R", opts);
    // A few edits: appended lines, a removed file, an added one.
    int edits = 0;
    for (auto &e : fs::recursive_directory_iterator(root / "R")) {
        if (!e.is_regular_file() || e.is_symlink())
            continue;
        if (edits < 5)
            std::ofstream(e.path(), std::ios::app) << "/* edited */\n";
        else if (edits == 5)
            fs::remove(e.path());
        else
            break;
        edits++;
    }
    write_file(root / "R" / "added_by_bench.h", "#define ADDED 1\n");
    write_file(root / "done", "");
}

double time_scan(const fs::path &l, const fs::path &r, folder_counts_t *c, size_t *entries)
{
    double t0 = now_s();
    folder_tree_t t;
    folder_scan(&t, l.c_str(), r.c_str(), nullptr, nullptr);
    double t1 = now_s();
    *c = t.counts;
    *entries = t.entries.size();
    return t1 - t0;
}

double time_diff(const fs::path &l, const fs::path &r)
{
    std::string cmd = "/usr/bin/diff -rq -- '" + l.string() + "' '" + r.string() + "' >/dev/null 2>&1";
    double t0 = now_s();
    int rc = std::system(cmd.c_str());
    (void)rc;
    return now_s() - t0;
}

// The growth of the peak memory over one scan, per entry, with the names'
// bytes taken out; measured in a fresh process of its own (tree_bench
// --measure L R), so that nothing of this one counts.
double measure_here(const char *l, const char *r)
{
    long before = vm_hwm_kib(getpid());
    folder_tree_t t;
    folder_scan(&t, l, r, nullptr, nullptr);
    long after = vm_hwm_kib(getpid());
    return (static_cast<double>(after - before) * 1024.0 - static_cast<double>(t.names.size())) /
           static_cast<double>(t.entries.size());
}

double bytes_per_entry(const fs::path &l, const fs::path &r)
{
    std::string cmd = "/proc/" + std::to_string(getpid()) + "/exe --measure '" + l.string() + "' '" + r.string() + "'";
    FILE *p = popen(cmd.c_str(), "r");
    double per = -1;
    if (p) {
        if (std::fscanf(p, "%lf", &per) != 1)
            per = -1;
        pclose(p);
    }
    return per;
}

void run(const char *what, const fs::path &l, const fs::path &r, int runs)
{
    folder_counts_t c{};
    size_t entries = 0;
    time_scan(l, r, &c, &entries); // warm the cache
    time_diff(l, r);
    std::vector<double> ours, theirs;
    for (int i = 0; i < runs; i++) {
        ours.push_back(time_scan(l, r, &c, &entries));
        theirs.push_back(time_diff(l, r));
    }
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    double a = ours[ours.size() / 2], b = theirs[theirs.size() / 2];
    std::printf("%s: %zu entries (%s)\n", what, entries, folder_counts_text(&c).c_str());
    std::printf("  folder_scan %.3f s   diff -rq %.3f s   ratio %.2f (goal <= 1.00)\n", a, b, a / b);
    std::printf("  memory beyond the names: %.0f bytes per entry (goal <= 300), record %zu bytes\n",
                bytes_per_entry(l, r), sizeof(folder_entry_t));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && !std::strcmp(argv[1], "--measure")) {
        std::printf("%.1f\n", measure_here(argv[2], argv[3]));
        return 0;
    }
    int runs = 3;
    fs::path scratch = fs::temp_directory_path() / "ql_tree_bench";
    fs::path headers = "/usr/include";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--runs"))
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--dir"))
            scratch = argv[i + 1];
        else if (!std::strcmp(argv[i], "--headers"))
            headers = argv[i + 1];
    }
    std::printf("threads: %u cores\n", std::thread::hardware_concurrency());
    generate(scratch / "generated");
    run("generated", scratch / "generated" / "L", scratch / "generated" / "R", runs);
    if (fs::is_directory(headers)) {
        copy_headers(headers, scratch / "headers");
        run("headers", scratch / "headers" / "L", scratch / "headers" / "R", runs);
    }
    return 0;
}
