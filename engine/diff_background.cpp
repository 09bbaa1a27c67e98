#define QL_ASSERT_SOURCE "diff"
#include "diff_background.h"
#include "diff_private.h"

#include <cstdio>
#include <sys/mman.h>
#include <utility>

namespace {

thread_local diff_progress_t *t_progress = nullptr;
thread_local int64_t t_lines = 0;

} // namespace

void diff_progress_attach(diff_progress_t *p)
{
    t_progress = p;
    t_lines = 0;
}

void diff_progress_cancel(diff_progress_t *p)
{
    p->cancelled.store(true);
    diff_cancel();
}

void diff_progress_left_loaded(int64_t bytes)
{
    if (t_progress)
        t_progress->left_bytes.store(bytes, std::memory_order_relaxed);
}

void diff_progress_output_line()
{
    if (t_progress)
        t_progress->output_lines.store(++t_lines, std::memory_order_relaxed);
}

bool diff_progress_defer_exit(int status)
{
    if (t_progress == nullptr)
        return false;
    t_progress->exit_status.store(status);
    return true;
}

void diff_progress_catch_up_cancel()
{
    // A cancel that came before the run began was cleared by its start.
    if (t_progress && t_progress->cancelled.load())
        diff_cancel();
}

void diff_record_install(diff_file_t *from)
{
    if (g_file.magic == QL_FILE_MAGIC)
        diff_release_record(&g_file);
    g_file = std::move(*from);
    *from = diff_file_t{};
}

void diff_record_out_of_memory(diff_file_t *f, std::string left, std::string right)
{
    diff_record_release(f);
    f->magic = QL_FILE_MAGIC;
    f->exit_status = -1;
    f->outcome = DIFF_OUTCOME_FAILED;
    f->f1_path = std::move(left);
    f->f2_path = std::move(right);
    f->message = DIFF_NO_MEMORY;
    diff_layout(f);
}

bool diff_room_to_show(const diff_file_t *f)
{
    // A fixed part for the window system's own needs (its drawing threads'
    // stacks among them), and a part for each difference.
    const size_t want = (size_t{96} << 20) + static_cast<size_t>(f->n_diffs) * 256;
    // Only address space is asked for, and given back at once: what a
    // limit on it (ulimit -v) leaves is what counts.
    void *p = mmap(nullptr, want, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        return false;
    munmap(p, want);
    return true;
}

void diff_record_release(diff_file_t *f)
{
    if (f->magic == QL_FILE_MAGIC)
        diff_release_record(f);
    *f = diff_file_t{};
}
