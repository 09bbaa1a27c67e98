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

// Each line of a block with its spans in brackets, "{whole}" before a line
// marked wholly changed; lines joined by " | ".
std::string block_side(const std::vector<std::string_view> &lines,
                       const std::vector<intraline_line_t> &out) {
    std::string s;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i)
            s += " | ";
        if (out[i].whole)
            s += "{whole}";
        s += bracketed(std::string(lines[i]), out[i].spans);
    }
    return s;
}

TEST(IntralineBlock, RealPairsMatchedAsOneTextOnWords) {
    struct Case {
        std::vector<std::string_view> left, right;
        const char *want_left, *want_right;
    } cases[] = {
        // A word that differs is marked whole.
        {{"The quick brown fox"}, {"The quick green fox"},
         "The quick [brown] fox", "The quick [green] fox"},
        {{"value = 1;"}, {"value = 2;"}, "value = [1];", "value = [2];"},
        {{"call(a, b)"}, {"call(a, b, c)"}, "call(a, b)", "call(a, b[, c])"},
        {{"    return x;"}, {"\treturn x;"}, "[    ]return x;", "[\t]return x;"},
        // A key inserted in a locale file: the lines below it moved down a
        // row, and only their values are marked.
        {{"greeting = \"Hello\"", "farewell = \"Goodbye\"", "thanks = \"Thank you\""},
         {"greeting = \"Bonjour\"", "welcome = \"Bienvenue\"", "farewell = \"Au revoir\"",
          "thanks = \"Merci\""},
         "greeting = \"[Hello]\" | farewell = \"[Goodbye]\" | thanks = \"[Thank you]\"",
         "greeting = \"[Bonjour]\" | {whole}welcome = \"Bienvenue\" | farewell = \"[Au revoir]\" | "
         "thanks = \"[Merci]\""},
        // A line removed from the middle of a block.
        {{"int a = 1;", "int b = 2;", "int c = 3;"}, {"int a = 10;", "int c = 30;"},
         "int a = [1]; | {whole}int b = 2; | int c = [3];", "int a = [10]; | int c = [30];"},
        // Lines that share little: wholly changed, no holes at chance matches.
        {{" * This program is free software; you can redistribute it and/or modify",
          " * it under the terms of the GNU General Public License as published by"},
         {" * Licensed under the Apache License, Version 2.0 (the \"License\");",
          " * you may not use this file except in compliance with the License."},
         "{whole} * This program is free software; you can redistribute it and/or modify | "
         "{whole} * it under the terms of the GNU General Public License as published by",
         "{whole} * Licensed under the Apache License, Version 2.0 (the \"License\"); | "
         "{whole} * you may not use this file except in compliance with the License."},
        // A line that gained words keeps what it shares unmarked.
        {{"}"}, {"} else {"}, "}", "}[ else {]"},
        // Letters beyond ASCII are word characters.
        {{"caf\xc3\xa9 ouvert le matin"}, {"caf\xc3\xa9 ferm\xc3\xa9 le matin"},
         "caf\xc3\xa9 [ouvert] le matin", "caf\xc3\xa9 [ferm\xc3\xa9] le matin"},
        // Lines inserted above a changed one: the inserted run is whole
        // lines, so the indentation of the line below them stays unmarked.
        {{"\tq->items = malloc(size * sizeof *q->items);"},
         {"\tif (q == NULL)", "\t\treturn NULL;", "\tq->items = calloc(capacity, sizeof *q->items);"},
         "\tq->items = [malloc]([size *] sizeof *q->items);",
         "{whole}\tif (q == NULL) | {whole}\t\treturn NULL; | \tq->items = [calloc]([capacity,] sizeof *q->items);"},
        // The same lines removed.
        {{"\tif (q == NULL)", "\t\treturn NULL;", "\tq->items = calloc(capacity, sizeof *q->items);"},
         {"\tq->items = malloc(size * sizeof *q->items);"},
         "{whole}\tif (q == NULL) | {whole}\t\treturn NULL; | \tq->items = [calloc]([capacity,] sizeof *q->items);",
         "\tq->items = [malloc]([size *] sizeof *q->items);"},
        // A function added after a changed line: the "n" of the changed
        // line is marked, not taken as the "n" of a '\n' lines below.
        {{"\treturn n;"},
         {"\treturn words;", "}", "", "static int count_lines(const char *s)", "{", "\tint lines = 0;",
          "\twhile (*s) {", "\t\tif (*s == '\\n')", "\t\t\tlines++;", "\t\ts++;", "\t}", "\treturn lines;"},
         "\treturn [n];",
         "\treturn [words;] | {whole}} |  | {whole}static int count_lines(const char *s) | {whole}{ | "
         "{whole}\tint lines = 0; | {whole}\twhile (*s) { | {whole}\t\tif (*s == '\\n') | "
         "{whole}\t\t\tlines++; | {whole}\t\ts++; | {whole}\t} | {whole}\treturn lines;"},
        {{"same", "same"}, {"same", "same"}, "same | same", "same | same"},
        {{""}, {"abc"}, "", "{whole}abc"},
    };
    for (const Case &c : cases) {
        std::vector<intraline_line_t> l, r;
        ASSERT_TRUE(intraline_block_spans(c.left, c.right, &l, &r)) << c.want_left;
        ASSERT_EQ(l.size(), c.left.size());
        ASSERT_EQ(r.size(), c.right.size());
        EXPECT_EQ(block_side(c.left, l), c.want_left);
        EXPECT_EQ(block_side(c.right, r), c.want_right);
    }
}

