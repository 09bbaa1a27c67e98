#include "intraline.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <QChar>

#include "ql_text.h"

namespace {

// Work the character comparison may do for one pair before it gives up and
// takes everything between the common start and end as changed.
constexpr int64_t k_work_max = 400000;
// Common runs shorter than this between two changes join the change.
constexpr int32_t k_min_common = 3;

// A line as characters: a UTF-8 sequence is its code point, a byte that is
// not valid UTF-8 is 0x110000 + the byte (never equal to a code point).
// off[i] is the byte offset of character i, off[n] the line's length.
struct chars_t {
    std::vector<uint32_t> ch;
    std::vector<int32_t> off;
    int32_t n() const { return int32_t(ch.size()); }
};

} // namespace

int intraline_char_len(const unsigned char *p, size_t n, uint32_t *cp) {
    char32_t c = 0;
    const int len = ql_utf8_decode(reinterpret_cast<const char *>(p), std::min<size_t>(n, 4), &c);
    *cp = uint32_t(c);
    return len;
}

namespace {

// Decodes s; false when it has more than max_chars characters (then only
// that much of it has been looked at).
bool decode(std::string_view s, int32_t max_chars, chars_t *out) {
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    const int32_t n = int32_t(std::min<size_t>(s.size(), INT32_MAX));
    int32_t at = 0;
    while (at < n) {
        if (out->n() >= max_chars)
            return false;
        uint32_t cp;
        int len = intraline_char_len(p + at, size_t(n - at), &cp);
        if (len == 0) {
            cp = 0x110000u + p[at];
            len = 1;
        }
        out->ch.push_back(cp);
        out->off.push_back(at);
        at += len;
    }
    out->off.push_back(at);
    return true;
}

// Marks the characters of a[0..n) and b[0..m) that are not part of a
// longest common subsequence (the greedy shortest edit script). False when
// the work bound is passed before the script is found.
bool edit_script(const uint32_t *a, int32_t n, const uint32_t *b, int32_t m,
                 std::vector<char> *a_chg, std::vector<char> *b_chg,
                 int64_t work_max = k_work_max) {
    const int32_t max = n + m;
    const int32_t mid = max + 1;
    std::vector<int32_t> v(size_t(2 * max + 3), 0);
    // The furthest x on each diagonal after round d, rounds one after the
    // other: round d holds diagonals -d..d and starts at d * d.
    std::vector<int32_t> trace;
    int64_t work = 0;
    int32_t found = -1;
    for (int32_t d = 0; d <= max && found < 0; ++d) {
        for (int32_t k = -d; k <= d; k += 2) {
            int32_t x;
            if (k == -d || (k != d && v[size_t(mid + k - 1)] < v[size_t(mid + k + 1)]))
                x = v[size_t(mid + k + 1)];
            else
                x = v[size_t(mid + k - 1)] + 1;
            int32_t y = x - k;
            const int32_t x0 = x;
            while (x < n && y < m && a[x] == b[y]) {
                ++x;
                ++y;
            }
            work += 1 + (x - x0);
            v[size_t(mid + k)] = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
        for (int32_t k = -d; k <= d; ++k)
            trace.push_back(v[size_t(mid + k)]);
        if (found < 0 && work > work_max)
            return false;
    }
    a_chg->assign(size_t(n), 0);
    b_chg->assign(size_t(m), 0);
    int32_t x = n, y = m;
    for (int32_t d = found; d > 0; --d) {
        const int32_t *prev = trace.data() + size_t(d - 1) * size_t(d - 1) + size_t(d - 1);
        const int32_t k = x - y;
        int32_t pk;
        if (k == -d || (k != d && prev[k - 1] < prev[k + 1]))
            pk = k + 1; // down: a character of b inserted
        else
            pk = k - 1; // right: a character of a deleted
        const int32_t px = prev[pk];
        const int32_t py = px - pk;
        if (pk == k + 1)
            (*b_chg)[size_t(py)] = 1;
        else
            (*a_chg)[size_t(px)] = 1;
        x = px;
        y = py;
    }
    return true;
}

// A run of the alignment: common (both lengths equal) or a change.
struct run_t {
    bool common;
    int32_t a_start, a_len, b_start, b_len;
};

std::vector<run_t> runs_of(const std::vector<char> &a_chg, const std::vector<char> &b_chg) {
    std::vector<run_t> runs;
    const int32_t n = int32_t(a_chg.size()), m = int32_t(b_chg.size());
    int32_t i = 0, j = 0;
    while (i < n || j < m) {
        run_t r{false, i, 0, j, 0};
        while (i < n && a_chg[size_t(i)]) {
            ++i;
            ++r.a_len;
        }
        while (j < m && b_chg[size_t(j)]) {
            ++j;
            ++r.b_len;
        }
        if (r.a_len || r.b_len) {
            runs.push_back(r);
            continue;
        }
        r.common = true;
        while (i < n && j < m && !a_chg[size_t(i)] && !b_chg[size_t(j)]) {
            ++i;
            ++j;
            ++r.a_len;
        }
        r.b_len = r.a_len;
        runs.push_back(r);
    }
    return runs;
}

// Takes short common runs between two changes into one change.
std::vector<run_t> join_short_common(const std::vector<run_t> &runs) {
    std::vector<run_t> out;
    for (size_t k = 0; k < runs.size(); ++k) {
        const run_t &r = runs[k];
        const bool inside = k > 0 && k + 1 < runs.size() && !out.empty() && !out.back().common;
        if (r.common && inside && r.a_len < k_min_common) {
            const run_t &next = runs[k + 1];
            run_t &joined = out.back();
            joined.a_len += r.a_len + next.a_len;
            joined.b_len += r.b_len + next.b_len;
            ++k;
            continue;
        }
        if (!r.common && !out.empty() && !out.back().common) {
            out.back().a_len += r.a_len;
            out.back().b_len += r.b_len;
            continue;
        }
        out.push_back(r);
    }
    return out;
}

void add_span(std::vector<intraline_span_t> *spans, const chars_t &c, int32_t start, int32_t len) {
    if (len > 0)
        spans->push_back({c.off[size_t(start)], c.off[size_t(start + len)]});
}

} // namespace

bool intraline_spans(std::string_view left, std::string_view right, std::vector<intraline_span_t> *lspans,
                     std::vector<intraline_span_t> *rspans, int32_t max_chars) {
    lspans->clear();
    rspans->clear();
    chars_t a, b;
    if (!decode(left, max_chars, &a) || !decode(right, max_chars, &b))
        return false;
    // The common start and end need no search.
    int32_t pre = 0;
    while (pre < a.n() && pre < b.n() && a.ch[size_t(pre)] == b.ch[size_t(pre)])
        ++pre;
    int32_t suf = 0;
    while (suf < a.n() - pre && suf < b.n() - pre &&
           a.ch[size_t(a.n() - 1 - suf)] == b.ch[size_t(b.n() - 1 - suf)])
        ++suf;
    const int32_t n = a.n() - pre - suf, m = b.n() - pre - suf;
    if (n == 0 && m == 0)
        return true;

    std::vector<char> a_chg, b_chg;
    std::vector<run_t> runs;
    if (n > 0 && m > 0 &&
        edit_script(a.ch.data() + pre, n, b.ch.data() + pre, m, &a_chg, &b_chg)) {
        runs = join_short_common(runs_of(a_chg, b_chg));
    } else {
        runs.push_back({false, 0, n, 0, m}); // one side empty, or too different to align
    }
    for (const run_t &r : runs) {
        if (r.common)
            continue;
        add_span(lspans, a, pre + r.a_start, r.a_len);
        add_span(rspans, b, pre + r.b_start, r.b_len);
    }
    return true;
}

namespace {

// The line break between two lines of a block, a token of its own.
constexpr uint32_t k_break = 0;

enum char_class_t { CHAR_WORD, CHAR_SPACE, CHAR_OTHER, CHAR_ALONE };

char_class_t class_of(uint32_t cp, bool valid) {
    if (!valid)
        return CHAR_OTHER;
    if (cp < 0x80) {
        if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') ||
            cp == '_')
            return CHAR_WORD;
        if (cp == ' ' || cp == '\t' || cp == '\v' || cp == '\f')
            return CHAR_SPACE;
        return CHAR_OTHER;
    }
    // Ideographs and kana are written without spaces: each one a word.
    if ((cp >= 0x3040 && cp <= 0x30ff) || (cp >= 0x3400 && cp <= 0x4dbf) ||
        (cp >= 0x4e00 && cp <= 0x9fff) || (cp >= 0xf900 && cp <= 0xfaff) ||
        (cp >= 0x20000 && cp <= 0x3ffff))
        return CHAR_ALONE;
    if (QChar::isSpace(char32_t(cp)))
        return CHAR_SPACE;
    if (QChar::isLetterOrNumber(char32_t(cp)) || QChar::isMark(char32_t(cp)))
        return CHAR_WORD;
    return CHAR_OTHER;
}

struct token_t {
    int32_t line;  // place of its line in its side
    int32_t begin; // bytes [begin, end) of the line
    int32_t end;
    int32_t solid; // characters that are not white space
};

// The tokens of one side's lines, with a line break token between lines.
struct side_tokens_t {
    std::vector<uint32_t> ids;
    std::vector<token_t> at;
    std::vector<int32_t> solid_of_line; // non-blank characters of each line
    std::vector<char> too_long;
};

struct interner_t {
    std::unordered_map<std::string_view, uint32_t> ids;
    uint32_t next = 1;
    uint32_t id(std::string_view s) {
        auto [it, added] = ids.emplace(s, next);
        if (added)
            ++next;
        return it->second;
    }
    uint32_t fresh() { return next++; }
};

void tokenize(const std::vector<std::string_view> &lines, int32_t max_chars, interner_t *names,
              side_tokens_t *out) {
    out->solid_of_line.assign(lines.size(), 0);
    out->too_long.assign(lines.size(), 0);
    for (size_t li = 0; li < lines.size(); ++li) {
        if (li > 0) {
            out->ids.push_back(k_break);
            out->at.push_back({int32_t(li), 0, 0, 0});
        }
        const char *text = lines[li].data();
        const auto *p = reinterpret_cast<const unsigned char *>(text);
        const int32_t end = int32_t(std::min<size_t>(lines[li].size(), INT32_MAX));
        // Counted only as far as the limit: a line may be very long.
        int32_t chars = 0;
        for (int32_t i = 0; i < end && chars <= max_chars; ++chars) {
            uint32_t cp;
            const int len = intraline_char_len(p + i, size_t(end - i), &cp);
            i += len > 0 ? len : 1;
        }
        if (chars > max_chars) {
            // Not compared: one token that matches nothing.
            out->too_long[li] = 1;
            out->ids.push_back(names->fresh());
            out->at.push_back({int32_t(li), 0, 0, 0});
            continue;
        }
        int32_t i = 0;
        int32_t solid = 0;
        while (i < end) {
            const int32_t begin = i;
            uint32_t cp;
            int len = intraline_char_len(p + i, size_t(end - i), &cp);
            const char_class_t cls = class_of(cp, len > 0);
            i += len > 0 ? len : 1;
            int32_t n = 1;
            if (cls == CHAR_WORD || cls == CHAR_SPACE) {
                while (i < end) {
                    len = intraline_char_len(p + i, size_t(end - i), &cp);
                    if (class_of(cp, len > 0) != cls)
                        break;
                    i += len > 0 ? len : 1;
                    ++n;
                }
            }
            const int32_t tok_solid = cls == CHAR_SPACE ? 0 : n;
            solid += tok_solid;
            out->ids.push_back(names->id(std::string_view(text + begin, size_t(i - begin))));
            out->at.push_back({int32_t(li), begin, i, tok_solid});
        }
        out->solid_of_line[li] = solid;
    }
}

// Gives up the chance matches of lines that share little: a common run
// stranded between lines, no longer than the change before it and the change
// after it (each measured on its longer side, in bytes, a line break one),
// both of which cross a line break, is taken into the change on both sides,
// until no such run is left. A match within a pair of lines (a "(" between
// two changed words) stays. What is left common is still common to both
// sides, in order. Bounded by `budget` passes over the tokens.
void drop_chance_matches(const side_tokens_t &a, const side_tokens_t &b, std::vector<char> *a_chg,
                         std::vector<char> *b_chg, int32_t budget) {
    const int32_t n = int32_t(a.ids.size()), m = int32_t(b.ids.size());
    auto bytes = [](const side_tokens_t &t, int32_t k) {
        return t.ids[size_t(k)] == k_break ? 1 : t.at[size_t(k)].end - t.at[size_t(k)].begin;
    };
    struct seg_t {
        bool common;
        int32_t i0, i1, j0, j1; // tokens [i0, i1) of a and [j0, j1) of b
        int64_t a_bytes, b_bytes;
        bool breaks; // a change that holds a line break on either side
    };
    std::vector<seg_t> segs;
    for (int32_t pass = 0; pass < budget; ++pass) {
        segs.clear();
        for (int32_t i = 0, j = 0; i < n || j < m;) {
            seg_t sg{false, i, i, j, j, 0, 0, false};
            for (; i < n && (*a_chg)[size_t(i)]; ++i) {
                sg.a_bytes += bytes(a, i);
                sg.breaks = sg.breaks || a.ids[size_t(i)] == k_break;
            }
            for (; j < m && (*b_chg)[size_t(j)]; ++j) {
                sg.b_bytes += bytes(b, j);
                sg.breaks = sg.breaks || b.ids[size_t(j)] == k_break;
            }
            if (i == sg.i0 && j == sg.j0) {
                sg.common = true;
                while (i < n && j < m && !(*a_chg)[size_t(i)] && !(*b_chg)[size_t(j)]) {
                    sg.a_bytes += bytes(a, i++);
                    ++j;
                }
                sg.b_bytes = sg.a_bytes;
            }
            sg.i1 = i;
            sg.j1 = j;
            segs.push_back(sg);
        }
        bool dropped = false;
        for (size_t k = 1; k + 1 < segs.size(); ++k) {
            const seg_t &sg = segs[k], &before = segs[k - 1], &after = segs[k + 1];
            if (!sg.common || before.common || after.common || !before.breaks || !after.breaks)
                continue;
            if (sg.a_bytes > std::max(before.a_bytes, before.b_bytes) ||
                sg.a_bytes > std::max(after.a_bytes, after.b_bytes))
                continue;
            std::fill(a_chg->begin() + sg.i0, a_chg->begin() + sg.i1, 1);
            std::fill(b_chg->begin() + sg.j0, b_chg->begin() + sg.j1, 1);
            dropped = true;
            ++k; // the change after it has grown: judged again in the next pass
        }
        if (!dropped)
            break;
    }
}

// Moves each run of changed tokens of one side along the tokens equal at its
// two ends, which keeps what is matched the same text, to where it reads
// best: ending with a line break, so that lines inserted or removed read as
// whole lines rather than the end of one and the start of the next (whose
// indentation would be marked); then in as few pieces between line breaks as
// it can (fewer spans). A run is tried alone, between its neighbours, and
// also taking in the runs it reaches as it slides (the matching may have cut
// an insertion in two at a token that recurs in it); a move that does not
// read better than what was there is not made. Bounded by `budget` steps;
// past them the runs left stay where they are.
void slide_side(const std::vector<uint32_t> &ids, std::vector<char> *chg_p, int64_t budget) {
    std::vector<char> &chg = *chg_p;
    const int32_t n = int32_t(ids.size());
    // starts[k + 1] - starts[j + 1]: tokens in (j, k] that begin a piece of a
    // line, after a line break.
    std::vector<int32_t> starts(size_t(n) + 1, 0);
    for (int32_t k = 0; k < n; ++k)
        starts[size_t(k) + 1] =
            starts[size_t(k)] + (k > 0 && ids[size_t(k)] != k_break && ids[size_t(k) - 1] == k_break);
    // How well the run [p, p + len) reads; higher is better.
    const int64_t ends_line = int64_t(n) + 1;
    auto score = [&](int32_t p, int32_t len) {
        const int64_t pieces =
            (ids[size_t(p)] != k_break ? 1 : 0) + starts[size_t(p + len)] - starts[size_t(p) + 1];
        return (ids[size_t(p + len - 1)] == k_break ? ends_line : 0) - pieces;
    };
    // The same summed over the runs in [lo, hi).
    auto score_of = [&](int32_t lo, int32_t hi) {
        int64_t sum = 0;
        for (int32_t k = lo; k < hi;) {
            if (!chg[size_t(k)]) {
                ++k;
                continue;
            }
            const int32_t s = k;
            while (k < hi && chg[size_t(k)])
                ++k;
            sum += score(s, k - s);
        }
        return sum;
    };
    int64_t steps = 0;
    // The best place of the run [s, s + len) among those it slides to without
    // passing another run; s when none reads better.
    auto best_place = [&](int32_t s, int32_t len) {
        int32_t back = s, fwd = s;
        while (back > 0 && !chg[size_t(back - 1)] && ids[size_t(back - 1)] == ids[size_t(back + len - 1)])
            --back;
        while (fwd + len < n && !chg[size_t(fwd + len)] && ids[size_t(fwd)] == ids[size_t(fwd + len)])
            ++fwd;
        steps += fwd - back;
        int32_t best = s;
        int64_t best_score = score(s, len);
        for (int32_t at = back; at <= fwd; ++at) {
            const int64_t sc = score(at, len);
            if (sc > best_score ||
                (sc == best_score && std::abs(at - s) < std::abs(best - s))) {
                best = at;
                best_score = sc;
            }
        }
        return best;
    };
    // Moves the run [from, from + len) to start at `to`.
    auto move = [&](int32_t from, int32_t to, int32_t len) {
        std::fill(chg.begin() + from, chg.begin() + from + len, 0);
        std::fill(chg.begin() + to, chg.begin() + to + len, 1);
    };
    std::vector<std::pair<int32_t, char>> undo; // writes of the joining slide
    std::vector<char> kept, joined;
    int32_t i = 0;
    while (steps <= budget) {
        while (i < n && !chg[size_t(i)])
            ++i;
        if (i >= n)
            break;
        const int32_t s = i;
        while (i < n && chg[size_t(i)])
            ++i;
        const int32_t e = i, len = e - s;
        // Alone.
        const int32_t alone_at = best_place(s, len);
        // Joining: as far back, then as far forward as it goes, taking in
        // the runs it meets, until it grows no more; then its best place.
        undo.clear();
        auto set = [&](int32_t k, char v) {
            undo.push_back({k, chg[size_t(k)]});
            chg[size_t(k)] = v;
        };
        int32_t start = s, lo_j = s, hi_j = e;
        int32_t run;
        do {
            run = i - start;
            while (start > 0 && ids[size_t(start - 1)] == ids[size_t(i - 1)] && ++steps <= budget) {
                set(--start, 1);
                set(--i, 0);
                while (start > 0 && chg[size_t(start - 1)])
                    --start;
                lo_j = std::min(lo_j, start);
            }
            while (i < n && ids[size_t(start)] == ids[size_t(i)] && ++steps <= budget) {
                set(start++, 0);
                set(i++, 1);
                while (i < n && chg[size_t(i)])
                    ++i;
                hi_j = std::max(hi_j, i);
            }
        } while (run != i - start && steps <= budget);
        run = i - start;
        const int32_t joined_at = best_place(start, run);
        for (int32_t k = start; k < start + run; ++k)
            set(k, 0);
        for (int32_t k = joined_at; k < joined_at + run; ++k)
            set(k, 1);
        lo_j = std::min(lo_j, joined_at);
        hi_j = std::max(hi_j, joined_at + run);
        joined.assign(chg.begin() + lo_j, chg.begin() + hi_j);
        for (auto it = undo.rbegin(); it != undo.rend(); ++it)
            chg[size_t(it->first)] = it->second;

        // The three read over the same tokens, whole runs at its ends.
        int32_t lo = std::min({s, alone_at, lo_j}), hi = std::max({e, alone_at + len, hi_j});
        while (lo > 0 && chg[size_t(lo - 1)])
            --lo;
        while (hi < n && chg[size_t(hi)])
            ++hi;
        steps += hi - lo;
        kept.assign(chg.begin() + lo, chg.begin() + hi);
        const int64_t as_is = score_of(lo, hi);
        move(s, alone_at, len);
        const int64_t as_alone = score_of(lo, hi);
        std::copy(kept.begin(), kept.end(), chg.begin() + lo);
        std::copy(joined.begin(), joined.end(), chg.begin() + lo_j);
        const int64_t as_joined = score_of(lo, hi);
        std::copy(kept.begin(), kept.end(), chg.begin() + lo);
        if (as_joined > std::max(as_is, as_alone)) {
            std::copy(joined.begin(), joined.end(), chg.begin() + lo_j);
            i = hi_j;
        } else if (as_alone > as_is) {
            move(s, alone_at, len);
            i = std::max(e, alone_at + len);
        } else {
            i = e; // the runs the joining took in get their own turn
        }
    }
}

// The spans of one line: its changed tokens, runs joined across white space
// between two of them.
std::vector<intraline_span_t> spans_of_line(const side_tokens_t &t, const std::vector<char> &chg,
                                            size_t first, size_t last) {
    std::vector<intraline_span_t> spans;
    size_t k = first;
    while (k < last) {
        if (!chg[k] || t.ids[k] == k_break) {
            ++k;
            continue;
        }
        intraline_span_t sp{t.at[k].begin, t.at[k].end};
        size_t e = k + 1;
        for (;;) {
            while (e < last && chg[e] && t.ids[e] != k_break) {
                sp.end = t.at[e].end;
                ++e;
            }
            // White space between two changed runs joins them.
            size_t w = e;
            while (w < last && !chg[w] && t.at[w].solid == 0 && t.ids[w] != k_break)
                ++w;
            if (w > e && w < last && chg[w] && t.ids[w] != k_break) {
                e = w;
                continue;
            }
            break;
        }
        spans.push_back(sp);
        k = e;
    }
    return spans;
}

} // namespace

