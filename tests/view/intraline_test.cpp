// Spans that differ within a pair of lines, end-of-line marks, and their cache.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "intraline.h"

namespace {

// The line with its spans in brackets.
std::string bracketed(const std::string &s, const std::vector<intraline_span_t> &spans) {
    std::string out;
    size_t at = 0;
    for (const intraline_span_t &sp : spans) {
        out += s.substr(at, size_t(sp.begin) - at) + "[" +
               s.substr(size_t(sp.begin), size_t(sp.end - sp.begin)) + "]";
        at = size_t(sp.end);
    }
    return out + s.substr(at);
}

// The line without its spans.
std::string outside(const std::string &s, const std::vector<intraline_span_t> &spans) {
    std::string out;
    size_t at = 0;
    for (const intraline_span_t &sp : spans) {
        out += s.substr(at, size_t(sp.begin) - at);
        at = size_t(sp.end);
    }
    return out + s.substr(at);
}

TEST(Intraline, SpansOfPairs) {
    struct Case {
        const char *left, *right, *want_left, *want_right;
    } cases[] = {
        {"int x = 10;", "int x = 20;", "int x = [1]0;", "int x = [2]0;"},
        {"same", "same", "same", "same"},
        {"hello world", "hello big world", "hello world", "hello [big ]world"},
        {"", "abc", "", "[abc]"},
        {"abc", "", "[abc]", ""},
        // A character is a UTF-8 sequence; a bad byte is a character.
        {"caf\xc3\xa9 au lait", "caf\xc3\xa8 au lait", "caf[\xc3\xa9] au lait",
         "caf[\xc3\xa8] au lait"},
        {"\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xad", "\xe6\x97\xa5[\xe6\x9c\xac]",
         "\xe6\x97\xa5[\xe6\x9c\xad]"},
        {"a\xff" "b", "a\xfe" "b", "a[\xff]b", "a[\xfe]b"},
        // Two changes with three common characters between stay apart; with
        // fewer they read as one.
        {"foo(bar)", "fox(baz)", "fo[o](ba[r])", "fo[x](ba[z])"},
        {"abcd", "xbcy", "[abcd]", "[xbcy]"},
        {"call(a, b)", "call(b, a)", "call([a, b])", "call([b, a])"},
        // A carriage return is a character like any other.
        {"abc\r", "abc", "abc[\r]", "abc"},
        {"\tx = 1", "    x = 1", "[\t]x = 1", "[    ]x = 1"},
    };
    for (const Case &c : cases) {
        std::vector<intraline_span_t> l, r;
        ASSERT_TRUE(intraline_spans(c.left, c.right, &l, &r)) << c.left;
        EXPECT_EQ(bracketed(c.left, l), c.want_left) << c.left << " | " << c.right;
        EXPECT_EQ(bracketed(c.right, r), c.want_right) << c.left << " | " << c.right;
    }
}

TEST(Intraline, WhatIsLeftOutsideTheSpansIsTheSameOnBothSides) {
    // Lines alike in parts and lines with nothing alike, up to the length
    // limit: the spans are in order inside their line and what they leave out
    // reads the same on both sides.
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        const size_t len = round < 30 ? 1 + rng() % 300 : INTRALINE_MAX_CHARS;
        const int alphabet = round % 3 == 0 ? 3 : 26;
        std::string a, b;
        for (size_t i = 0; i < len; ++i) {
            char c = char('a' + rng() % alphabet);
            a += c;
            b += rng() % 5 == 0 ? char('a' + rng() % alphabet) : c;
            if (rng() % 17 == 0)
                b += 'Q';
        }
        if (round >= 35)
            for (char &c : b)
                c = char('A' + rng() % 26); // nothing alike
        b.resize(std::min(b.size(), size_t(INTRALINE_MAX_CHARS)));
        std::vector<intraline_span_t> l, r;
        ASSERT_TRUE(intraline_spans(a.c_str(), b.c_str(), &l, &r));
        for (const auto *spans : {&l, &r}) {
            int32_t at = 0;
            for (const intraline_span_t &sp : *spans) {
                EXPECT_LE(at, sp.begin);
                EXPECT_LT(sp.begin, sp.end);
                at = sp.end;
            }
        }
        EXPECT_LE(l.empty() ? 0 : l.back().end, int32_t(a.size()));
        EXPECT_LE(r.empty() ? 0 : r.back().end, int32_t(b.size()));
        EXPECT_EQ(outside(a, l), outside(b, r)) << "round " << round;
        if (round < 30 && alphabet == 26) {
            // Lines mostly alike keep most of their characters out of the spans.
            EXPECT_GE(outside(a, l).size() * 2, a.size()) << "round " << round;
        }
    }
}

