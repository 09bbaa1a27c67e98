// When drawing the comparison runs out of memory: the pass that failed ends
// at once, and the window's controller is told after it (never inside a
// paint), so that it can give the comparison up and say so.
#pragma once

#include <functional>
#include <new>

// Set by the window's controller; null: nobody is told.
void ql_set_draw_memory_handler(std::function<void()> handler);
// Called where a pass caught std::bad_alloc: the handler runs once, from the
// event loop, however many passes failed meanwhile.
void ql_draw_memory_failed();

// Runs one pass (a paint, a click on the change map): a memory failure in it
// ends it and is told as above. Answers whether it ran to its end.
template <typename Pass>
bool ql_draw_guarded(Pass &&pass)
{
    try {
        pass();
        return true;
    } catch (const std::bad_alloc &) {
        ql_draw_memory_failed();
        return false;
    }
}