bool intraline_block_spans(const std::vector<std::string_view> &left,
                           const std::vector<std::string_view> &right,
                           std::vector<intraline_line_t> *lout,
                           std::vector<intraline_line_t> *rout, int64_t work_max,
                           int32_t max_chars) {
    interner_t names;
    side_tokens_t a, b;
    tokenize(left, max_chars, &names, &a);
    tokenize(right, max_chars, &names, &b);
    const int32_t n = int32_t(a.ids.size()), m = int32_t(b.ids.size());
    // The common start and end need no search.
    int32_t pre = 0;
    while (pre < n && pre < m && a.ids[size_t(pre)] == b.ids[size_t(pre)])
        ++pre;
    int32_t suf = 0;
    while (suf < n - pre && suf < m - pre &&
           a.ids[size_t(n - 1 - suf)] == b.ids[size_t(m - 1 - suf)])
        ++suf;
    std::vector<char> a_chg(size_t(n), 0), b_chg(size_t(m), 0);
    const int32_t an = n - pre - suf, bm = m - pre - suf;
    if (an > 0 && bm > 0) {
        std::vector<char> ac, bc;
        if (!edit_script(a.ids.data() + pre, an, b.ids.data() + pre, bm, &ac, &bc, work_max))
            return false;
        std::copy(ac.begin(), ac.end(), a_chg.begin() + pre);
        std::copy(bc.begin(), bc.end(), b_chg.begin() + pre);
    } else {
        std::fill(a_chg.begin() + pre, a_chg.begin() + pre + an, 1);
        std::fill(b_chg.begin() + pre, b_chg.begin() + pre + bm, 1);
    }
    // Bounded like the matching: a few passes over the tokens.
    drop_chance_matches(a, b, &a_chg, &b_chg, 16);
    const int64_t slide_budget = 8 * int64_t(n + m) + 1000;
    slide_side(a.ids, &a_chg, slide_budget);
    slide_side(b.ids, &b_chg, slide_budget);
#ifndef NDEBUG
    // Moving the inserted runs keeps what is common the same on both sides.
    for (int32_t i = 0, j = 0;; ++i, ++j) {
        while (i < n && a_chg[size_t(i)])
            ++i;
        while (j < m && b_chg[size_t(j)])
            ++j;
        if (i >= n || j >= m) {
            assert(i >= n && j >= m);
            break;
        }
        assert(a.ids[size_t(i)] == b.ids[size_t(j)]);
    }
#endif

    // What each line shares with each line of the other side, counted over
    // the matched tokens in order: runs of one pair of lines come together.
    const size_t nl = left.size(), nr = right.size();
    std::vector<int32_t> best_l(nl, 0), partner_l(nl, -1), best_r(nr, 0), partner_r(nr, -1);
    {
        int32_t i = 0, j = 0, run_l = -1, run_r = -1, run = 0;
        auto close_run = [&]() {
            if (run_l < 0)
                return;
            if (run > best_l[size_t(run_l)]) {
                best_l[size_t(run_l)] = run;
                partner_l[size_t(run_l)] = run_r;
            }
            if (run > best_r[size_t(run_r)]) {
                best_r[size_t(run_r)] = run;
                partner_r[size_t(run_r)] = run_l;
            }
        };
        while (i < n && j < m) {
            if (a_chg[size_t(i)]) {
                ++i;
                continue;
            }
            if (b_chg[size_t(j)]) {
                ++j;
                continue;
            }
            const int32_t l = a.at[size_t(i)].line, r = b.at[size_t(j)].line;
            if (l != run_l || r != run_r) {
                close_run();
                run_l = l;
                run_r = r;
                run = 0;
            }
            run += a.at[size_t(i)].solid;
            ++i;
            ++j;
        }
        close_run();
    }

    auto fill = [](const side_tokens_t &t, const std::vector<char> &chg,
                   const std::vector<int32_t> &best, const std::vector<int32_t> &partner,
                   const std::vector<int32_t> &other_solid, std::vector<intraline_line_t> *out) {
        const size_t lines = t.solid_of_line.size();
        out->assign(lines, intraline_line_t{});
        size_t k = 0;
        for (size_t li = 0; li < lines; ++li) {
            const size_t first = k;
            while (k < t.ids.size() && t.at[k].line == int32_t(li) &&
                   !(t.ids[k] == k_break && k > first))
                ++k;
            intraline_line_t &line = (*out)[li];
            if (t.too_long[li]) {
                line.too_long = true;
                continue;
            }
            const int32_t solid = t.solid_of_line[li];
            if (solid > 0) {
                const int32_t p = partner[li];
                const int32_t shorter = p < 0 ? solid : std::min(solid, other_solid[size_t(p)]);
                if (p < 0 || best[li] * 2 < shorter) {
                    line.whole = true;
                    continue;
                }
            }
            line.spans = spans_of_line(t, chg, first, k);
        }
    };
    fill(a, a_chg, best_l, partner_l, b.solid_of_line, lout);
    fill(b, b_chg, best_r, partner_r, a.solid_of_line, rout);
    return true;
}