TEST(Intraline, LinesPastTheLimitAreNotCompared) {
    const std::string limit(size_t(INTRALINE_MAX_CHARS), 'x');
    std::vector<intraline_span_t> l, r;
    EXPECT_TRUE(intraline_spans(limit.c_str(), (limit.substr(1) + "y").c_str(), &l, &r));
    EXPECT_EQ(l.size(), 1u);
    // The limit counts characters, not bytes.
    std::string wide;
    for (int i = 0; i < INTRALINE_MAX_CHARS; ++i)
        wide += "\xc3\xa9";
    EXPECT_TRUE(intraline_spans(wide.c_str(), "e", &l, &r));
    const std::string past = limit + "x";
    EXPECT_FALSE(intraline_spans(past.c_str(), "x", &l, &r));
    EXPECT_TRUE(l.empty() && r.empty());
    EXPECT_FALSE(intraline_spans("x", (wide + "e").c_str(), &l, &r));
}

TEST(Intraline, MarksOfPairsThatLookTheSame) {
    struct Case {
        const char *left, *right;
        bool left_no_newline, right_no_newline;
        int32_t want;
    } cases[] = {
        {"abc\r", "abc", false, false, INTRALINE_LEFT_CR},
        {"abc", "abc\r", false, false, INTRALINE_RIGHT_CR},
        {"\r", "", false, false, INTRALINE_LEFT_CR},
        {"abc", "abc", true, false, INTRALINE_LEFT_NO_NEWLINE},
        {"abc", "abc", false, true, INTRALINE_RIGHT_NO_NEWLINE},
        {"abc\r", "abc", false, true, INTRALINE_LEFT_CR | INTRALINE_RIGHT_NO_NEWLINE},
        {"abc", "abd", true, false, 0},
        {"abc\r", "abd", false, false, 0},
        {"abc\r", "abc\r", true, true, 0},
        {"a\rc", "ac", false, false, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(intraline_marks(c.left, c.right, c.left_no_newline, c.right_no_newline), c.want)
            << c.left << " | " << c.right;
}

TEST(Intraline, CacheKeepsRowsUntilTheComparisonChanges) {
    intraline_cache_t cache;
    intraline_cache_use(&cache, 1);
    const intraline_row_t &row = intraline_cache_row(&cache, 3, 0, "ab\r", "ab", false, false, false);
    EXPECT_EQ(row.marks, INTRALINE_LEFT_CR);
    EXPECT_FALSE(row.spans_done); // spans only when asked for
    const intraline_row_t &again = intraline_cache_row(&cache, 3, 0, "ab\r", "ab", false, false, true);
    EXPECT_EQ(&again, &row);
    ASSERT_TRUE(again.spans_done);
    ASSERT_EQ(again.left.size(), 1u);
    EXPECT_EQ(again.left[0].begin, 2);
    // Another row of the block, another block: rows of their own.
    EXPECT_EQ(intraline_cache_row(&cache, 3, 1, "x", "y", false, false, true).left.size(), 1u);
    EXPECT_EQ(intraline_cache_row(&cache, 4, 0, "x", "x", false, false, true).left.size(), 0u);
    EXPECT_EQ(cache.rows.size(), 3u);
    intraline_cache_use(&cache, 1);
    EXPECT_EQ(cache.rows.size(), 3u);
    intraline_cache_use(&cache, 2);
    EXPECT_TRUE(cache.rows.empty());
    // A line past the limit keeps its row plain.
    const std::string past(size_t(INTRALINE_MAX_CHARS) + 1, 'x');
    const intraline_row_t &long_row =
        intraline_cache_row(&cache, 0, 0, past.c_str(), "x", false, false, true);
    EXPECT_TRUE(long_row.too_long);
    EXPECT_TRUE(long_row.left.empty());
}

} // namespace
