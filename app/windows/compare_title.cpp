/*
 * Turns a comparison's record and two file names into a window title for a byte limit. The outcome
 * text is chosen from the record's fields and is not cut; the bytes that it and the fixed texts
 * leave are shared between the names, and a name over its share loses its middle.
 */
#include "compare_title.h"

#include <algorithm>

#include "diff.h"
#include "plain_text.h"

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6"; // …

bool continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The name in at most max bytes: its head and tail around "…", never
// splitting a character.
std::string shortened(std::string_view name, size_t max)
{
    if (name.size() <= max)
        return std::string(name);
    if (max < kEllipsis.size())
        return std::string();
    const size_t keep = max - kEllipsis.size();
    std::string head = ql_cut_utf8(name, keep - keep / 2);
    // The head may end short of its share to keep a character whole, and the tail takes the bytes
    // left over. With max 10, keep is 7: up to 4 bytes of head, the rest from the end. Stepping
    // over continuation bytes only shortens the tail.
    size_t from = name.size() - (keep - head.size());
    while (from < name.size() && continuation(name[from]))
        from++;
    return head + std::string(kEllipsis) + std::string(name.substr(from));
}

} // namespace

std::string ql_compare_outcome(const diff_file_t &f)
{
    if (f.outcome == DIFF_OUTCOME_BINARY)
        return "(binary files differ)";
    if (f.outcome == DIFF_OUTCOME_BINARY_SAME)
        return "(binary files are identical)";
    if (f.encoding_only)
        return "(the files differ only in their encoding)";
    if (f.outcome == DIFF_OUTCOME_FAILED || f.outcome == DIFF_OUTCOME_MISSING)
        return "(comparison failed)";
    if (f.outcome == DIFF_OUTCOME_CANCELLED)
        return "(comparison cancelled)";
    if (f.outcome == DIFF_OUTCOME_CHANGED)
        return "(file changed while compared)";
    const int n = f.n_diffs;
    return "(" + std::to_string(n) + " difference" + (n == 1 ? "" : "s") + ")";
}

std::string ql_compare_title(std::string_view left_name, std::string_view right_name, std::string_view outcome,
                             size_t max)
{
    constexpr std::string_view head = "Quillon: ", between = " <-> ";
    const size_t fixed = head.size() + between.size() + 1 + outcome.size();
    // With max 255 and "(3 differences)", fixed is 9 + 5 + 1 + 15 = 30 and room 225, so the names
    // get 113 and 112 bytes; a left name of 20 bytes raises the right share to 205.
    const size_t room = max > fixed ? max - fixed : 0;
    // A short name keeps its length; the other takes the rest.
    size_t left_room = room / 2 + room % 2, right_room = room / 2;
    if (left_name.size() < left_room)
        right_room = room - left_name.size();
    else if (right_name.size() < right_room)
        left_room = room - right_name.size();
    std::string title(head);
    title += shortened(left_name, left_room);
    title += between;
    title += shortened(right_name, right_room);
    title += ' ';
    title += outcome;
    return title;
}
