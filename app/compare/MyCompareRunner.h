// Runs comparisons away from the window's thread. Each run fills a record
// of its own; only a complete one is handed over (on the window's thread),
// so the window keeps showing what it had and answers the user meanwhile.
// A new run, Cancel and the runner's end stop a run still going: its diff
// program is ended and what it made is discarded.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "diff.h"

struct diff_progress_t;

// Readies the process for a limit on its address space (ulimit -v): the
// threads started from now on (the comparisons', the window system's
// drawing helpers) take stacks of a megabyte instead of the system's usual
// eight, and threads share two allocation arenas instead of taking 64 MiB
// of address space each: memory the arenas hold empty is not there for the
// comparison (the drawing threads, made next, bring that down to the one
// main arena; see drawing_threads.h). Before the window system starts.
void ql_prepare_for_low_memory();

class MyCompareRunner : public QObject {
    Q_OBJECT
public:
    explicit MyCompareRunner(QObject *parent = nullptr);
    ~MyCompareRunner() override;

    // A record of one's own, released with its owner.
    struct RecordDeleter {
        void operator()(diff_file_t *f) const;
    };
    using Record = std::unique_ptr<diff_file_t, RecordDeleter>;

    // Called on the window's thread with each complete comparison.
    std::function<void(Record)> finished;

    // Starts comparing left with right; a run still going is cancelled.
    void start(const std::string &left, const std::string &right, const diff_opts_t &opts);
    // Stops the run, if any; nothing is handed over.
    void cancel();
    bool running() const { return run_ != nullptr; }
    // Waits for the run and hands it over before returning (picture mode).
    void waitForComparison();
    // Releases a record on a thread of its own: a comparison of a million
    // differences takes a while to free.
    void discard(Record record);

    // How far the run has come: bytes of the left file loaded, lines of the
    // diff program's output read.
    int64_t leftBytesLoaded() const;
    int64_t outputLinesRead() const;

private:
    struct Run;
    void deliver(uint64_t id);

    std::unique_ptr<Run> run_;
    // Runs stopped but maybe not yet ended; each new run waits for the one
    // before on its own thread, so the window's thread never waits.
    std::thread previous_;
    uint64_t next_id_ = 1;
};
