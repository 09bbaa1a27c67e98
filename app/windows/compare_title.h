// The diff window's title for the comparison on display:
// "Quillon: LEFT <-> RIGHT (N differences)", or "(binary files differ)" /
// "(comparison failed)" / "(file changed while compared)" for a comparison
// that could not be shown as rows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct diff_file_t;

// The title's outcome part for the record, "(3 differences)" and the like.
std::string ql_compare_outcome(const diff_file_t &f);

// The title, with that outcome part, of at most max bytes: names too long for it are shortened in
// their middle with "…" so that the outcome always shows whole.
std::string ql_compare_title(std::string_view left_name, std::string_view right_name, std::string_view outcome,
                             size_t max = 255);
