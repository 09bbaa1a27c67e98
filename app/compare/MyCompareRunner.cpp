#include "MyCompareRunner.h"

#include <cstdio>
#include <cstdlib>
#include <new>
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

void MyCompareRunner::start(const std::string &left, const std::string &right, const diff_opts_t &opts)
{
    cancel();
    auto run = std::make_unique<Run>();
    run->id = next_id_++;
    Run *r = run.get();
    std::thread before = std::move(previous_);
    r->thread = std::thread([this, r, before = std::move(before), left, right, opts]() mutable {
        // The engine runs one comparison at a time.
        if (before.joinable())
            before.join();
        diff_progress_attach(&r->progress);
        try {
            if (!r->progress.cancelled.load())
                diff_file(left.c_str(), right.c_str(), r->record.get(), &opts);
            // The widest lines too, which the first drawing needs: measured
            // here they cost the window nothing.
            if (!r->progress.cancelled.load()) {
                r->tab_width = ql_prefs_get_tab_width();
                diff_get_longest_line_on_left(r->record.get());
                diff_get_longest_line_on_right(r->record.get());
            }
        } catch (const std::bad_alloc &) {
            // Nothing may leave this thread; what ran out of memory is a
            // failed comparison like any other.
            diff_record_out_of_memory(r->record.get(), left, right);
        }
        diff_progress_attach(nullptr);
        const uint64_t id = r->id;
        QMetaObject::invokeMethod(this, [this, id] { deliver(id); }, Qt::QueuedConnection);
    });
    run_ = std::move(run);
}

void MyCompareRunner::cancel()
{
    if (!run_)
        return;
    diff_progress_cancel(&run_->progress);
    // The stopped run ends on its own thread; the next run, or the end of
    // the runner, waits for it there. Its record goes with it.
    std::unique_ptr<Run> stopped = std::move(run_);
    std::thread t = std::move(stopped->thread);
    std::thread before = std::move(previous_);
    previous_ = std::thread([t = std::move(t), before = std::move(before), stopped = std::move(stopped)]() mutable {
        if (before.joinable())
            before.join();
        t.join();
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
    std::thread before = std::move(previous_);
    previous_ = std::thread([before = std::move(before), record = std::move(record)]() mutable {
        if (before.joinable())
            before.join();
        record.reset();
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
