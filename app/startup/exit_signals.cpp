// What a signal that ends the program does first: no private copy of a
// piped input and no diff program outlives it.
#include "exit_signals.h"

#include "diff.h"

#include <csignal>
#include <signal.h>

namespace {

constexpr int k_signals[] = {SIGTERM, SIGINT, SIGHUP};

void on_exit_signal(int sig)
{
    diff_discard_at_signal();
    // Ended by the signal itself, so the parent sees why.
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

} // namespace

void ql_install_exit_signals()
{
    for (int sig : k_signals) {
        struct sigaction old = {};
        sigaction(sig, nullptr, &old);
        // A signal the starting shell ignored (nohup, a background job's
        // SIGINT) stays ignored.
        if (old.sa_handler == SIG_IGN)
            continue;
        struct sigaction sa = {};
        sa.sa_handler = on_exit_signal;
        sigemptyset(&sa.sa_mask);
        for (int other : k_signals)
            sigaddset(&sa.sa_mask, other);
        sigaction(sig, &sa, nullptr);
    }
}
