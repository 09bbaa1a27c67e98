// Files of every kind of text: encodings turned into UTF-8 before the diff
// program sees them, line endings told and set aside, binary files never
// kept as text, and standard input as "-".
#include "diff.h"
#include "diff_encoding.h"
#include "engine_test_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

using namespace qltest;
using ::testing::ElementsAreArray;

namespace {

std::string utf16(const std::string &ascii_or_units, bool be, bool bom = true)
{
    std::string out = bom ? (be ? std::string("\xfe\xff") : std::string("\xff\xfe")) : std::string();
    for (char c : ascii_or_units) {
        out += be ? '\0' : c;
        out += be ? c : '\0';
    }
    return out;
}

// The left file's text as the record keeps it, each line's terminator a
// newline again.
std::string left_text(const diff_file_t &f)
{
    std::string s;
    for (int32_t i = 0; i < f.n_newlines; i++)
        s += std::string(f.bytes + f.newlines[i]) + "\n";
    return s;
}

// A unit no character stands for is one replacement character (U+FFFD),
// never bytes a reader would take for other letters.
TEST(Encoding, UnicodeUnitsBecomeUtf8AndEachBadUnitOneReplacement)
{
    const struct {
        const char *name;
        std::string in;
        bool wide, be;
        std::string out;
        int64_t invalid;
    } cases[] = {
        {"ascii LE", std::string("a\0b\0", 4), false, false, "ab", 0},
        {"e acute BE", std::string("\0\xe9", 2), false, true, "\xc3\xa9", 0},
        {"euro LE", std::string("\xac\x20", 2), false, false, "\xe2\x82\xac", 0},
        {"pair LE (U+1F600)", std::string("\x3d\xd8\x00\xde", 4), false, false, "\xf0\x9f\x98\x80", 0},
        {"lone high surrogate", std::string("\x3d\xd8" "a\0", 4), false, false, "\xef\xbf\xbd" "a", 1},
        {"lone low surrogate BE", std::string("\xde\x00", 2), false, true, "\xef\xbf\xbd", 1},
        {"high surrogate before a high one", std::string("\x00\xd8\x3d\xd8\x00\xde", 6), false, false,
         "\xef\xbf\xbd\xf0\x9f\x98\x80", 1},
        {"odd byte at the end", std::string("a\0\xff", 3), false, false, "a\xef\xbf\xbd", 1},
        {"odd newline byte at the end", std::string("a\0\n", 3), false, false, "a\xef\xbf\xbd", 1},
        {"UTF-32 LE", std::string("\x00\xf6\x01\x00", 4), true, false, "\xf0\x9f\x98\x80", 0},
        {"UTF-32 BE past U+10FFFF", std::string("\x00\x11\x00\x00", 4), true, true, "\xef\xbf\xbd", 1},
        {"UTF-32 surrogate", std::string("\x00\xd8\x00\x00", 4), true, false, "\xef\xbf\xbd", 1},
        {"UTF-32 two odd bytes", std::string("a\0\0\0xy", 6), true, false, "a\xef\xbf\xbd", 1},
    };
    for (const auto &c : cases) {
        std::string out(diff_unicode_room(c.in.size()), '\0');
        int64_t invalid = 0;
        size_t n = c.wide ? diff_utf32_to_utf8(c.in.data(), c.in.size(), c.be, out.data(), &invalid)
                          : diff_utf16_to_utf8(c.in.data(), c.in.size(), c.be, out.data(), &invalid);
        EXPECT_EQ(out.substr(0, n), c.out) << c.name;
        EXPECT_EQ(invalid, c.invalid) << c.name;
    }
}

TEST(Encoding, Utf8CheckAndLineEndsAcrossPieces)
{
    const struct {
        std::string s;
        bool valid;
    } utf8[] = {
        {"plain", true},         {"caf\xc3\xa9", true},       {"\xe2\x82\xac", true},
        {"\xf0\x9f\x98\x80", true}, {"caf\xe9", false},       {"\xc0\xaf", false}, // overlong
        {"\xed\xa0\x80", false}, /* surrogate */ {"\xe2\x82", false},         {"\xf4\x90\x80\x80", false},
    };
    for (const auto &c : utf8)
        EXPECT_EQ(diff_utf8_valid(c.s.data(), c.s.size()), c.valid) << c.s;

    const struct {
        std::vector<std::string> pieces;
        int32_t kind;
    } eol[] = {
        {{"a\nb\n"}, DIFF_EOL_LF},
        {{"a\r\nb\r\n"}, DIFF_EOL_CRLF},
        {{"a\r", "\nb\r\n"}, DIFF_EOL_CRLF}, // CR and LF in two pieces
        {{"a\r\nb\n"}, DIFF_EOL_MIXED},
        {{"a\r", "\n", "b\n"}, DIFF_EOL_MIXED},
        {{"no end"}, DIFF_EOL_LF},
        {{"a\rb\r"}, DIFF_EOL_LF}, // a CR alone ends no line
    };
    for (const auto &c : eol) {
        diff_eol_scan_t s;
        for (const auto &p : c.pieces)
            diff_eol_scan(&s, p.data(), p.size());
        EXPECT_EQ(diff_eol_kind(s), c.kind) << c.pieces[0];
    }
}

// Pairs of files, and what each side was read as and what the comparison
// found.
TEST(Encoding, PairsAreComparedAsTheirText)
{
    const std::string latin1 = "caf\xe9 na\xefve\n\xe0 la carte\n";
    const std::string utf8 = "caf\xc3\xa9 na\xc3\xafve\n\xc3\xa0 la carte\n";
    const std::string sjis = "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67\x82\xc5\x82\xb7\x81\x42"
                             "\x82\xb1\x82\xea\x82\xcd\x95\xb6\x8e\x9a\x83\x52\x81\x5b\x83\x68\x82\xcc\x8e\x8e\x8c\xb1"
                             "\x82\xc5\x82\xb7\x81\x42\n";
    const std::string sjis_utf8 = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x86\xe3\x82\xad\xe3\x82\xb9"
                                  "\xe3\x83\x88\xe3\x81\xa7\xe3\x81\x99\xe3\x80\x82\xe3\x81\x93\xe3\x82\x8c\xe3\x81\xaf"
                                  "\xe6\x96\x87\xe5\xad\x97\xe3\x82\xb3\xe3\x83\xbc\xe3\x83\x89\xe3\x81\xae\xe8\xa9\xa6"
                                  "\xe9\xa8\x93\xe3\x81\xa7\xe3\x81\x99\xe3\x80\x82\n";
    // Short Western texts the detector alone takes for Central European ones.
    const std::string latin1_short = "caf\xe9 na\xefve r\xe9sum\xe9\nsecond line\nthird \xfcn\xef" "code\n";
    const std::string latin1_short_utf8 =
        "caf\xc3\xa9 na\xc3\xafve r\xc3\xa9sum\xc3\xa9\nsecond line\nthird \xc3\xbcn\xc3\xaf" "code\n";
    // A short Czech one stays what the detector says.
    const std::string czech = "P\xf8\xedli\xb9 \xbelu\xbbou\xe8k\xfd k\xf9\xf2 \xfap\xecl \xef\xe1" "belsk\xe9 \xf3" "dy\n";
    const std::string czech_utf8 = "P\xc5\x99\xc3\xadli\xc5\xa1 \xc5\xbelu\xc5\xa5ou\xc4\x8dk\xc3\xbd k\xc5\xaf\xc5\x88 "
                                   "\xc3\xbap\xc4\x9bl \xc4\x8f\xc3\xa1" "belsk\xc3\xa9 \xc3\xb3" "dy\n";
    const std::string cp1252_dash = "quotes \x93smart\x94 \x97 dash \x80uro\n";
    const std::string cp1252_dash_utf8 = "quotes \xe2\x80\x9csmart\xe2\x80\x9d \xe2\x80\x94 dash \xe2\x82\xacuro\n";
    const std::string mixed = "caf\xc3\xa9 au lait\nna\xc3\xafve\nLatin: cr\xe8me br\xfbl\xe9" "e \xe0 la carte\n"
                              "\xc3\xa9t\xc3\xa9\n";
    const std::string mixed_utf8 = "caf\xc3\xa9 au lait\nna\xc3\xafve\nLatin: cr\xc3\xa8me br\xc3\xbbl\xc3\xa9"
                                   "e \xc3\xa0 la carte\n\xc3\xa9t\xc3\xa9\n";
    const std::string quoted = "\x93" "caf\xc3\xa9\x94 and \x93na\xc3\xafve\x94\n\x93" "d\xc3\xa9j\xc3\xa0\x94\n";
    const std::string quoted_utf8 = "\xe2\x80\x9c" "caf\xc3\xa9\xe2\x80\x9d and \xe2\x80\x9cna\xc3\xafve\xe2\x80\x9d\n"
                                    "\xe2\x80\x9c" "d\xc3\xa9j\xc3\xa0\xe2\x80\x9d\n";
    const std::string cp1252 = "\x93quoted\x94 \x80 5\n";
    const std::string cp1252_utf8 = "\xe2\x80\x9cquoted\xe2\x80\x9d \xe2\x82\xac 5\n";
    const struct {
        const char *name;
        std::string left, right;
        int32_t left_enc, right_enc;
        int32_t n_diffs;
        bool encoding_only;
        std::string left_text; // as the record keeps it
    } cases[] = {
        {"UTF-16LE against UTF-8", utf16("one\ntwo\n", false), "one\ntwo\n", DIFF_ENC_UTF16LE, DIFF_ENC_UTF8, 0, true,
         "one\ntwo\n"},
        {"UTF-16BE against UTF-16LE", utf16("one\ntwo\n", true), utf16("one\nTWO\n", false), DIFF_ENC_UTF16BE,
         DIFF_ENC_UTF16LE, 1, false, "one\ntwo\n"},
        {"UTF-32 against UTF-8", std::string("\xff\xfe\0\0x\0\0\0\n\0\0\0", 12), "x\n", DIFF_ENC_UTF32LE,
         DIFF_ENC_UTF8, 0, true, "x\n"},
        {"UTF-32BE", std::string("\0\0\xfe\xff\0\0\0y\0\0\0\n", 12), "y\n", DIFF_ENC_UTF32BE, DIFF_ENC_UTF8, 0, true,
         "y\n"},
        {"Latin-1 against its UTF-8 copy", latin1, utf8, DIFF_ENC_LEGACY, DIFF_ENC_UTF8, 0, true, utf8},
        {"Windows-1252 quotes and euro", cp1252, cp1252_utf8, DIFF_ENC_LEGACY, DIFF_ENC_UTF8, 0, true, cp1252_utf8},
        {"short Latin-1 against its UTF-8 copy", latin1_short, latin1_short_utf8, DIFF_ENC_LEGACY, DIFF_ENC_UTF8, 0,
         true, latin1_short_utf8},
        {"short Czech in ISO-8859-2", czech, czech_utf8, DIFF_ENC_LEGACY, DIFF_ENC_UTF8, 0, true, czech_utf8},
        {"Windows-1252 quotes, dash and euro", cp1252_dash, cp1252_dash_utf8, DIFF_ENC_LEGACY, DIFF_ENC_UTF8, 0, true,
         cp1252_dash_utf8},
        {"Shift JIS against its UTF-8 copy", sjis, sjis_utf8, DIFF_ENC_LEGACY, DIFF_ENC_UTF8, 0, true, sjis_utf8},
        {"BOM on one side only", "\xef\xbb\xbfsame\n", "same\n", DIFF_ENC_UTF8_BOM, DIFF_ENC_UTF8, 0, true, "same\n"},
        {"BOM with nothing after", "\xff\xfe", "", DIFF_ENC_UTF16LE, DIFF_ENC_UTF8, 0, true, ""},
        {"UTF-16 with an odd byte", utf16("a\n", false) + "z", utf16("a\n", false), DIFF_ENC_UTF16LE, DIFF_ENC_UTF16LE,
         1, false, "a\n\xef\xbf\xbd\n"},
        {"same text, same encoding", latin1, latin1, DIFF_ENC_LEGACY, DIFF_ENC_LEGACY, 0, false, utf8},
        // UTF-8 but for a few bytes: UTF-8 it stays, those bytes read as Windows-1252.
        {"UTF-8 with one bad byte", "caf\xc3\xa9 \xc3\xa9t\xc3\xa9\n\xff\n", "caf\xc3\xa9 \xc3\xa9t\xc3\xa9\n\xff\n",
         DIFF_ENC_UTF8_MIXED, DIFF_ENC_UTF8_MIXED, 0, false, "caf\xc3\xa9 \xc3\xa9t\xc3\xa9\n\xc3\xbf\n"},
        {"UTF-8 lines and one Latin-1 line against the UTF-8 copy", mixed, mixed_utf8, DIFF_ENC_UTF8_MIXED,
         DIFF_ENC_UTF8, 0, true, mixed_utf8},
        {"the Latin-1 line elsewhere on each side", "caf\xc3\xa9\ncr\xe8me\n", "caf\xe9\ncr\xc3\xa8me\n",
         DIFF_ENC_UTF8_MIXED, DIFF_ENC_UTF8_MIXED, 0, true, "caf\xc3\xa9\ncr\xc3\xa8me\n"},
        {"Windows quotes around UTF-8 words", quoted, quoted_utf8, DIFF_ENC_UTF8_MIXED, DIFF_ENC_UTF8, 0, true,
         quoted_utf8},
        // A legacy text with one pair that happens to be UTF-8 stays legacy.
        {"Latin-1 with a chance UTF-8 pair", "caf\xe9 na\xefve r\xe9sum\xe9\nd\xe9j\xe0 \xe9t\xe9\nA\xc3\xa9\n",
         "caf\xc3\xa9 na\xc3\xafve r\xc3\xa9sum\xc3\xa9\nd\xc3\xa9j\xc3\xa0 \xc3\xa9t\xc3\xa9\nA\xc3\x83\xc2\xa9\n", DIFF_ENC_LEGACY,
         DIFF_ENC_UTF8, 0, true,
         "caf\xc3\xa9 na\xc3\xafve r\xc3\xa9sum\xc3\xa9\nd\xc3\xa9j\xc3\xa0 \xc3\xa9t\xc3\xa9\nA\xc3\x83\xc2\xa9\n"},
        {"the bytes Windows-1252 leaves empty", "\xc3\xa9\x81\x8d\n", "\xc3\xa9\xc2\x81\xc2\x8d\n",
         DIFF_ENC_UTF8_MIXED, DIFF_ENC_UTF8, 0, true, "\xc3\xa9\xc2\x81\xc2\x8d\n"},
    };
    for (const auto &c : cases) {
        TempDir dir;
        compare_texts(dir, c.left, c.right, the_file);
        EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_OK) << c.name << ": " << g_file.message;
        EXPECT_EQ(g_file.left_text.encoding, c.left_enc) << c.name << " " << g_file.left_text.charset;
        EXPECT_EQ(g_file.right_text.encoding, c.right_enc) << c.name << " " << g_file.right_text.charset;
        EXPECT_EQ(g_file.n_diffs, c.n_diffs) << c.name;
        EXPECT_EQ(g_file.encoding_only != 0, c.encoding_only) << c.name;
        EXPECT_EQ(left_text(g_file), c.left_text) << c.name;
    }
}