TEST(IntralineBlock, SpansStayInsideTheirLinesOnBlocksOfAnyShape) {
    // Blocks of lines alike in parts, with lines inserted, removed and
    // repeated on either side: every span lies inside its line, in order,
    // and a line marked whole has none.
    std::mt19937 rng(11);
    const char *words[] = {"a", "b", "key", "=", " ", "\"", "value", "x1", "_", ";", "\t"};
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> a, b;
        const int lines = 1 + int(rng() % 12);
        for (int i = 0; i < lines; ++i) {
            std::string line;
            for (int k = int(rng() % 8); k >= 0; --k)
                line += words[rng() % (sizeof words / sizeof *words)];
            a.push_back(line);
            switch (rng() % 5) {
            case 0: break;                             // removed on the right
            case 1: b.push_back(line); b.push_back(line); break;
            case 2: b.push_back(line + words[rng() % 4]); break;
            default: b.push_back(line); break;
            }
            if (rng() % 4 == 0)
                b.push_back(words[rng() % 4]);        // inserted
        }
        std::vector<std::string_view> left, right;
        for (const std::string &s : a)
            left.push_back(s.c_str());
        for (const std::string &s : b)
            right.push_back(s.c_str());
        std::vector<intraline_line_t> l, r;
        ASSERT_TRUE(intraline_block_spans(left, right, &l, &r));
        ASSERT_EQ(l.size(), a.size());
        ASSERT_EQ(r.size(), b.size());
        for (int side = 0; side < 2; ++side) {
            const auto &lines_of = side ? b : a;
            const auto &out = side ? r : l;
            for (size_t i = 0; i < out.size(); ++i) {
                int32_t at = 0;
                if (out[i].whole) {
                    EXPECT_TRUE(out[i].spans.empty());
                }
                for (const intraline_span_t &sp : out[i].spans) {
                    EXPECT_LE(at, sp.begin);
                    EXPECT_LT(sp.begin, sp.end);
                    at = sp.end;
                }
                EXPECT_LE(at, int32_t(lines_of[i].size())) << "round " << round;
            }
        }
        // Identical sides: nothing marked.
        ASSERT_TRUE(intraline_block_spans(left, left, &l, &r));
        for (const intraline_line_t &line : l)
            EXPECT_TRUE(line.spans.empty() && !line.whole);
    }
}

TEST(IntralineBlock, WorkAndLengthLimits) {
    // Past the work limit nothing is filled: the rows fall back.
    std::vector<std::string> a, b;
    for (int i = 0; i < 200; ++i) {
        a.push_back("alpha" + std::to_string(i) + " beta gamma");
        b.push_back("delta" + std::to_string(i * 7) + " epsilon");
    }
    std::vector<std::string_view> left, right;
    for (size_t i = 0; i < a.size(); ++i) {
        left.push_back(a[i].c_str());
        right.push_back(b[i].c_str());
    }
    std::vector<intraline_line_t> l, r;
    EXPECT_FALSE(intraline_block_spans(left, right, &l, &r, 1000));
    EXPECT_TRUE(l.empty() && r.empty());
    EXPECT_TRUE(intraline_block_spans(left, right, &l, &r));
    // A line past the length limit is not compared; the others are.
    const std::string past(size_t(INTRALINE_MAX_CHARS) + 1, 'x');
    ASSERT_TRUE(intraline_block_spans({past.c_str(), "value = 1;"}, {past.c_str(), "value = 2;"}, &l, &r));
    EXPECT_TRUE(l[0].too_long && l[0].spans.empty() && r[0].too_long);
    EXPECT_EQ(bracketed("value = 2;", r[1].spans), "value = [2];");
}

TEST(Intraline, AZeroByteIsACharacterOfTheLine) {
    // Character by character and on words as a block: what differs after
    // the zero byte is marked, and the zero byte itself is not.
    const std::string a("a\0bX", 4), b("a\0bY", 4);
    std::vector<intraline_span_t> l, r;
    ASSERT_TRUE(intraline_spans(a, b, &l, &r));
    EXPECT_EQ(bracketed(a, l), std::string("a\0b[X]", 6));
    EXPECT_EQ(bracketed(b, r), std::string("a\0b[Y]", 6));
    const std::string c("id\0name = old", 14), d("id\0name = new", 14), e("\0", 1);
    std::vector<intraline_line_t> bl, br;
    ASSERT_TRUE(intraline_block_spans({c, e}, {d, e}, &bl, &br));
    ASSERT_EQ(bl.size(), 2u);
    EXPECT_EQ(bracketed(c, bl[0].spans), std::string("id\0name = [old]", 16));
    EXPECT_EQ(bracketed(d, br[0].spans), std::string("id\0name = [new]", 16));
    EXPECT_TRUE(bl[1].spans.empty() && !bl[1].whole);
    // Two lines alike only up to the zero byte do not look the same.
    EXPECT_EQ(intraline_marks(std::string_view("a\0x", 3), std::string_view("a\0y", 3), true, false), 0);
    EXPECT_EQ(intraline_marks(std::string_view("a\0x\r", 4), std::string_view("a\0x", 3), false, false),
              INTRALINE_LEFT_CR);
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
