// libFuzzer target for the diff engine: the left file and the diff
// program's output come from one input, the comparison record is built from
// them, every query is asked for every row and line, the rows are walked the
// way the draw pass walks them, and the record is released.
//
// Input: left-file bytes, the two bytes 0xFF 0x00, then the diff output.
// Without that separator the whole input is the diff output and the left
// file is empty.

#include "diff.h"
#include "layout_check.h"
#include "ql_prefs.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The letter of a change command as the parser reads it: the first of the
// four forms whose every field is filled. 0 when the line is no command.
char command_letter(const std::string &line)
{
    int a, b, c, d;
    char letter = 0;
    if (std::sscanf(line.c_str(), "%d,%d%c%d,%d", &a, &b, &letter, &c, &d) == 5
        || std::sscanf(line.c_str(), "%d%c%d,%d", &a, &letter, &c, &d) == 4
        || std::sscanf(line.c_str(), "%d,%d%c%d", &a, &b, &letter, &c) == 4
        || std::sscanf(line.c_str(), "%d%c%d", &a, &letter, &c) == 3)
        return letter;
    return 0;
}

// A change letter other than a, c or d ends the process (exit status 1) by
// design, and libFuzzer takes any exit for a crash: such inputs are passed over.
bool ends_the_process(std::string_view output)
{
    while (!output.empty()) {
        size_t end = output.find('\n');
        std::string line(output.substr(0, end));
        line = line.c_str(); // the parser sees a line up to its first zero byte
        output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
        if (line.empty() || line[0] < '0' || line[0] > '9')
            continue;
        char letter = command_letter(line);
        if (letter != 0 && letter != 'a' && letter != 'c' && letter != 'd')
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ql_prefs_set_defaults(); // tab width for the width queries; no store is touched
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view in(reinterpret_cast<const char *>(data), size);
    std::string_view left, output = in;
    size_t sep = in.find(std::string_view("\xff\x00", 2));
    if (sep != std::string_view::npos) {
        left = in.substr(0, sep);
        output = in.substr(sep + 2);
    }

    if (ends_the_process(output))
        return -1; // not kept in the corpus

    diff_opts_t opts{};
    diff_build_from_text(the_file, left, output, &opts);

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
