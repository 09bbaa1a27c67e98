// libFuzzer target for the diff engine: the left file and the diff
// program's output come from one input, the comparison record is built from
// them, every query is asked for every row and line, the rows are walked the
// way the draw pass walks them, and the record is released.
//
// Input: see fuzz_input.h.

#include "diff.h"
#include "fuzz_input.h"
#include "layout_check.h"
#include "ql_prefs.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ql_prefs_set_defaults(); // tab width for the width queries; no store is touched
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!ql_fuzz_build(data, size))
        return -1; // not kept in the corpus

    // A broken promise of the record is a finding: abort so libFuzzer keeps the input.
    std::string fault = ql_check::record(the_file);
    if (!fault.empty()) {
        std::fprintf(stderr, "fuzz_engine: %s\n", fault.c_str());
        std::abort();
    }

    diff_free_file();
    if (g_file.magic != 0 || g_file.bytes != nullptr || g_file.diffs != nullptr) {
        std::fprintf(stderr, "fuzz_engine: record not cleared after release\n");
        std::abort();
    }
    return 0;
}
