// The input of the fuzz targets: left-file bytes, the two bytes 0xFF 0x00,
// then the diff program's output. Without that separator the whole input is
// the diff output and the left file is empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "diff.h"

struct ql_fuzz_input {
    std::string_view left;
    std::string_view output;
};

namespace ql_fuzz_detail {

// The letter of a change command as the parser reads it: the first of the
// four forms whose every field is filled. 0 when the line is no command.
inline char command_letter(const std::string &line)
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
inline bool ends_the_process(std::string_view output)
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

} // namespace ql_fuzz_detail

// Splits the input; false for one the targets pass over.
inline bool ql_fuzz_split(const uint8_t *data, size_t size, ql_fuzz_input *in)
{
    std::string_view all(reinterpret_cast<const char *>(data), size);
    in->left = {};
    in->output = all;
    size_t sep = all.find(std::string_view("\xff\x00", 2));
    if (sep != std::string_view::npos) {
        in->left = all.substr(0, sep);
        in->output = all.substr(sep + 2);
    }
    return !ql_fuzz_detail::ends_the_process(in->output);
}

// Builds the comparison record from the input, as the diff program's run
// would (no options); false, with nothing built, for an input the targets
// pass over.
inline bool ql_fuzz_build(const uint8_t *data, size_t size)
{
    ql_fuzz_input in;
    if (!ql_fuzz_split(data, size, &in))
        return false;
    const diff_opts_t opts{};
    diff_build_from_text(the_file, in.left, in.output, &opts);
    return true;
}