int32_t intraline_marks(std::string_view left, std::string_view right, bool left_no_newline,
                        bool right_no_newline) {
    const bool lcr = !left.empty() && left.back() == '\r';
    const bool rcr = !right.empty() && right.back() == '\r';
    if (left.substr(0, left.size() - lcr) != right.substr(0, right.size() - rcr))
        return 0;
    int32_t marks = 0;
    if (lcr && !rcr)
        marks |= INTRALINE_LEFT_CR;
    if (rcr && !lcr)
        marks |= INTRALINE_RIGHT_CR;
    if (left_no_newline && !right_no_newline)
        marks |= INTRALINE_LEFT_NO_NEWLINE;
    if (right_no_newline && !left_no_newline)
        marks |= INTRALINE_RIGHT_NO_NEWLINE;
    return marks;
}

void intraline_cache_use(intraline_cache_t *c, uint64_t token) {
    if (c->token == token)
        return;
    intraline_cache_clear(c);
    c->token = token;
}

void intraline_cache_clear(intraline_cache_t *c) {
    c->rows.clear();
    c->segments.clear();
}

const intraline_segment_t &intraline_cache_segment(
    intraline_cache_t *c, int32_t block, int32_t seg,
    const std::function<void(intraline_segment_t *)> &fill) {
    const uint64_t key = (uint64_t(uint32_t(block)) << 32) | uint32_t(seg);
    auto it = c->segments.find(key);
    if (it != c->segments.end())
        return it->second;
    // Rows keep copies of what they took from segments: only these start again.
    if (c->segments.size() >= INTRALINE_CACHE_SEGMENTS)
        c->segments.clear();
    it = c->segments.emplace(key, intraline_segment_t{}).first;
    fill(&it->second);
    return it->second;
}

