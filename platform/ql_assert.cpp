/*
 * Prints a failed assertion's place and expression to standard error, then aborts.
 */
#include "ql_assert.h"

#include <cstdio>
#include <cstdlib>

void ql_assert_fail(const char *source, unsigned line, const char *expr)
{
    std::fprintf(stderr, "%s:%u: failed assertion `%s'\n", source, line, expr);
    std::fflush(stderr);
    std::abort();
}
