/*
 * Measures text in display columns and decodes the UTF-8 it is made of. text_columns walks the
 * bytes, decodes one character at a time and asks text_char_columns for its width, which comes
 * from two range tables once the cheaper cases are ruled out. The same decoder tells ql_cut_utf8
 * whether a cut would split a character. Nothing is kept between calls.
 */
#include "ql_text.h"

namespace {

// Both ends are inclusive. A table of these must stay sorted and without overlaps, since in()
// searches it by halving.
struct Range {
    char32_t first, last;
};

// East Asian Wide (W) and Fullwidth (F) characters.
constexpr Range k_wide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x17000, 0x18AFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F202}, {0x1F210, 0x1F23B},
    {0x1F240, 0x1F248}, {0x1F250, 0x1F251}, {0x1F260, 0x1F265}, {0x1F300, 0x1F320},
    {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA},
    {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E},
    {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E},
    {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4},
    {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2},
    {0x1F6D5, 0x1F6D7}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB},
    {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Combining marks and zero-width characters that join the one before them.
constexpr Range k_zero[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF},
    {0x05C1, 0x05C2}, {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A},
    {0x064B, 0x065F}, {0x0670, 0x0670}, {0x06D6, 0x06DC}, {0x06DF, 0x06E4},
    {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A},
    {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200D},
    {0x20D0, 0x20FF}, {0x302A, 0x302D}, {0x3099, 0x309A}, {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

// Finds the first range whose last is not below cp, then checks that it has begun. In k_zero both
// 0x0482 and 0x0488 stop at {0x0483, 0x0489}; only the second is inside it.
template <size_t N>
bool in(const Range (&table)[N], char32_t cp) {
    size_t lo = 0, hi = N;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (table[mid].last < cp)
            lo = mid + 1;
        else
            hi = mid;
    }
    // lo equals N when cp lies beyond the last range.
    return lo < N && table[lo].first <= cp;
}

} // namespace

int32_t text_char_columns(char32_t cp) {
    // Neither table has an entry below 0x300, so plain Latin text skips both searches.
    if (cp < 0x300)
        return 1;
    if (text_is_bidi_control(cp))
        return TEXT_BIDI_MARK_COLUMNS;
    // Must come before k_wide, because the tables overlap: U+302A is in both and has to count 0.
    if (in(k_zero, cp))
        return 0;
    return in(k_wide, cp) ? 2 : 1;
}

bool text_is_bidi_control(char32_t cp) {
    return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

void text_bidi_mark(char32_t cp, char (&buf)[TEXT_BIDI_MARK_COLUMNS + 1]) {
    static const char hex[] = "0123456789ABCDEF";
    buf[0] = '\\';
    buf[1] = 'u';
    // Takes four hex digits from the highest down, with shifts of 12, 8, 4 and 0: U+202E gives 2,
    // 0, 2, E. That is enough for the directional controls, which all lie below 0x10000.
    for (int i = 0; i < 4; ++i)
        buf[2 + i] = hex[(cp >> (12 - 4 * i)) & 0xf];
    buf[6] = '\0';
}

// With a tab width of 4, a tab, an "e" and U+0301 count 4 + 1 + 0 = 5.
int64_t text_columns(const char *s, size_t n, int32_t tab_width) {
    if (tab_width < 1)
        tab_width = 1;
    int64_t cols = 0;
    int32_t joined = -1; // zero-width characters joined to the last one; -1: none to join
    size_t i = 0;
    while (i < n) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            cols += b == '\t' ? tab_width : 1;
            joined = b == '\t' ? -1 : 0;
            ++i;
            continue;
        }
        char32_t cp;
        int32_t len = ql_utf8_decode(s + i, n - i, &cp);
        if (len == 0) {
            cols += 1; // a byte of its own, which nothing joins
            joined = -1;
            ++i;
            continue;
        }
        int32_t w = text_char_columns(cp);
        // A mark with nothing to join, or one past the limit, takes a column of its own and
        // becomes the base for the marks after it.
        if (w == 0 && joined >= 0 && joined < TEXT_MAX_JOINED) {
            ++joined;
        } else {
            cols += w == 0 ? 1 : w;
            joined = text_is_bidi_control(cp) ? -1 : 0;
        }
        i += size_t(len);
    }
    return cols;
}

namespace {

bool is_cont(unsigned char b) { return (b & 0xc0) == 0x80; }

} // namespace

// The lead byte gives the length and the top bits, and each continuation byte adds six more: E2 82
// AC goes 0x2, 0x82, 0x20AC. *cp is written only on success.
int32_t ql_utf8_decode(const char *s, size_t n, char32_t *cp) {
    const auto *p = reinterpret_cast<const unsigned char *>(s);
    if (n == 0)
        return 0;
    unsigned char b = p[0];
    int32_t len;
    char32_t c;
    if (b < 0x80) {
        *cp = b;
        return 1;
    } else if (b >= 0xc2 && b <= 0xdf) {
        // C0 and C1 could only begin overlong forms of ASCII, so two-byte leads start at C2.
        len = 2;
        c = b & 0x1f;
    } else if (b >= 0xe0 && b <= 0xef) {
        len = 3;
        c = b & 0x0f;
    } else if (b >= 0xf0 && b <= 0xf4) {
        len = 4;
        c = b & 0x07;
    } else {
        return 0;
    }
    // Checked before the loop, which then cannot read past n.
    if (size_t(len) > n)
        return 0;
    for (int32_t i = 1; i < len; ++i) {
        if (!is_cont(p[i]))
            return 0;
        c = (c << 6) | (p[i] & 0x3f);
    }
    // The lead byte alone does not rule these out: E0 80 80 would give 0, and F4 90 80 80 would
    // give 0x110000.
    if ((len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10ffff)) ||
        (c >= 0xd800 && c <= 0xdfff))
        return 0;
    *cp = c;
    return len;
}

std::string ql_cut_utf8(std::string_view bytes, size_t max)
{
    if (bytes.size() <= max)
        return std::string(bytes);
    size_t cut = max;
    // Step back over continuation bytes; keep the cut only if it would have
    // split a sequence that is valid as a whole.
    size_t start = cut;
    // bytes[start] exists even at the first test, as the text is longer than max. Three steps
    // suffice, since a valid sequence has at most three continuation bytes.
    while (start > 0 && (static_cast<unsigned char>(bytes[start]) & 0xC0) == 0x80 && cut - start < 3)
        start--;
    if (start != cut) {
        char32_t c;
        const size_t n = static_cast<size_t>(ql_utf8_decode(bytes.data() + start, bytes.size() - start, &c));
        // For "a" followed by E2 82 AC and a max of 3, start goes back to 1; the sequence ends at
        // 4, past the cut, so only "a" is kept.
        if (n != 0 && start + n > cut)
            cut = start;
    }
    return std::string(bytes.substr(0, cut));
}
