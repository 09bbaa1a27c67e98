#include "intraline.h"

#include <cstring>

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

int intraline_char_len(const unsigned char *p, uint32_t *cp) {
    // At most four bytes: the sequence ends at the first that does not
    // continue it, the terminating zero included.
    char32_t c = 0;
    const int len = ql_utf8_decode(reinterpret_cast<const char *>(p), 4, &c);
    *cp = uint32_t(c);
    return len;
}

namespace {

// Decodes s; false when it has more than max_chars characters (then only
// that much of it has been looked at).
bool decode(const char *s, int32_t max_chars, chars_t *out) {
    const auto *p = reinterpret_cast<const unsigned char *>(s);
    int32_t at = 0;
    while (p[at] != 0) {
        if (out->n() >= max_chars)
            return false;
        uint32_t cp;
        int len = intraline_char_len(p + at, &cp);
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
                 std::vector<char> *a_chg, std::vector<char> *b_chg) {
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
        if (found < 0 && work > k_work_max)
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

bool intraline_spans(const char *left, const char *right, std::vector<intraline_span_t> *lspans,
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

int32_t intraline_marks(const char *left, const char *right, bool left_no_newline,
                        bool right_no_newline) {
    size_t ll = std::strlen(left), rl = std::strlen(right);
    const bool lcr = ll > 0 && left[ll - 1] == '\r';
    const bool rcr = rl > 0 && right[rl - 1] == '\r';
    ll -= lcr;
    rl -= rcr;
    if (ll != rl || std::memcmp(left, right, ll) != 0)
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
    c->rows.clear();
    c->token = token;
}

const intraline_row_t &intraline_cache_row(intraline_cache_t *c, int32_t block, int32_t i,
                                           const char *left, const char *right,
                                           bool left_no_newline, bool right_no_newline,
                                           bool want_spans) {
    const uint64_t key = (uint64_t(uint32_t(block)) << 32) | uint32_t(i);
    auto it = c->rows.find(key);
    if (it == c->rows.end()) {
        if (c->rows.size() >= INTRALINE_CACHE_ROWS)
            c->rows.clear();
        it = c->rows.emplace(key, intraline_row_t{}).first;
        it->second.marks = intraline_marks(left, right, left_no_newline, right_no_newline);
    }
    intraline_row_t &row = it->second;
    if (want_spans && !row.spans_done) {
        row.too_long = !intraline_spans(left, right, &row.left, &row.right);
        row.spans_done = true;
    }
    return row;
}