TEST(Encoding, AFixedEncodingIsTakenAndAnUnknownOneIsPassedOver)
{
    // Greek in ISO-8859-7: the detector could take it for another script.
    const std::string greek = "\xe1\xe2\xe3\n";
    const std::string greek_utf8 = "\xce\xb1\xce\xb2\xce\xb3\n";
    TempDir dir;
    diff_opts_t o{};
    std::strcpy(o.encoding, "ISO-8859-7");
    compare_texts(dir, greek, greek_utf8, the_file, &o);
    EXPECT_EQ(g_file.left_text.charset, "ISO-8859-7");
    EXPECT_EQ(g_file.n_diffs, 0);
    EXPECT_EQ(left_text(g_file), greek_utf8);
    EXPECT_STREQ(diff_get_opts(the_file)->encoding, "ISO-8859-7");

    // UTF-8 but for a few bytes: those are read in the encoding fixed.
    compare_texts(dir, "\xce\xb1\n\xe2\xe3\n", "\xce\xb1\n\xce\xb2\xce\xb3\n", the_file, &o);
    EXPECT_EQ(g_file.left_text.encoding, DIFF_ENC_UTF8_MIXED);
    EXPECT_EQ(diff_text_info_label(g_file.left_text), "UTF-8 with some ISO-8859-7 bytes");
    EXPECT_EQ(g_file.n_diffs, 0);
    EXPECT_EQ(left_text(g_file), "\xce\xb1\n\xce\xb2\xce\xb3\n");
    o.encoding[0] = '\0';
    compare_texts(dir, "\xce\xb1\n\xe2\xe3\n", "\xce\xb1\n\xc3\xa2\xc3\xa3\n", the_file, &o);
    EXPECT_EQ(diff_text_info_label(g_file.left_text), "UTF-8 with some Windows-1252 bytes");
    EXPECT_EQ(g_file.n_diffs, 0);

    std::strcpy(o.encoding, "NO-SUCH-ENCODING");
    compare_texts(dir, greek, greek_utf8, the_file, &o);
    EXPECT_EQ(g_file.left_text.encoding, DIFF_ENC_LEGACY);
    EXPECT_NE(g_file.left_text.charset, "NO-SUCH-ENCODING");
    EXPECT_FALSE(diff_encoding_known("NO-SUCH-ENCODING"));
    EXPECT_TRUE(diff_encoding_known("ISO-8859-7"));
}

