// How the tests wait: on the thing they wait for (a condition, a process's
// end), never on the clock. The one limit is far beyond what any load makes
// of a wait that ends; it only turns a hang into a failure instead of a
// test that never ends.
#pragma once

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>

#include <sys/types.h>
#include <sys/wait.h>

namespace qltest {

inline constexpr std::chrono::seconds k_hang_limit{300};
inline constexpr int k_hang_limit_ms = 300 * 1000;

// Looks at done() until it holds; false only when it never did before the
// hang limit.
inline bool eventually(const std::function<bool()> &done)
{
    const auto give_up = std::chrono::steady_clock::now() + k_hang_limit;
    for (;;) {
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > give_up)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Waits for the child to end and reaps it: its wait status, or -1 when it
// could not be waited for. A child still running after limit is killed
// first (*killed then says so).
inline int wait_for_child(pid_t pid, std::chrono::seconds limit = k_hang_limit, bool *killed = nullptr)
{
    std::mutex m;
    std::condition_variable cv;
    bool ended = false, hung = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> hold(m);
        if (!cv.wait_for(hold, limit, [&] { return ended; })) {
            hung = true;
            kill(pid, SIGKILL);
        }
    });
    // Waited for without reaping, so that the watchdog never meets a
    // number the system gave to another process meanwhile.
    siginfo_t info{};
    int w;
    do {
        w = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    } while (w < 0 && errno == EINTR);
    {
        std::lock_guard<std::mutex> hold(m);
        ended = true;
    }
    cv.notify_one();
    watchdog.join();
    if (killed)
        *killed = hung;
    int st = 0;
    pid_t r;
    do {
        r = waitpid(pid, &st, 0);
    } while (r < 0 && errno == EINTR);
    return r == pid ? st : -1;
}

} // namespace qltest
