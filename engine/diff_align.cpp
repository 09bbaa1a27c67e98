// Similar lines side by side: the rows of a changed block paired by how much
// their lines share, in order, a line without a partner on a row of its own
// with the other side empty. Laid out once per comparison (and again when
// the setting changes); every part of the program reads the rows through
// diff_rows_of and diff_changed_row_lines.
#define QL_ASSERT_SOURCE "diff"
#include "diff.h"
#include "diff_private.h"
#include "diff_rows.h"

#include "ql_assert.h"
#include "ql_prefs.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// One token of a line: a word (letters, digits, '_' and every byte past
// ASCII) or one other character; white space is left out.
struct word_t {
    uint64_t hash;
    int32_t weight; // its bytes
    bool operator<(const word_t &o) const { return hash < o.hash; }
};

bool is_word_byte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}

bool is_blank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

struct line_words_t {
    std::vector<word_t> words; // sorted by hash
    int32_t solid = 0;         // bytes that are not white space
    std::string_view text;     // all of the line, a zero byte too
};

// Bytes of a line its likeness is measured on: a very long line is known by
// its start.
constexpr size_t k_measured_bytes = 10000;

line_words_t words_of(std::string_view text)
{
    line_words_t out;
    out.text = text;
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = std::min(text.size(), k_measured_bytes);
    size_t i = 0;
    while (i < n) {
        if (is_blank(p[i])) {
            i++;
            continue;
        }
        const size_t begin = i;
        if (is_word_byte(p[i]))
            while (i < n && is_word_byte(p[i]))
                i++;
        else
            i++;
        uint64_t h = 1469598103934665603ull;
        for (size_t k = begin; k < i; k++)
            h = (h ^ p[k]) * 1099511628211ull;
        out.words.push_back({h, static_cast<int32_t>(i - begin)});
        out.solid += static_cast<int32_t>(i - begin);
    }
    std::sort(out.words.begin(), out.words.end());
    return out;
}

// How alike two lines are, 0 to 1: twice the bytes of the words they share
// over the bytes of both, white space aside. Two blank lines are alike.
double similarity(const line_words_t &a, const line_words_t &b)
{
    if (a.solid + b.solid == 0)
        return a.text == b.text ? 1.0 : 0.75;
    int64_t common = 0;
    size_t i = 0, j = 0;
    while (i < a.words.size() && j < b.words.size()) {
        if (a.words[i].hash < b.words[j].hash)
            i++;
        else if (b.words[j].hash < a.words[i].hash)
            j++;
        else {
            common += a.words[i].weight;
            i++;
            j++;
        }
    }
    return 2.0 * double(common) / double(a.solid + b.solid);
}

// Lines at least this alike may share a row.
constexpr double k_partner = 0.5;

