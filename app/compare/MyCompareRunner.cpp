#include "MyCompareRunner.h"

#include <cstdio>
#include <malloc.h>
#include <pthread.h>
#include <cstdlib>
#include <functional>
#include <new>
#include <system_error>
#include <utility>

#include "diff_background.h"
#include "ql_prefs.h"

struct MyCompareRunner::Run {
    uint64_t id = 0;
    diff_progress_t progress;
    Record record{new diff_file_t{}};
    int32_t tab_width = 0; // the one its line widths were measured with
    std::thread thread;
};

void MyCompareRunner::RecordDeleter::operator()(diff_file_t *f) const
{
    diff_record_release(f);
    delete f;
}

MyCompareRunner::MyCompareRunner(QObject *parent) : QObject(parent)
{
}

MyCompareRunner::~MyCompareRunner()
{
    cancel();
    if (previous_.joinable())
        previous_.join();
}

void ql_prepare_for_low_memory()
{
    // Each thread that allocates would get an arena of its own, 64 MiB of
    // address space each: two are enough for a window and its comparison.
    mallopt(M_ARENA_MAX, 2);

    pthread_attr_t attr;
    if (pthread_getattr_default_np(&attr) != 0)
        return;
    size_t size = 0;
    constexpr size_t kStack = size_t{1} << 20;
    if (pthread_attr_getstacksize(&attr, &size) == 0 && size > kStack && pthread_attr_setstacksize(&attr, kStack) == 0)
        pthread_setattr_default_np(&attr);
    pthread_attr_destroy(&attr);
}

namespace {

// One comparison, on whichever thread runs it.
void compare(diff_progress_t *progress, diff_file_t *record, int32_t *tab_width, const std::string &left,
             const std::string &right, const diff_opts_t &opts)
{
    diff_progress_attach(progress);
    try {
        // Read before the run, which measures the widest lines with the
        // width then set: a change meanwhile has them measured again.
        *tab_width = ql_prefs_get_tab_width();
        if (!progress->cancelled.load())
            diff_file(left.c_str(), right.c_str(), record, &opts);
        // The widest lines too, which the first drawing needs: measured
        // here they cost the window nothing (the run measured most of them
        // while the diff program computed).
        if (!progress->cancelled.load()) {
            diff_get_longest_line_on_left(record);
            diff_get_longest_line_on_right(record);
        }
        // Made, but with no room left to show it: told as out of memory,
        // before the window finds none for its drawing.
        if (!progress->cancelled.load() && record->outcome != DIFF_OUTCOME_CANCELLED && !diff_room_to_show(record)) {
            diff_record_out_of_memory(record, record->f1_path, record->f2_path);
            std::fprintf(stderr, "load_file: %s\n", record->message.c_str());
        }
    } catch (const std::bad_alloc &) {
        // Nothing may leave this thread; what ran out of memory is a
        // failed comparison like any other (its room given back first).
        diff_record_release(record);
        diff_record_out_of_memory(record, left, right);
    }
    diff_progress_attach(nullptr);
}

// Runs the work on a thread of its own, or, when the system has no thread
// to give, here and now.
std::thread on_own_thread(std::function<void()> work)
{
    try {
        return std::thread(std::move(work));
    } catch (const std::system_error &) {
        work();
        return std::thread();
    }
}

} // namespace

void MyCompareRunner::start(const std::string &left, const std::string &right, const diff_opts_t &opts)
{
    cancel();
    auto run = std::make_unique<Run>();
    run->id = next_id_++;
    Run *r = run.get();
    run_ = std::move(run);
    auto before = std::make_shared<std::thread>(std::move(previous_));
    const uint64_t id = r->id;
    r->thread = on_own_thread([this, r, before, left, right, opts, id] {
        // The engine runs one comparison at a time.
        if (before->joinable())
            before->join();
        compare(&r->progress, r->record.get(), &r->tab_width, left, right, opts);
        QMetaObject::invokeMethod(this, [this, id] { deliver(id); }, Qt::QueuedConnection);
    });
}

void MyCompareRunner::cancel()
{
    if (!run_)
        return;
    diff_progress_cancel(&run_->progress);
    // The stopped run ends on its own thread; the next run, or the end of
    // the runner, waits for it there. Its record goes with it.
    auto stopped = std::shared_ptr<Run>(std::move(run_));
    auto before = std::make_shared<std::thread>(std::move(previous_));
    previous_ = on_own_thread([stopped, before]() mutable {
        if (before->joinable())
            before->join();
        if (stopped->thread.joinable())
            stopped->thread.join();
        stopped.reset();
    });
}

void MyCompareRunner::waitForComparison()
{
    if (run_)
        deliver(run_->id);
}

void MyCompareRunner::deliver(uint64_t id)
{
    if (!run_ || run_->id != id)
        return; // stopped, or handed over already
    if (run_->thread.joinable())
        run_->thread.join();
    std::unique_ptr<Run> run = std::move(run_);
    const int exit_status = run->progress.exit_status.load();
    if (exit_status >= 0) {
        // The diff program's output ends the process: here, on the window's
        // thread, now that the comparison's thread has stopped, after the
        // runs stopped before it.
        if (previous_.joinable())
            previous_.join();
        std::fflush(nullptr);
        std::exit(exit_status);
    }
    // Measured with another tab width than the one now set: measured again
    // when needed.
    if (run->tab_width != ql_prefs_get_tab_width()) {
        run->record->longest_left = 0;
        run->record->longest_right = 0;
    }
    if (finished)
        finished(std::move(run->record));
}

void MyCompareRunner::discard(Record record)
{
    auto gone = std::make_shared<Record>(std::move(record));
    auto before = std::make_shared<std::thread>(std::move(previous_));
    previous_ = on_own_thread([gone, before]() mutable {
        if (before->joinable())
            before->join();
        gone->reset();
    });
}

int64_t MyCompareRunner::leftBytesLoaded() const
{
    return run_ ? run_->progress.left_bytes.load(std::memory_order_relaxed) : 0;
}

int64_t MyCompareRunner::outputLinesRead() const
{
    return run_ ? run_->progress.output_lines.load(std::memory_order_relaxed) : 0;
}