TEST(Encoding, LineEndingsAreToldAndTheToggleSetsThemAside)
{
    TempDir dir;
    diff_opts_t off{};
    compare_texts(dir, "a\r\nb\r\n", "a\nb\n", the_file, &off);
    EXPECT_EQ(g_file.n_diffs, 1); // the whole file, as the diff program sees it
    EXPECT_EQ(g_file.left_text.eol, DIFF_EOL_CRLF);
    EXPECT_EQ(g_file.right_text.eol, DIFF_EOL_LF);
    EXPECT_EQ(diff_text_info_label(g_file.left_text), "CRLF");
    EXPECT_EQ(diff_text_info_label(g_file.right_text), "");

    diff_opts_t on{};
    on.ignore_line_endings = 1;
    compare_texts(dir, "a\r\nb\r\n", "a\nb\nc\r\n", the_file, &on);
    EXPECT_EQ(g_file.n_diffs, 1);
    EXPECT_EQ(g_file.right_text.eol, DIFF_EOL_MIXED);
    // Added lines come as the program writes them, their CR stripped.
    EXPECT_THAT(rows_of(the_file), ElementsAreArray({"blank|-1|", "same|0|a\r", "same|1|b\r", "added|-1|c"}));
    // With the toggle, an unchanged row's right side is the right file's own line.
    int32_t n = 0;
    ASSERT_NE(diff_get_right_text_for_orig_line(the_file, 0, &n), nullptr);
    EXPECT_EQ(std::string(diff_get_right_text_for_orig_line(the_file, 0, &n), static_cast<size_t>(n)), "a");

    compare_texts(dir, utf16("x\r\n", true), "x\n", the_file, &off);
    EXPECT_EQ(diff_text_info_label(g_file.left_text), "UTF-16BE, CRLF");
}

