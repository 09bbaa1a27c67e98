// Deterministic pairs of source-like text files for benchmarks: the same
// size and seed always give the same bytes. About 1% of the left lines are
// changed, removed or joined by added lines, in small hunks spread through
// the file; some lines are indented with tabs.
#pragma once

#include <cstdint>
#include <string>

struct ql_pair_t {
    std::string left_path;  // the left file, n_lines lines
    std::string right_path; // the right file
};

// Builds the two texts of a pair of n_lines left lines.
void ql_pair_gen_texts(int64_t n_lines, uint64_t seed, std::string *left, std::string *right);

// Writes the pair into dir as left-N.txt and right-N.txt (N = n_lines),
// creating dir if needed, and returns their paths. Files already holding
// the same pair are not written again. Aborts with a message on failure.
ql_pair_t ql_pair_gen_write(const std::string &dir, int64_t n_lines, uint64_t seed = 1);
