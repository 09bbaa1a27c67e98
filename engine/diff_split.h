// Comparing a big pair faster than one run of the diff program can: the
// pair is cut at anchor lines (lines that occur once in each text, in the
// same order in both) into pieces of whole lines, the program runs on every
// piece at once, and the pieces' outputs are read, one after the other with
// their line numbers shifted, into one record.
#pragma once

#include "diff_private.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <sys/types.h>
#include <vector>

// One piece of a pair: bytes [from, to) of each text, whole lines, and the
// lines it starts at (0-based). Every piece but the last ends with a newline
// on both sides; the anchor line is the first line of every piece but the first.
struct diff_piece_t {
    int64_t left_from, left_to;
    int64_t right_from, right_to;
    int32_t left_line, right_line;
};

// The smallest pair (both texts together, in bytes) that is split by default:
// below it one run of the program costs little more than starting the pieces.
constexpr int64_t DIFF_SPLIT_MIN_BYTES = 4LL << 20;
// The most pieces a pair is cut into.
constexpr int32_t DIFF_SPLIT_MAX_PIECES = 16;
// Each piece holds at least this much of the pair, so that a pair just
// above the threshold is not cut into slivers.
constexpr int64_t DIFF_SPLIT_PIECE_BYTES = 1LL << 20;

// How many pieces a pair of these sizes is to be cut into on this machine,
// as the setting and the processors allow (1: it is not split).
int32_t diff_split_pieces_for(int64_t left_bytes, int64_t right_bytes);

// Cuts the pair into at most n_pieces pieces at anchor lines; one piece
// (the whole pair) when no anchor is found or n_pieces < 2. Anchors are
// taken near the n_pieces - 1 places that cut the left text evenly.
std::vector<diff_piece_t> diff_split_plan(std::string_view left, std::string_view right, int32_t n_pieces);

struct diff_split_piece_run_t;

// The programs of one split comparison, from their start to their end;
// whatever ends early (a cancel, no memory) leaves no program running and
// no thread behind.
struct diff_split_run_t {
    std::vector<diff_piece_t> pieces;
    std::vector<std::unique_ptr<diff_split_piece_run_t>> runs; // one per piece started
    pid_t group = -1; // the first piece's program: every piece runs in its group
    bool leader_reaped = false;
    std::atomic<int32_t> n_fed{0}; // pieces whose inputs are all handed on
    std::mutex fed_lock;           // n_fed's changes are told through fed_cv
    std::condition_variable fed_cv;
    std::atomic<bool> no_memory{false};

    diff_split_run_t();
    diff_split_run_t(const diff_split_run_t &) = delete;
    diff_split_run_t &operator=(const diff_split_run_t &) = delete;
    ~diff_split_run_t();
};

// Starts the program on every piece of run->pieces, each fed its two sides
// from the texts (which must stay as they are until diff_split_wait_fed
// returns) by a thread of its own that also keeps its output. names holds
// the program's and the user's names of the files, for its messages.
// Returns the first spawn error (0: every piece started, or a cancel
// stopped the starting).
int diff_split_start(diff_split_run_t *run, std::string_view left, std::string_view right, const diff_opts_t &o,
                     const diff_reader_t &names);
// Waits until every piece's inputs are handed on: the texts are free again.
void diff_split_wait_fed(diff_split_run_t *run);
// Reads every piece's output, in order, into f's differences; what the
// pieces' programs said (first error line, first unexpected output line)
// goes into *summary as one run's would.
void diff_split_parse(diff_split_run_t *run, diff_file_t *f, diff_reader_t *summary);
// Ends every piece's program at once (a side changed: their work is not
// wanted); their outputs end, and diff_split_wait reaps them.
void diff_split_stop(diff_split_run_t *run);
// Waits for every piece's program; false when one did not exit normally,
// else *status tells, as waitpid would, the highest exit status of them all.
bool diff_split_wait(diff_split_run_t *run, int *status);

// Shared with the loader: starting the diff program on two names (with
// in_fd as standard input and fd3 as descriptor 3), in its own process
// group (group <= 0, which becomes the run's named child) or in an existing
// one; and waiting for the run's named child.
int diff_start_program(const char *f1, const char *f2, const diff_opts_t *opts, int in_fd, int fd3, pid_t group,
                       diff_reader_t *r);
bool diff_wait_named_program(pid_t pid, int *status);