TEST(Encoding, BinaryFilesAreNeverKeptAsText)
{
    TempDir dir;
    const std::string a("ELF\0\1\2\nline\n", 12), b("ELF\0\1\3\nline\n", 12);
    compare_texts(dir, a, b, the_file);
    EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_BINARY);
    EXPECT_EQ(g_file.n_newlines, 0);
    EXPECT_EQ(g_file.bytes, nullptr);
    compare_texts(dir, a, a, the_file);
    EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_BINARY_SAME);
    EXPECT_EQ(g_file.n_newlines, 0);
    EXPECT_EQ(g_file.n_diffs, 0);
    // Larger than a piece of the reading, the same.
    std::string big(3 << 20, 'x');
    big[10] = '\0';
    compare_texts(dir, big, big + "y", the_file);
    EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_BINARY);
    EXPECT_EQ(g_file.n_newlines, 0);
    // A UTF-16 text is no binary file, though its bytes hold NULs.
    compare_texts(dir, utf16("t\n", false), utf16("t\n", false), the_file);
    EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_OK);
    EXPECT_EQ(g_file.n_newlines, 1);
}

// A long ASCII start handed on before the first byte beyond ASCII, on both
// sides, the right one given back as it goes: the rest still turned from
// Latin-1, the lines before it intact.
TEST(Encoding, ALegacyByteAfterALongAsciiStartTurnsTheRestOnly)
{
    std::string head;
    for (int i = 0; head.size() < (5u << 20); i++)
        head += "line " + std::to_string(i) + "\n";
    TempDir dir;
    diff_opts_t off{};
    compare_texts(dir, head + "caf\xe9\n", head + "caf\xe9s\n", the_file, &off);
    EXPECT_EQ(g_file.left_text.encoding, DIFF_ENC_LEGACY);
    EXPECT_EQ(g_file.right_text.encoding, DIFF_ENC_LEGACY);
    ASSERT_EQ(g_file.n_diffs, 1);
    ASSERT_EQ(g_file.diffs[0].n_changes, 1);
    EXPECT_STREQ(diff_stored_right_text(g_file.diffs[0].changes[0]), "caf\xc3\xa9s");
    EXPECT_EQ(left_text(g_file), head + "caf\xc3\xa9\n");
}

