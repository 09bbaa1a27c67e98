#include "drawing_threads.h"

#include <QSemaphore>
#include <QString>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>

namespace {

// A pool thread Qt could not make is told by Qt's message alone (a
// critical one, with the system's error), given where the thread was asked
// for.
QtMessageHandler g_next = nullptr;
bool g_not_made = false;

void note_not_made(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    if (msg.contains(QLatin1String("Thread creation error"))) {
        g_not_made = true;
        return;
    }
    if (g_next)
        g_next(type, context, msg);
}

// The threads kept: as many as a drawing splits into with profit (beyond
// eight pieces a fill gains nothing), never more than Qt would have made.
int kept_threads()
{
    const int ideal = std::max(1, QThread::idealThreadCount());
    return ideal > 4 ? std::clamp(ideal / 2, 4, 8) : ideal;
}

// The address space one thread takes as it is made: its stack with the
// guard page, and a margin for the thread's records and the heap's growth.
size_t room_per_thread()
{
    size_t stack = size_t{8} << 20;
    pthread_attr_t attr;
    if (pthread_getattr_default_np(&attr) == 0) {
        size_t size = 0;
        if (pthread_attr_getstacksize(&attr, &size) == 0 && size > 0)
            stack = size;
        pthread_attr_destroy(&attr);
    }
    return stack + (size_t{256} << 10);
}

// Holds room in the address space until it is given back for a thread.
class Room {
public:
    explicit Room(size_t bytes) : bytes_(bytes)
    {
        void *p = mmap(nullptr, bytes_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        at_ = p == MAP_FAILED ? nullptr : p;
    }
    ~Room() { give_back(); }
    Room(const Room &) = delete;
    Room &operator=(const Room &) = delete;
    bool held() const { return at_ != nullptr; }
    void give_back()
    {
        if (at_)
            munmap(at_, bytes_);
        at_ = nullptr;
    }

private:
    size_t bytes_;
    void *at_ = nullptr;
};

// Room for n threads, one piece each, or none at all.
std::vector<std::unique_ptr<Room>> hold_room(int n)
{
    std::vector<std::unique_ptr<Room>> rooms;
    for (int i = 0; i < n; i++) {
        rooms.push_back(std::make_unique<Room>(room_per_thread()));
        if (!rooms.back()->held())
            return {};
    }
    return rooms;
}

} // namespace

bool ql_keep_drawing_threads()
{
    QThreadPool *pool = QThreadPool::globalInstance();
    if (!pool)
        return true;
    // Fewer threads where the room for all is not there: the drawing is as
    // sound with one. A process without room for one could not start its
    // window anyway.
    int n = kept_threads();
    std::vector<std::unique_ptr<Room>> rooms;
    for (; n >= 1 && rooms.empty(); n /= 2)
        rooms = hold_room(n);
    if (rooms.empty())
        return false;
    pool->setExpiryTimeout(-1);
    pool->setMaxThreadCount(static_cast<int>(rooms.size()));

    // One thread at a time, each in the room given back for it, the next
    // asked for once the last runs (what a starting thread allocates, an
    // arena of the heap perhaps, never takes the room kept for the next).
    // Each first piece holds its thread until all are made, so that each
    // is given a thread of its own rather than one that has finished. The
    // semaphores outlive a piece that never ran.
    auto started = std::make_shared<QSemaphore>();
    auto go = std::make_shared<QSemaphore>();
    int made = 0;
    // The drawing threads allocate little: they share the heap's main arena
    // rather than hold one of 64 MiB of address space, room the comparison
    // needs. The heap fixes its limit of arenas at a thread's first
    // allocation, so from here on every thread shares the one arena.
    mallopt(M_ARENA_MAX, 1);
    g_not_made = false;
    g_next = qInstallMessageHandler(note_not_made);
    for (auto &room : rooms) {
        room->give_back();
        pool->start([started, go] {
            started->release();
            go->acquire();
        });
        if (g_not_made)
            break;
        started->acquire();
        made++;
    }
    qInstallMessageHandler(g_next);
    g_next = nullptr;
    go->release(made);
    return !g_not_made;
}