// The rows of a changed block of n left and m right lines, as pairs of
// (left place, right place), -1 for an empty side.
void align_block(const diff_file_t *f, const diff_t &d, std::vector<int32_t> *rows)
{
    const int32_t n = d.n_deletes, m = d.n_changes;
    std::vector<line_words_t> left, right;
    left.reserve(size_t(n));
    right.reserve(size_t(m));
    for (int32_t i = 0; i < n; i++) {
        const int32_t line = d.deletes[i];
        left.push_back(words_of(line >= 0 && line < f->n_newlines
                                    ? std::string_view(f->bytes + f->newlines[line],
                                                       size_t(diff_left_line_bytes(f, line)))
                                    : std::string_view()));
    }
    for (int32_t j = 0; j < m; j++)
        right.push_back(words_of(std::string_view(diff_stored_right_text(d.changes[j]),
                                                  size_t(diff_stored_right_length(d.changes[j])))));

    // The pairing in order with the greatest sum of likeness.
    const size_t w = size_t(m) + 1;
    std::vector<double> best((size_t(n) + 1) * w, 0.0);
    std::vector<unsigned char> step((size_t(n) + 1) * w, 0); // 1 pair, 2 left alone, 3 right alone
    for (int32_t i = 0; i <= n; i++)
        for (int32_t j = 0; j <= m; j++) {
            if (i == 0 && j == 0)
                continue;
            double v = -1.0;
            unsigned char s = 0;
            if (i > 0 && j > 0) {
                const double sim = similarity(left[size_t(i - 1)], right[size_t(j - 1)]);
                if (sim >= k_partner) {
                    v = best[size_t(i - 1) * w + size_t(j - 1)] + sim;
                    s = 1;
                }
            }
            if (i > 0 && best[size_t(i - 1) * w + size_t(j)] > v) {
                v = best[size_t(i - 1) * w + size_t(j)];
                s = 2;
            }
            if (j > 0 && best[size_t(i) * w + size_t(j - 1)] > v) {
                v = best[size_t(i) * w + size_t(j - 1)];
                s = 3;
            }
            best[size_t(i) * w + size_t(j)] = v;
            step[size_t(i) * w + size_t(j)] = s;
        }
    std::vector<std::pair<int32_t, int32_t>> back;
    for (int32_t i = n, j = m; i > 0 || j > 0;) {
        const unsigned char s = step[size_t(i) * w + size_t(j)];
        if (s == 1) {
            back.push_back({i - 1, j - 1});
            i--;
            j--;
        } else if (s == 2) {
            back.push_back({i - 1, -1});
            i--;
        } else {
            back.push_back({-1, j - 1});
            j--;
        }
    }
    // Between two pairs, the left lines alone come first, then the right ones.
    std::vector<std::pair<int32_t, int32_t>> pending_right;
    rows->clear();
    for (auto it = back.rbegin(); it != back.rend(); ++it) {
        if (it->first >= 0 && it->second < 0) {
            rows->push_back(it->first);
            rows->push_back(-1);
            continue;
        }
        if (it->first < 0) {
            pending_right.push_back(*it);
            continue;
        }
        for (const auto &r : pending_right) {
            rows->push_back(-1);
            rows->push_back(r.second);
        }
        pending_right.clear();
        rows->push_back(it->first);
        rows->push_back(it->second);
    }
    for (const auto &r : pending_right) {
        rows->push_back(-1);
        rows->push_back(r.second);
    }
}

} // namespace

void diff_align_blocks(diff_file_t *f)
{
    std::free(f->aligned_rows);
    f->aligned_rows = NULL;
    for (int32_t k = 0; k < f->n_diffs; k++) {
        f->diffs[k].aligned = NULL;
        f->diffs[k].n_aligned = 0;
    }
    f->align_similar = ql_prefs_get_align_similar_lines() != 0;
    if (!f->align_similar)
        return;
    // Every block's rows into one array, then each block pointed at its part.
    std::vector<int32_t> all, rows;
    std::vector<std::pair<int32_t, size_t>> at; // block, offset of its rows
    for (int32_t k = 0; k < f->n_diffs; k++) {
        const diff_t &d = f->diffs[k];
        if (d.type != DIFF_CHANGED || d.n_deletes <= 0 || d.n_changes <= 0 ||
            d.n_deletes > DIFF_ALIGN_MAX_LINES || d.n_changes > DIFF_ALIGN_MAX_LINES)
            continue;
        align_block(f, d, &rows);
        // Rows that pair line i with line i throughout are the rows as ever.
        bool in_order = d.n_deletes == d.n_changes && rows.size() == size_t(2 * d.n_deletes);
        for (size_t r = 0; in_order && r < rows.size() / 2; r++)
            in_order = rows[2 * r] == int32_t(r) && rows[2 * r + 1] == int32_t(r);
        if (in_order)
            continue;
        at.push_back({k, all.size()});
        all.insert(all.end(), rows.begin(), rows.end());
    }
    if (all.empty())
        return;
    f->aligned_rows = static_cast<int32_t *>(std::malloc(all.size() * sizeof(int32_t)));
    QL_ASSERT(f->aligned_rows != NULL);
    std::memcpy(f->aligned_rows, all.data(), all.size() * sizeof(int32_t));
    for (size_t b = 0; b < at.size(); b++) {
        const size_t end = b + 1 < at.size() ? at[b + 1].second : all.size();
        diff_t &d = f->diffs[at[b].first];
        d.aligned = f->aligned_rows + at[b].second;
        d.n_aligned = static_cast<int32_t>((end - at[b].second) / 2);
    }
}