// A terminal on standard input is refused, as a terminal named is.
TEST(Encoding, AStandardInputThatIsATerminalIsRefused)
{
    TempDir dir;
    std::string r = dir.write("r", "a\n");
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int tty = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(tty, 0);
    const int saved = dup(0);
    ASSERT_EQ(dup2(tty, 0), 0);
    close(tty);
    diff_opts_t o{};
    diff_file(r.c_str(), "-", the_file, &o);
    dup2(saved, 0);
    close(saved);
    close(master);
    EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_FAILED);
    EXPECT_NE(g_file.message.find("standard input (-) is a terminal"), std::string::npos) << g_file.message;
}

// Puts a pipe carrying text on standard input; the one before comes back
// at the end.
class PipedStdin {
public:
    explicit PipedStdin(std::string text) : saved_(dup(0))
    {
        int p[2];
        EXPECT_EQ(pipe(p), 0);
        EXPECT_EQ(dup2(p[0], 0), 0);
        close(p[0]);
        writer_ = std::thread([w = p[1], text = std::move(text)] {
            EXPECT_EQ(write(w, text.data(), text.size()), ssize_t(text.size()));
            close(w);
        });
    }
    ~PipedStdin()
    {
        writer_.join();
        dup2(saved_, 0);
        close(saved_);
    }

private:
    int saved_;
    std::thread writer_;
};

