// Assertions that guard the system's invariants. They stay on in every
// build type: a failed one names its module, line and expression on
// standard error and aborts.
//
// Each source file defines QL_ASSERT_SOURCE (the module name printed in
// the message, e.g. "diff") before using QL_ASSERT.
#pragma once

[[noreturn]] void ql_assert_fail(const char *source, unsigned line, const char *expr);

#define QL_ASSERT(expr) \
    ((expr) ? (void)0 : ql_assert_fail(QL_ASSERT_SOURCE, __LINE__, #expr))
