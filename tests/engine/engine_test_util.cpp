/*
 * Makes fixtures for the engine tests, runs comparisons on them and turns the resulting record
 * into text rows. Files and scripts live in a TempDir, which has to outlive the comparisons that
 * read them. A test lets compare_texts or compare_ends_by_itself fill its record, then passes that
 * record to rows_of.
 */
#include "engine_test_util.h"
#include "../hang_guard.h"

#include <atomic>
#include <thread>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace qltest {

TempDir::TempDir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "ql-engine-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable, NUL-terminated copy.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr)
        std::abort();
    path_ = buf.data();
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

TmpdirIn::TmpdirIn(const std::string &dir)
{
    const char *old = getenv("TMPDIR");
    // Unset is kept apart from empty, so the destructor can restore either state.
    had_ = old != nullptr;
    old_ = old ? old : "";
    setenv("TMPDIR", dir.c_str(), 1);
}

TmpdirIn::~TmpdirIn()
{
    if (had_)
        setenv("TMPDIR", old_.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

std::string TempDir::write(const std::string &name, const std::string &content) const
{
    std::string p = path_ + "/" + name;
    std::ofstream(p, std::ios::binary) << content;
    return p;
}

std::string TempDir::script(const std::string &name, const std::string &body) const
{
    std::string p = write(name, "#!/bin/sh\n" + body + "\n");
    chmod(p.c_str(), 0755);
    return p;
}

namespace {

std::string left_text(const diff_file_t *f, int32_t line)
{
    return f->bytes + f->newlines[line];
}

std::string right_text(const diff_t *d, int32_t k)
{
    const char *s = d->changes[k];
    return s[0] == '>' ? s + 2 : s;
}

} // namespace

std::vector<std::string> rows_of(diff_file_t *f)
{
    std::vector<std::string> rows;
    auto add = [&](const char *kind, int32_t left, const std::string &right) {
        rows.push_back(std::string(kind) + "|" + std::to_string(left) + "|" + right);
    };
    for (int32_t l = -1; l < f->n_newlines; l++) {
        diff_t *d = diff_get_diff_for_line(f, l);
        if (d == nullptr || d->type == DIFF_ADDED) {
            if (l < 0)
                add("blank", -1, "");
            else
                add("same", l, left_text(f, l));
        }
        if (d == nullptr)
            continue;
        if (d->type == DIFF_ADDED) {
            for (int32_t k = 0; k < d->n_changes; k++)
                add("added", -1, right_text(d, k));
        } else if (d->type == DIFF_REMOVED) {
            for (int32_t k = 0; k < d->n_deletes; k++)
                add("removed", d->deletes[k], "");
        } else {
            int32_t n = d->n_changes > d->n_deletes ? d->n_changes : d->n_deletes;
            for (int32_t k = 0; k < n; k++)
                add("changed", k < d->n_deletes ? d->deletes[k] : -1,
                    k < d->n_changes ? right_text(d, k) : "");
        }
        l += d->f1_n_lines - 1;
    }
    return rows;
}

void compare_texts(const TempDir &dir, const std::string &left, const std::string &right,
                   diff_file_t *f, const diff_opts_t *opts)
{
    std::string a = dir.write("left", left), b = dir.write("right", right);
    diff_opts_t none{};
    diff_file(a.c_str(), b.c_str(), f, opts ? opts : &none);
}

bool compare_ends_by_itself(const std::string &left, const std::string &right, diff_file_t *f)
{
    std::atomic<bool> done{false};
    std::thread run([&] {
        diff_opts_t opts{};
        diff_file(left.c_str(), right.c_str(), f, &opts);
        done = true;
    });
    const bool ended = eventually([&] { return done.load(); });
    // The result is already taken, so an end brought about by the cancel still counts as false.
    // The join must follow, as the thread uses this function's locals by reference.
    if (!ended)
        diff_cancel();
    run.join();
    return ended;
}

} // namespace qltest
