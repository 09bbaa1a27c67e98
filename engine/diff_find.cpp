// Finding a text in the rows. Matching, with or without case, takes time in
// proportion to the text searched whatever the text searched for: the text
// is folded a block at a time and searched as bytes. Finding a row searches
// the left file's text as one block and maps each match to its row, and
// looks at the right-side lines of the differences one by one; the row walk
// remains for the records it cannot map (a right file kept for an ignore
// option, differences out of order).
#include "diff_rows.h"

#include "ql_text.h"

#include <algorithm>
#include <cstring>
#include <string>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Bytes folded and searched at a time.
constexpr size_t k_block = size_t{256} << 10;

unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// Small letters for capitals of the Latin, Greek and Cyrillic alphabets.
// Each pair takes as many bytes in UTF-8, so a text folds to one of its own
// length and a match is as long as the text searched for.
uint32_t fold_cp(uint32_t c) {
    if (c < 0x80)
        return fold(static_cast<unsigned char>(c));
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    // Latin Extended-A: capitals at even places, small letters after them,
    // one run shifted by one.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return c | 1u;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1u) ? c + 1 : c;
    return c;
}

// c in UTF-8 in exactly k bytes (the length of the character it folds from).
void encode(uint32_t c, int32_t k, char *out) {
    auto *o = reinterpret_cast<unsigned char *>(out);
    switch (k) {
    case 2:
        o[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        o[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        break;
    case 3:
        o[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
        o[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        o[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        break;
    default:
        o[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
        o[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
        o[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        o[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        break;
    }
}

// The n bytes at s folded into out (n bytes). ascii: only ASCII letters
// fold (enough when the text searched for is ASCII, which no byte of
// another character can match). Eight bytes at a time where they are ASCII.
void fold_text(const char *s, size_t n, bool ascii, char *out) {
    constexpr uint64_t high = 0x8080808080808080ull;
    size_t i = 0;
    while (i < n) {
        if (i + 8 <= n) {
            uint64_t x;
            std::memcpy(&x, s + i, 8);
            if (ascii || (x & high) == 0) {
                const uint64_t h = x & ~high;
                const uint64_t from_a = h + 0x3F3F3F3F3F3F3F3Full; // top bit: h >= 'A'
                const uint64_t past_z = h + 0x2525252525252525ull; // top bit: h > 'Z'
                const uint64_t upper = from_a & ~past_z & ~x & high;
                x |= upper >> 2;
                std::memcpy(out + i, &x, 8);
                i += 8;
                continue;
            }
        }
        const unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x80 || ascii) {
            out[i++] = static_cast<char>(fold(b));
            continue;
        }
        char32_t cp;
        const int32_t k = ql_utf8_decode(s + i, n - i, &cp);
        if (k <= 0) {
            out[i++] = static_cast<char>(b); // a byte of its own
            continue;
        }
        const uint32_t folded = fold_cp(cp);
        if (folded == cp)
            std::memcpy(out + i, s + i, size_t(k));
        else
            encode(folded, k, out + i);
        i += size_t(k);
    }
}

// Whether byte p of the n bytes at s begins a character (or ends the text),
// reading s from its start as UTF-8: not when p lies inside a valid
// sequence that begins before it.
bool at_boundary(const char *s, size_t n, size_t p) {
    if (p == 0 || p >= n)
        return true;
    if ((static_cast<unsigned char>(s[p]) & 0xC0) != 0x80)
        return true;
    for (size_t back = 1; back <= 3 && back <= p; ++back) {
        if ((static_cast<unsigned char>(s[p - back]) & 0xC0) == 0x80)
            continue;
        char32_t cp;
        return ql_utf8_decode(s + p - back, n - (p - back), &cp) <= int32_t(back);
    }
    return true;
}

// Moves p back to the start of a character, at most three bytes (a
// continuation byte further from a lead stands alone).
size_t back_to_start(const char *s, size_t p, size_t floor) {
    for (int k = 0; k < 3 && p > floor && (static_cast<unsigned char>(s[p]) & 0xC0) == 0x80; ++k)
        --p;
    return p;
}

// A text being searched for, ready to be matched.
struct finder_t {
    std::string needle;
    bool match_case = false;
    std::string folded; // the needle folded
    bool ascii = true;  // the needle is ASCII throughout
    std::string block;  // room for a block of folded text
    size_t shift[256];  // an ASCII needle without case: how far a window may move on
                        // for the byte under its last place
    size_t fp = 0, fq = 0; // two places of the needle holding ASCII bytes, for the filter
    bool filter = false;   // the needle has such a place
    std::string window;    // a window of the text folded, for a needle beyond ASCII

    void set(std::string_view n, bool with_case) {
        if (needle == n && match_case == with_case && !needle.empty())
            return;
        needle.assign(n);
        match_case = with_case;
        ascii = std::all_of(n.begin(), n.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        folded.resize(n.size());
        fold_text(n.data(), n.size(), false, folded.data());
        const size_t m = n.size();
        filter = false;
        for (size_t j = 0; j < m; ++j)
            if (static_cast<unsigned char>(n[j]) < 0x80) {
                fq = j;
                if (!filter)
                    fp = j;
                filter = true;
            }
        std::fill(shift, shift + 256, m);
        for (size_t j = 0; ascii && j + 1 < m; ++j) {
            const unsigned char c = static_cast<unsigned char>(folded[j]);
            shift[c] = m - 1 - j;
            if (c >= 'a' && c <= 'z')
                shift[c - ('a' - 'A')] = m - 1 - j;
        }
    }

    // Whether the needle stands at byte at of the n bytes at s, any case.
    bool matches_at(const char *s, size_t n, size_t at) {
        const size_t m = needle.size();
        const auto *h = reinterpret_cast<const unsigned char *>(s);
        const auto *fn = reinterpret_cast<const unsigned char *>(folded.data());
        if (ascii) {
            for (size_t j = 0; j < m; ++j)
                if (fold(h[at + j]) != fn[j])
                    return false;
            return true; // an ASCII match begins and ends at characters' edges
        }
        if (!at_boundary(s, n, at) || !at_boundary(s, n, at + m))
            return false;
        // The window folded as the text around it folds: from the start of
        // its first character, which a match's edge is.
        window.resize(m);
        fold_text(s + at, m, false, window.data());
        return std::memcmp(window.data(), fn, m) == 0;
    }

    // Without case, windows sifted by two of the needle's ASCII bytes, either
    // case, sixteen at a time, and (for an ASCII needle) the rest compared
    // from the end and moved on by the byte under the last place; both
    // mostly read the text once at the speed of memory. A text that makes
    // the windows go slowly goes on by blocks folded and searched instead,
    // so the time stays in proportion to the text.
    int64_t next_skipping(const char *s, size_t n, size_t from, size_t limit) {
        const size_t m = needle.size();
        const size_t reach = std::min(n, limit + m - 1);
        const auto *h = reinterpret_cast<const unsigned char *>(s);
        const auto *fn = reinterpret_cast<const unsigned char *>(folded.data());
        size_t work = 0;
        size_t i = from;
        auto too_slow = [&] { return work > 8 * (i - from) + 65536; };
#ifdef __SSE2__
        {
            const auto a = fn[fp], z = fn[fq];
            const bool a_letter = a >= 'a' && a <= 'z', z_letter = z >= 'a' && z <= 'z';
            const __m128i a_or = _mm_set1_epi8(char(a_letter ? 0x20 : 0)), a_is = _mm_set1_epi8(char(a));
            const __m128i z_or = _mm_set1_epi8(char(z_letter ? 0x20 : 0)), z_is = _mm_set1_epi8(char(z));
            for (; i < limit && i + 15 + m <= reach; i += 16) {
                const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + i + fp));
                const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + i + fq));
                const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(first, a_or), a_is),
                                                   _mm_cmpeq_epi8(_mm_or_si128(last, z_or), z_is));
                for (unsigned bits = unsigned(_mm_movemask_epi8(both)); bits != 0; bits &= bits - 1) {
                    const size_t at = i + size_t(__builtin_ctz(bits));
                    if (at >= limit)
                        return -1;
                    if (at >= from && matches_at(s, n, at))
                        return int64_t(at);
                    work += ascii ? 2 : m; // a mismatch is mostly seen at once
                }
                if (too_slow())
                    return next_folding(s, n, i + 16, limit);
            }
        }
#endif
        if (!ascii)
            return next_folding(s, n, i, limit);
        for (; i < limit && i + m <= reach;) {
            size_t j = m;
            while (j > 0 && fold(h[i + j - 1]) == fn[j - 1])
                --j;
            if (j == 0)
                return int64_t(i);
            work += m - j + 1;
            i += shift[h[i + m - 1]];
            if (too_slow())
                return next_folding(s, n, i, limit);
        }
        return -1;
    }

    // The first match in the n bytes at s that begins at or after from and
    // before limit (it may end past limit, within n); -1 when none. Without
    // case, a match begins and ends at the edges of characters of s.
    int64_t next(const char *s, size_t n, size_t from, size_t limit) {
        const size_t nn = needle.size();
        if (nn == 0 || from >= limit || from + nn > n)
            return -1;
        const size_t reach = std::min(n, limit + nn - 1); // no match ends past this
        if (match_case) {
            const void *p = memmem(s + from, reach - from, needle.data(), nn);
            return p ? static_cast<const char *>(p) - s : -1;
        }
        if (filter)
            return next_skipping(s, n, from, limit);
        return next_folding(s, n, from, limit);
    }

    // Without case: the text folded a block at a time and searched as bytes.
    int64_t next_folding(const char *s, size_t n, size_t from, size_t limit) {
        const size_t nn = needle.size();
        if (from >= limit || from + nn > n)
            return -1;
        const size_t reach = std::min(n, limit + nn - 1);
        const size_t step = std::max(k_block, 2 * nn);
        size_t pos = back_to_start(s, from, 0);
        while (pos + nn <= reach) {
            size_t end = std::min(reach, pos + step);
            if (end < reach)
                end = std::max(back_to_start(s, end, pos + 1), pos + 1);
            block.resize(std::max(block.size(), end - pos));
            fold_text(s + pos, end - pos, ascii, block.data());
            for (size_t q = 0; q + nn <= end - pos;) {
                const void *hit = memmem(block.data() + q, end - pos - q, folded.data(), nn);
                if (!hit)
                    break;
                const size_t at = size_t(static_cast<const char *>(hit) - block.data());
                const size_t abs = pos + at;
                if (abs >= limit)
                    return -1;
                if (abs >= from && at_boundary(s, n, abs) && at_boundary(s, n, abs + nn))
                    return int64_t(abs);
                q = at + 1;
            }
            if (end >= reach)
                break;
            // On from where a match could still begin that this block cut.
            pos = std::max(back_to_start(s, end - (nn - 1), pos + 1), pos + 1);
        }
        return -1;
    }
};

thread_local finder_t t_finder;

int32_t first_row_of(const diff_t &d) {
    return d.type == DIFF_ADDED ? d.effective_line_start - 1 : d.effective_line_start;
}

// The left lines a difference covers end here (exclusive).
int32_t cover_end(const diff_t &d) { return d.f1_line_start + std::max(d.f1_n_lines, 1); }

// The last difference whose first left line is at or before line; -1 for none.
int32_t diff_at_or_before_line(const diff_file_t *f, int32_t line) {
    int32_t lo = 0, hi = f->n_diffs;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (f->diffs[mid].f1_line_start <= line)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo - 1;
}

// Where left line `line` is shown: its row and the sides showing its text
// (DIFF_FIND_*); sides 0 when no row shows it.
struct place_t {
    int32_t row;
    int32_t sides;
};

place_t place_of_left_line(const diff_file_t *f, int32_t line) {
    const int32_t k = diff_at_or_before_line(f, line);
    if (k < 0)
        return {line + 2, DIFF_FIND_BOTH}; // rows 1, 2, ... show lines -1, 0, ...
    const diff_t &d = f->diffs[k];
    const int32_t start = first_row_of(d);
    if (line >= cover_end(d))
        return {start + diff_rows_of(&d) + (line - cover_end(d)), DIFF_FIND_BOTH};
    if (d.type == DIFF_REMOVED || d.type == DIFF_CHANGED) {
        const int32_t *at = std::lower_bound(d.deletes, d.deletes + d.n_deletes, line);
        if (at == d.deletes + d.n_deletes || *at != line)
            return {-1, 0};
        const int32_t li = int32_t(at - d.deletes);
        if (d.type == DIFF_REMOVED)
            return {start + li, DIFF_FIND_LEFT};
        const int32_t rows = diff_rows_of(&d);
        if (!d.aligned)
            return li < rows ? place_t{start + li, DIFF_FIND_LEFT} : place_t{-1, 0};
        for (int32_t i = 0; i < rows; ++i) {
            int32_t l, r;
            diff_changed_row_lines(&d, i, &l, &r);
            if (l == li)
                return {start + i, DIFF_FIND_LEFT};
        }
        return {-1, 0};
    }
    // An addition shows the line it follows; so does any other kind.
    return line == d.f1_line_start ? place_t{start, DIFF_FIND_BOTH} : place_t{-1, 0};
}

// A left line no row from `row` on shows a line before (a bound, not
// always a line shown).
int32_t left_line_from_row(const diff_file_t *f, int32_t row) {
    const int32_t k = diff_at_or_before_row(f, row);
    if (k < 0)
        return std::max(row - 2, 0);
    const diff_t &d = f->diffs[k];
    const int32_t after = first_row_of(d) + diff_rows_of(&d);
    if (row < after)
        return std::max(d.f1_line_start, 0);
    return cover_end(d) + (row - after);
}

// A left line no row up to `row` shows a line after.
int32_t left_line_to_row(const diff_file_t *f, int32_t row) {
    const int32_t k = diff_at_or_before_row(f, row);
    if (k < 0)
        return row - 2;
    const diff_t &d = f->diffs[k];
    const int32_t after = first_row_of(d) + diff_rows_of(&d);
    if (row < after)
        return cover_end(d) - 1;
    return cover_end(d) + (row - after);
}

// The left line holding byte offset at of the left text.
int32_t line_of_offset(const diff_file_t *f, int64_t at) {
    const int32_t *end = f->newlines + f->n_newlines;
    const int32_t *p = std::upper_bound(static_cast<const int32_t *>(f->newlines), end, int32_t(at));
    return int32_t(p - f->newlines) - 1;
}

// The first (forward) or last row in first..last whose left line, shown on
// one of the sides, holds the needle; -1 when none does.
int32_t find_in_left_text(diff_file_t *f, int32_t sides, int32_t first, int32_t last,
                          bool forward) {
    if (f->n_newlines <= 0 || f->bytes == nullptr)
        return -1;
    const int32_t l0 = std::clamp(left_line_from_row(f, first), 0, f->n_newlines);
    const int32_t l1 = std::clamp(left_line_to_row(f, last), -1, f->n_newlines - 1);
    if (l1 < l0)
        return -1;
    const char *s = f->bytes;
    const size_t a = size_t(f->newlines[l0]);
    const size_t b = size_t(f->newlines[l1 + 1]); // past the terminator of line l1
    const size_t n = b;                           // a match never runs over a terminator
    // Whether the match at `at` stands on a row in range that shows it on a
    // side searched; its row when it does, and the line's end in *line_end.
    auto row_of = [&](int64_t at, size_t *line_end) {
        const int32_t line = line_of_offset(f, at);
        *line_end = size_t(f->newlines[line + 1]);
        const place_t p = place_of_left_line(f, line);
        return (p.sides & sides) && p.row >= first && p.row <= last ? p.row : -1;
    };
    finder_t &fd = t_finder;
    if (forward) {
        for (size_t from = a; from < b;) {
            const int64_t at = fd.next(s, n, from, b);
            if (at < 0)
                return -1;
            size_t line_end;
            const int32_t row = row_of(at, &line_end);
            if (row >= 0)
                return row;
            from = line_end; // the rest of that line is on the same row
        }
        return -1;
    }
    // Backward: blocks from the end, each searched forward, its last match
    // that stands on a row in range taken.
    const size_t step = std::max(k_block, 2 * fd.needle.size());
    for (size_t end = b; end > a;) {
        const size_t begin = end - a > step ? end - step : a;
        int32_t found = -1;
        for (size_t from = begin; from < end;) {
            const int64_t at = fd.next(s, n, from, end);
            if (at < 0)
                break;
            size_t line_end;
            const int32_t row = row_of(at, &line_end);
            if (row >= 0)
                found = row;
            from = size_t(at) + 1;
        }
        if (found >= 0)
            return found;
        end = begin;
    }
    return -1;
}

// The same for the right-side lines of the differences (additions and
// changes), within rows first..last.
int32_t find_in_right_lines(diff_file_t *f, int32_t first, int32_t last, bool forward) {
    finder_t &fd = t_finder;
    auto holds = [&](const char *stored) {
        const char *text = diff_stored_right_text(stored);
        const size_t n = size_t(diff_stored_right_length(stored));
        return fd.next(text, n, 0, n) >= 0;
    };
    // The rows of difference d in first..last, in the order searched.
    auto search = [&](const diff_t &d) -> int32_t {
        if (d.type != DIFF_ADDED && d.type != DIFF_CHANGED)
            return -1;
        const int32_t start = first_row_of(d);
        const int32_t rows = diff_rows_of(&d);
        const int32_t i0 = std::max(first - start, 0), i1 = std::min(last - start, rows - 1);
        for (int32_t k = 0; k <= i1 - i0; ++k) {
            const int32_t i = forward ? i0 + k : i1 - k;
            int32_t right = -1;
            if (d.type == DIFF_ADDED) {
                right = i - 1; // row 0 is the line the addition follows
            } else {
                int32_t l;
                diff_changed_row_lines(&d, i, &l, &right);
            }
            if (right >= 0 && right < d.n_changes && holds(d.changes[right]))
                return start + i;
        }
        return -1;
    };
    const int32_t k0 = std::max(diff_at_or_before_row(f, first), 0);
    int32_t k1 = diff_at_or_before_row(f, last);
    // The walk reaches no difference past the left file's lines.
    while (k1 >= 0 && f->diffs[k1].f1_line_start >= f->n_newlines)
        --k1;
    for (int32_t j = 0; j <= k1 - k0; ++j) {
        const diff_t &d = f->diffs[forward ? k0 + j : k1 - j];
        if (d.f1_line_start >= f->n_newlines)
            continue;
        const int32_t row = search(d);
        if (row >= 0)
            return row;
    }
    return -1;
}

// The reference: every row from first to last, one after another.
int32_t find_by_walk(diff_file_t *f, std::string_view needle, int32_t sides, bool match_case,
                     int32_t first, int32_t last, int32_t direction) {
    diff_rows_t w;
    if (!diff_rows_seek(&w, f, first))
        return -1;
    int32_t found = -1;
    diff_row_t r;
    while (diff_rows_next(&w, &r) && r.row <= last) {
        // An unchanged row shows one text on both sides.
        const bool same = r.left == r.right;
        const bool hit =
            ((sides & DIFF_FIND_LEFT) &&
             diff_find_in_text(r.left, r.left_length, 0, needle, match_case) >= 0) ||
            ((sides & DIFF_FIND_RIGHT) && !(same && (sides & DIFF_FIND_LEFT)) &&
             diff_find_in_text(r.right, r.right_length, 0, needle, match_case) >= 0);
        if (hit) {
            found = r.row;
            if (direction > 0)
                break;
        }
    }
    return found;
}

} // namespace

int32_t diff_find_in_text(const char *text, int32_t length, int32_t from, std::string_view needle,
                          bool match_case) {
    const size_t nn = needle.size();
    if (!text || nn == 0 || from < 0 || from > length || size_t(length - from) < nn)
        return -1;
    finder_t &fd = t_finder;
    fd.set(needle, match_case);
    // Characters are read from `from` on, as if the text began there.
    const size_t n = size_t(length - from);
    const int64_t at = fd.next(text + from, n, 0, n);
    return at < 0 ? -1 : from + int32_t(at);
}

int32_t diff_find_row(diff_file_t *f, std::string_view needle, int32_t sides, bool match_case,
                      int32_t first, int32_t last, int32_t direction) {
    if (needle.empty() || !f)
        return -1;
    first = std::max(first, 1);
    last = std::min(last, f->n_effective_lines - 1);
    diff_rows_t w;
    if (first > last || !diff_rows_seek(&w, f, first))
        return -1;
    // The rows map to the text only as the layout numbers them; a right file
    // kept for an ignore option shows its own lines on unchanged rows; a zero
    // byte in the needle could match across the end of a line.
    if (!f->in_order || (f->right_bytes != nullptr && (sides & DIFF_FIND_RIGHT)) ||
        needle.find('\0') != std::string_view::npos)
        return find_by_walk(f, needle, sides, match_case, first, last, direction);
    t_finder.set(needle, match_case);
    const bool forward = direction > 0;
    int32_t found = find_in_left_text(f, sides, first, last, forward);
    if (sides & DIFF_FIND_RIGHT) {
        // Only rows nearer than the left text's match are of interest.
        const int32_t lo = !forward && found >= 0 ? found + 1 : first;
        const int32_t hi = forward && found >= 0 ? found - 1 : last;
        if (lo <= hi) {
            const int32_t right = find_in_right_lines(f, lo, hi, forward);
            if (right >= 0)
                found = right;
        }
    }
    return found;
}