// "-" is standard input: read once, and every later run of the window
// compares what was read. Another pipe put on standard input is another
// source: it is read, never answered with the copy of the one before.
TEST(Encoding, StandardInputIsReadOnceAndKept)
{
    TempDir dir;
    std::string r = dir.write("r", "a\nb\n");
    diff_opts_t o{};
    {
        PipedStdin in("a\nc\n");
        diff_file(r.c_str(), "-", the_file, &o);
        EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_OK) << g_file.message;
        EXPECT_EQ(g_file.n_diffs, 1);
        EXPECT_EQ(g_file.f2_path, "-");
        diff_file("-", r.c_str(), the_file, &o); // reversed: the same copy
        EXPECT_EQ(g_file.n_diffs, 1);
        EXPECT_EQ(left_text(g_file), "a\nc\n");
    }
    PipedStdin other("a\nb\nd\n");
    diff_file("-", r.c_str(), the_file, &o);
    EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_OK) << g_file.message;
    EXPECT_EQ(left_text(g_file), "a\nb\nd\n");
    EXPECT_EQ(g_file.n_diffs, 1);
    diff_file(r.c_str(), "-", the_file, &o);
    EXPECT_EQ(g_file.n_diffs, 1) << "the second pipe's copy is kept in its turn";
}

} // namespace
