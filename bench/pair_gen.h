// Deterministic pairs of source-like text files for benchmarks: the same
// size, seed and kind always give the same bytes. In a sparse pair about 1%
// of the left lines are changed, removed or joined by added lines, in small
// hunks spread through the file; in a dense pair every other line is
// changed. Some lines are indented with tabs.
#pragma once

#include <cstdint>
#include <string>

struct ql_pair_t {
    std::string left_path;  // the left file, n_lines lines
    std::string right_path; // the right file
};

// What a pair's differences look like.
enum ql_pair_kind_t {
    QL_PAIR_SPARSE, // small hunks over about 1% of the lines
    QL_PAIR_DENSE,  // every other line changed (short numbered lines): n_lines / 2 one-line changes
};

// Builds the two texts of a pair of n_lines left lines.
void ql_pair_gen_texts(int64_t n_lines, uint64_t seed, std::string *left, std::string *right,
                       ql_pair_kind_t kind = QL_PAIR_SPARSE);

// Writes the pair into dir as left-N.txt and right-N.txt (N = n_lines;
// left-dense-N.txt and right-dense-N.txt for a dense pair), creating dir if
// needed, and returns their paths. Files already holding the same pair are
// not written again. Aborts with a message on failure.
ql_pair_t ql_pair_gen_write(const std::string &dir, int64_t n_lines, uint64_t seed = 1,
                            ql_pair_kind_t kind = QL_PAIR_SPARSE);