const intraline_row_t &intraline_cache_row(intraline_cache_t *c, int32_t block, int32_t i,
                                           std::string_view left, std::string_view right,
                                           bool left_no_newline, bool right_no_newline,
                                           bool want_spans) {
    return intraline_cache_row_with(c, block, i, left, right, left_no_newline, right_no_newline,
                                    want_spans, [&](intraline_row_t *row) {
                                        row->too_long = !intraline_spans(left, right, &row->left,
                                                                         &row->right);
                                    });
}

const intraline_row_t &intraline_cache_row_with(intraline_cache_t *c, int32_t block, int32_t i,
                                                std::optional<std::string_view> left,
                                                std::optional<std::string_view> right,
                                                bool left_no_newline, bool right_no_newline,
                                                bool want_spans,
                                                const std::function<void(intraline_row_t *)> &spans) {
    const uint64_t key = (uint64_t(uint32_t(block)) << 32) | uint32_t(i);
    auto it = c->rows.find(key);
    if (it == c->rows.end()) {
        if (c->rows.size() >= INTRALINE_CACHE_ROWS)
            c->rows.clear();
        it = c->rows.emplace(key, intraline_row_t{}).first;
        if (left && right)
            it->second.marks = intraline_marks(*left, *right, left_no_newline, right_no_newline);
    }
    intraline_row_t &row = it->second;
    if (want_spans && !row.spans_done) {
        spans(&row);
        row.spans_done = true;
    }
    return row;
}
