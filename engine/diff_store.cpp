// The store of a parsed comparison: the right-side texts and the changes
// and deletes arrays of its differences, handed out from a few large blocks
// instead of one allocation each, and released with the record.
#define QL_ASSERT_SOURCE "diff"
#include "diff.h"
#include "diff_private.h"

#include "ql_assert.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr size_t MIN_BLOCK = size_t{64} << 10;
constexpr size_t MAX_BLOCK = size_t{8} << 20;

// Adds a block of this many bytes to the list; returns it.
char *add_block(diff_store_t *s, size_t size)
{
    if (s->n_blocks + 1 >= s->n_blocks_alloc) {
        int32_t n = s->n_blocks_alloc + 32;
        auto *b = static_cast<diff_store_block_t *>(
            diff_realloc(s->blocks, sizeof(diff_store_block_t) * static_cast<size_t>(n)));
        if (b == NULL)
            diff_out_of_memory();
        s->blocks = b;
        s->n_blocks_alloc = n;
    }
    char *p = static_cast<char *>(diff_malloc(size));
    if (p == NULL)
        diff_out_of_memory();
    diff_hint_large(p, size);
    s->blocks[s->n_blocks++] = {p, size};
    s->total += size;
    s->sorted = false;
    return p;
}

std::atomic<diff_alloc_fault_fn> g_alloc_fault{nullptr};

// What a comparison leaves of the address space for everything else: the
// window's thread allocates while a comparison runs, and the window system
// and its libraries end the process when they find nothing left.
constexpr size_t LEAVE = size_t{64} << 20;
// Allocations this large or larger are checked against it.
constexpr size_t CHECKED = size_t{64} << 10;

// Whether the address space has room for size bytes and what is left for
// the rest: a limit on it (ulimit -v) is what this meets first.
bool room_for(size_t size)
{
    if (size > SIZE_MAX - LEAVE)
        return false;
    void *p = mmap(nullptr, size + LEAVE, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        return false;
    munmap(p, size + LEAVE);
    return true;
}

bool fails(size_t size)
{
    diff_alloc_fault_fn fn = g_alloc_fault.load(std::memory_order_relaxed);
    if (fn != nullptr && fn(size))
        return true;
    return size >= CHECKED && !room_for(size);
}

} // namespace

void diff_set_alloc_fault(diff_alloc_fault_fn fn)
{
    g_alloc_fault.store(fn);
}

void *diff_malloc(size_t size)
{
    return fails(size) ? NULL : std::malloc(size);
}

void *diff_calloc(size_t n, size_t size)
{
    return fails(n * size) ? NULL : std::calloc(n, size);
}

void *diff_realloc(void *p, size_t size)
{
    return fails(size) ? NULL : std::realloc(p, size);
}

void diff_out_of_memory()
{
    throw std::bad_alloc();
}

void diff_hint_large(void *p, size_t size)
{
#ifdef MADV_HUGEPAGE
    constexpr size_t HUGE = size_t{2} << 20;
    if (p == NULL || size < 2 * HUGE)
        return;
    // Only the whole large pages inside the block: nothing outside it changes.
    uintptr_t start = (reinterpret_cast<uintptr_t>(p) + HUGE - 1) & ~(HUGE - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(p) + size) & ~(HUGE - 1);
    if (end > start)
        madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
#else
    (void)p;
    (void)size;
#endif
}

diff_store_t *diff_store_new()
{
    auto *s = static_cast<diff_store_t *>(diff_calloc(1, sizeof(diff_store_t)));
    if (s == NULL)
        diff_out_of_memory();
    return s;
}

void *diff_store_alloc(diff_store_t *s, size_t size, size_t align)
{
    size_t pad = (align - reinterpret_cast<uintptr_t>(s->next) % align) % align;
    if (s->next != NULL && pad + size <= s->left) {
        char *p = s->next + pad;
        s->next = p + size;
        s->left -= pad + size;
        return p;
    }
    // Blocks grow with the store, so that few are needed and little is
    // left unused at the end of the last one.
    size_t block = std::clamp(s->total, MIN_BLOCK, MAX_BLOCK);
    if (size > block / 4)
        return add_block(s, size); // a block of its own; the current one goes on
    char *p = add_block(s, block);
    s->next = p + size;
    s->left = block - size;
    return p;
}

char *diff_store_text(diff_store_t *s, const char *text, size_t n)
{
    // Its size before it: a zero byte may stand inside the line.
    char *p = static_cast<char *>(diff_store_alloc(s, sizeof(int32_t) + n + 1, 1));
    const int32_t size = int32_t(std::min<size_t>(n, INT32_MAX)); // counts hold no more
    std::memcpy(p, &size, sizeof size);
    p += sizeof size;
    std::memcpy(p, text, n);
    p[n] = '\0';
    return p;
}

bool diff_store_owns(diff_store_t *s, const void *p)
{
    if (s == NULL || p == NULL || s->n_blocks == 0)
        return false;
    if (!s->sorted) {
        std::sort(s->blocks, s->blocks + s->n_blocks,
                  [](const diff_store_block_t &a, const diff_store_block_t &b) {
                      return std::less<const char *>()(a.start, b.start);
                  });
        s->sorted = true;
        s->last = 0;
    }
    const char *c = static_cast<const char *>(p);
    auto inside = [c](const diff_store_block_t &b) {
        return !std::less<const char *>()(c, b.start) && std::less<const char *>()(c, b.start + b.size);
    };
    // Differences are asked about in order, so mostly in the block of the
    // one before.
    if (inside(s->blocks[s->last]))
        return true;
    // The last block starting at or before p.
    const diff_store_block_t *first = s->blocks, *end = s->blocks + s->n_blocks;
    const diff_store_block_t *b = std::upper_bound(
        first, end, c,
        [](const char *q, const diff_store_block_t &x) { return std::less<const char *>()(q, x.start); });
    if (b == first || !inside(b[-1]))
        return false;
    s->last = static_cast<int32_t>(b - 1 - first);
    return true;
}

void diff_store_free(diff_store_t *s)
{
    if (s == NULL)
        return;
    for (int32_t i = 0; i < s->n_blocks; i++)
        std::free(s->blocks[i].start);
    std::free(s->blocks);
    std::free(s);
}
