// Encodings of compared files: byte-order marks, UTF-8 checks, the charset
// detector for legacy encodings, conversion to UTF-8 (our own for UTF-16
// and UTF-32, the C library's iconv for the rest) and line-ending kinds.
#define QL_ASSERT_SOURCE "diff"
#include "diff_encoding.h"
#include "diff_private.h"

#include "ql_assert.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <uchardet.h>

namespace {

// How much of a text the detector is shown: enough to tell, little enough
// that a huge file costs no time.
constexpr size_t DETECT_MAX = 4u << 20;
// Pieces in which a long conversion looks for a cancel.
constexpr size_t CONVERT_STEP = 16u << 20;
// Where detection can't tell.
constexpr const char *FALLBACK = "WINDOWS-1252";

inline char *put_utf8(char *o, uint32_t c)
{
    if (c < 0x80) {
        *o++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *o++ = static_cast<char>(0xC0 | (c >> 6));
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *o++ = static_cast<char>(0xE0 | (c >> 12));
        *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *o++ = static_cast<char>(0xF0 | (c >> 18));
        *o++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return o;
}

// What a unit no character stands for becomes: one replacement character,
// the same in the view, the lower pane and what is copied.
constexpr uint32_t REPLACEMENT = 0xFFFD;

inline uint32_t unit16(const unsigned char *p, bool be)
{
    return be ? (uint32_t{p[0]} << 8 | p[1]) : (uint32_t{p[1]} << 8 | p[0]);
}

inline uint32_t unit32(const unsigned char *p, bool be)
{
    return be ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3])
              : (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
}

// The name iconv knows the detector's answer by: Shift JIS as Windows
// writes it, where 0x5C is the backslash and not the yen sign.
const char *iconv_name(const std::string &name)
{
    if (name == "SHIFT_JIS")
        return "CP932";
    return name.c_str();
}

// Whether p[0, n) holds a byte that only a Central European code page reads
// as a letter: the detector takes a short Western text (French, German,
// Windows quotes) for ISO-8859-2 or Windows-1250, whose letters at
// 0xC0-0xFF mostly stand where Latin-1's do; a Central European text also
// uses the places where Windows-1252 has symbols (guillemets, degree and
// copyright signs aside, which Western text uses too).
bool central_european_only(const char *p, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        const auto b = static_cast<unsigned char>(p[i]);
        if ((b >= 0xA1 && b <= 0xBF && b != 0xA9 && b != 0xAB && b != 0xB0 && b != 0xBB) || b == 0x8A
            || (b >= 0x8C && b <= 0x8F) || b == 0x9A || (b >= 0x9C && b <= 0x9F))
            return true;
    }
    return false;
}

// The detector's guess for p[0, n), starting at its first byte beyond
// ASCII; empty when it can't tell or says UTF-8 or ASCII.
std::string detect(const char *p, size_t n, size_t ascii)
{
    uchardet_t ud = uchardet_new();
    if (ud == NULL)
        return std::string();
    // Some ASCII before, so that the detector sees the text's start of line.
    size_t from = ascii > 4096 ? ascii - 4096 : 0;
    size_t len = std::min(n - from, DETECT_MAX);
    uchardet_handle_data(ud, p + from, len);
    uchardet_data_end(ud);
    std::string name = uchardet_get_charset(ud);
    uchardet_delete(ud);
    if (name == "ASCII" || name == "UTF-8" || name.compare(0, 6, "UTF-16") == 0 || name.compare(0, 6, "UTF-32") == 0)
        return std::string();
    if ((name == "ISO-8859-2" || name == "WINDOWS-1250") && !central_european_only(p + from, len))
        return FALLBACK;
    return name;
}

// p[0, n) from the encoding named into UTF-8; NULL when a byte is invalid
// there, the run is cancelled or the text grows past limit (*too_big).
char *convert_iconv(const char *from, const char *p, size_t n, size_t limit, size_t *out_n, bool *too_big)
{
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return NULL;
    size_t room = n + n / 2 + 16;
    char *out = static_cast<char *>(std::malloc(room + 1));
    char *in = const_cast<char *>(p);
    size_t in_left = n, done = 0;
    bool ok = out != NULL;
    while (ok && in_left > 0) {
        if (diff_run_cancelled()) {
            ok = false;
            break;
        }
        size_t step = std::min(in_left, CONVERT_STEP);
        size_t step_left = step;
        char *o = out + done;
        size_t o_left = room - done;
        size_t r = iconv(cd, &in, &step_left, &o, &o_left);
        done = static_cast<size_t>(o - out);
        in_left -= step - step_left;
        if (r == static_cast<size_t>(-1) && errno == E2BIG) {
            if (room >= limit) {
                *too_big = true;
                ok = false;
                break;
            }
            size_t grown = std::min(limit, room + room / 2 + 16);
            char *bigger = static_cast<char *>(std::realloc(out, grown + 1));
            if (bigger == NULL) {
                ok = false;
                break;
            }
            out = bigger;
            room = grown;
        } else if (r == static_cast<size_t>(-1) && errno == EINVAL && step_left < step && in_left > step_left) {
            // A character cut by the piece's end: the next piece takes it.
        } else if (r == static_cast<size_t>(-1)) {
            ok = false; // not valid in this encoding (or cut at the very end)
        }
    }
    if (ok) {
        char *o = out + done;
        size_t o_left = room - done;
        ok = iconv(cd, NULL, NULL, &o, &o_left) != static_cast<size_t>(-1);
        done = static_cast<size_t>(o - out);
    }
    iconv_close(cd);
    if (!ok || done > limit) {
        *too_big = *too_big || (ok && done > limit);
        std::free(out);
        return NULL;
    }
    out[done] = '\0';
    *out_n = done;
    return out;
}

// The length of the UTF-8 character at p[0, n) (whose first byte is beyond
// ASCII), 0 when it is none.
size_t utf8_char_at(const char *p, size_t n)
{
    const unsigned c = static_cast<unsigned char>(p[0]);
    const size_t len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    return len != 0 && len <= n && diff_utf8_valid(p, len) ? len : 0;
}

// Whether a text not valid UTF-8 is UTF-8 with a few bytes that are not (a
// line pasted from a Latin-1 file, Windows quotes around UTF-8 words): it
// has UTF-8 characters beyond ASCII, and as many lines that hold them and
// no bad byte as lines with a bad byte, or at least one such character for
// every four bad bytes. A legacy text makes a UTF-8 character by chance
// rarely (a Western or Cyrillic one almost never, an East Asian one for
// about one byte in twenty), and a whole line of them hardly ever. Looks at
// DETECT_MAX bytes at most.
bool mostly_utf8(const char *p, size_t n)
{
    n = std::min(n, DETECT_MAX);
    size_t good = 0, bad = 0, good_lines = 0, bad_lines = 0;
    bool line_good = false, line_bad = false;
    auto end_line = [&] {
        good_lines += line_good && !line_bad;
        bad_lines += line_bad;
        line_good = line_bad = false;
    };
    for (size_t i = 0; i < n;) {
        const size_t ascii = diff_ascii_prefix(p + i, n - i);
        if ((line_good || line_bad) && std::memchr(p + i, '\n', ascii) != NULL)
            end_line();
        i += ascii;
        if (i >= n)
            break;
        const size_t len = utf8_char_at(p + i, n - i);
        if (len != 0) {
            good++;
            line_good = true;
            i += len;
        } else {
            bad++;
            line_bad = true;
            i++;
        }
    }
    end_line();
    return good > 0 && (good_lines >= bad_lines || 4 * good >= bad);
}

// Windows-1252's characters for 0x80-0x9F; the five places it leaves empty
// stand for the C1 controls of their value, as browsers read them.
constexpr uint16_t CP1252_HIGH[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

uint64_t hash_bytes(const char *p, size_t n)
{
    uint64_t h = 0xcbf29ce484222325ull; // FNV-1a
    for (size_t i = 0; i < n; i++)
        h = (h ^ static_cast<unsigned char>(p[i])) * 0x100000001b3ull;
    return h;
}

// A growing UTF-8 text of at most limit bytes.
struct out_text_t {
    char *p = NULL;
    size_t n = 0, room = 0, limit = 0;
    bool too_big = false;
    ~out_text_t() { std::free(p); }
    bool reserve(size_t more)
    {
        if (n + more <= room)
            return true;
        if (n + more > limit) {
            too_big = true;
            return false;
        }
        const size_t grown = std::min(limit, std::max(n + more, room + room / 2 + 16));
        char *bigger = static_cast<char *>(std::realloc(p, grown + 1));
        if (bigger == NULL)
            return false;
        p = bigger;
        room = grown;
        return true;
    }
    bool put(const char *s, size_t k)
    {
        if (!reserve(k))
            return false;
        std::memcpy(p + n, s, k);
        n += k;
        return true;
    }
};

// A run of bytes that are not UTF-8, read in the encoding named (through
// iconv) or, where that can't read them, as Windows-1252.
bool put_fallback(out_text_t *o, const char *run, size_t k, iconv_t cd)
{
    if (cd != reinterpret_cast<iconv_t>(-1) && o->n + 4 * k + 8 <= o->limit) {
        if (!o->reserve(4 * k + 8))
            return false;
        iconv(cd, NULL, NULL, NULL, NULL);
        char *in = const_cast<char *>(run);
        size_t in_left = k;
        char *out = o->p + o->n;
        size_t out_left = o->room - o->n;
        if (iconv(cd, &in, &in_left, &out, &out_left) != static_cast<size_t>(-1) && in_left == 0
            && iconv(cd, NULL, NULL, &out, &out_left) != static_cast<size_t>(-1)) {
            o->n = static_cast<size_t>(out - o->p);
            return true;
        }
    }
    for (size_t i = 0; i < k; i++) {
        const auto b = static_cast<unsigned char>(run[i]);
        const uint32_t c = b >= 0xA0 ? b : CP1252_HIGH[b - 0x80];
        char buf[4];
        if (!o->put(buf, static_cast<size_t>(put_utf8(buf, c) - buf)))
            return false;
    }
    return true;
}

// p[0, n), UTF-8 but for a few bytes, into UTF-8: every character that is
// UTF-8 as it stands, every run of other bytes read by the fallback named.
// NULL when cancelled, out of memory or larger than limit (*too_big).
char *utf8_with_fallback(const char *p, size_t n, size_t ascii, const char *fallback, size_t limit, size_t *out_n,
                         bool *too_big)
{
    out_text_t o;
    o.limit = limit;
    const bool own_table = std::strcmp(fallback, FALLBACK) == 0;
    iconv_t cd = own_table ? reinterpret_cast<iconv_t>(-1) : iconv_open("UTF-8", iconv_name(fallback));
    bool ok = o.reserve(std::min(limit, n + n / 8 + 16)) && o.put(p, ascii);
    size_t next_check = ascii + CONVERT_STEP;
    for (size_t i = ascii; ok && i < n;) {
        if (i >= next_check) {
            next_check = i + CONVERT_STEP;
            if (diff_run_cancelled()) {
                ok = false;
                break;
            }
        }
        const size_t plain = diff_ascii_prefix(p + i, n - i);
        if (plain > 0) {
            ok = o.put(p + i, plain);
            i += plain;
            continue;
        }
        size_t len = utf8_char_at(p + i, n - i);
        if (len != 0) {
            ok = o.put(p + i, len);
            i += len;
            continue;
        }
        size_t end = i + 1;
        while (end < n && (static_cast<unsigned char>(p[end]) & 0x80) && utf8_char_at(p + end, n - end) == 0)
            end++;
        ok = put_fallback(&o, p + i, end - i, cd);
        i = end;
    }
    if (cd != reinterpret_cast<iconv_t>(-1))
        iconv_close(cd);
    *too_big = o.too_big;
    if (!ok)
        return NULL;
    o.p[o.n] = '\0';
    *out_n = o.n;
    char *out = o.p;
    o.p = NULL;
    return out;
}

} // namespace

size_t diff_ascii_prefix(const char *p, size_t n)
{
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        uint64_t w[4];
        std::memcpy(w, p + i, 32);
        if (((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ull) != 0)
            break;
    }
    for (; i < n; i++)
        if (static_cast<unsigned char>(p[i]) & 0x80)
            return i;
    return n;
}

bool diff_utf8_valid(const char *p, size_t n)
{
    const auto *s = reinterpret_cast<const unsigned char *>(p);
    size_t i = 0;
    while (i < n) {
        i += diff_ascii_prefix(p + i, n - i);
        if (i >= n)
            break;
        unsigned c = s[i];
        size_t len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (len == 0 || i + len > n)
            return false;
        for (size_t k = 1; k < len; k++)
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
        unsigned c1 = s[i + 1];
        if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F))
            return false;
        i += len;
    }
    return true;
}

int32_t diff_bom_encoding(const char *p, size_t n, size_t *bom)
{
    const auto *s = reinterpret_cast<const unsigned char *>(p);
    *bom = 0;
    if (n >= 4 && s[0] == 0xFF && s[1] == 0xFE && s[2] == 0 && s[3] == 0) {
        *bom = 4;
        return DIFF_ENC_UTF32LE;
    }
    if (n >= 4 && s[0] == 0 && s[1] == 0 && s[2] == 0xFE && s[3] == 0xFF) {
        *bom = 4;
        return DIFF_ENC_UTF32BE;
    }
    if (n >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF) {
        *bom = 3;
        return DIFF_ENC_UTF8_BOM;
    }
    if (n >= 2 && s[0] == 0xFF && s[1] == 0xFE) {
        *bom = 2;
        return DIFF_ENC_UTF16LE;
    }
    if (n >= 2 && s[0] == 0xFE && s[1] == 0xFF) {
        *bom = 2;
        return DIFF_ENC_UTF16BE;
    }
    return DIFF_ENC_UTF8;
}

bool diff_encoding_known(const char *name)
{
    if (name == NULL || *name == '\0')
        return false;
    iconv_t cd = iconv_open("UTF-8", iconv_name(name));
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(cd);
    return true;
}

void diff_eol_scan(diff_eol_scan_t *s, const char *p, size_t n)
{
    if (n == 0 || (s->lf && s->crlf))
        return;
    size_t from = 0;
    if (s->last_cr && p[0] == '\n') {
        s->crlf = true;
        from = 1;
    }
    if (std::memchr(p, '\r', n) == NULL) {
        if (from < n && std::memchr(p + from, '\n', n - from) != NULL)
            s->lf = true;
    } else {
        for (size_t i = from; i < n && !(s->lf && s->crlf); i++)
            if (p[i] == '\n') {
                if (i > 0 && p[i - 1] == '\r')
                    s->crlf = true;
                else
                    s->lf = true;
            }
    }
    s->last_cr = p[n - 1] == '\r';
}

int32_t diff_eol_kind(const diff_eol_scan_t &s)
{
    if (s.crlf)
        return s.lf ? DIFF_EOL_MIXED : DIFF_EOL_CRLF;
    return DIFF_EOL_LF;
}

size_t diff_unicode_room(size_t n)
{
    // A 2-byte unit gives at most 3 bytes, a pair of 4 bytes 4, a 4-byte
    // unit 4; a unit cut short at the end becomes 3 (U+FFFD).
    return n + n / 2 + 4;
}

size_t diff_utf16_to_utf8(const char *p, size_t n, bool be, char *out, int64_t *n_invalid)
{
    const auto *s = reinterpret_cast<const unsigned char *>(p);
    char *o = out;
    size_t i = 0;
    while (i + 2 <= n) {
        uint32_t u = unit16(s + i, be);
        i += 2;
        if (u < 0x80) {
            *o++ = static_cast<char>(u);
            continue;
        }
        if (u >= 0xD800 && u <= 0xDBFF && i + 2 <= n) {
            uint32_t lo = unit16(s + i, be);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                i += 2;
                o = put_utf8(o, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) {
            ++*n_invalid; // a lone surrogate
            u = REPLACEMENT;
        }
        o = put_utf8(o, u);
    }
    if (i < n) {
        ++*n_invalid; // a unit cut short by the end
        o = put_utf8(o, REPLACEMENT);
    }
    return static_cast<size_t>(o - out);
}

size_t diff_utf32_to_utf8(const char *p, size_t n, bool be, char *out, int64_t *n_invalid)
{
    const auto *s = reinterpret_cast<const unsigned char *>(p);
    char *o = out;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        uint32_t u = unit32(s + i, be);
        if (u < 0x80) {
            *o++ = static_cast<char>(u);
        } else if (u <= 0x10FFFF && (u < 0xD800 || u > 0xDFFF)) {
            o = put_utf8(o, u);
        } else {
            ++*n_invalid; // a surrogate, or past U+10FFFF
            o = put_utf8(o, REPLACEMENT);
        }
    }
    if (i < n) {
        ++*n_invalid; // a unit cut short by the end
        o = put_utf8(o, REPLACEMENT);
    }
    return static_cast<size_t>(o - out);
}

char *diff_text_to_utf8(const char *p, size_t n, size_t ascii, const char *fixed, size_t limit,
                        diff_text_info_t *info, size_t *out_n, size_t *skip, bool *too_big)
{
    *skip = 0;
    *out_n = 0;
    *too_big = false;
    info->charset.clear();
    info->n_invalid = 0;
    info->raw_hash = 0;
    size_t bom = 0;
    info->encoding = diff_bom_encoding(p, n, &bom);
    switch (info->encoding) {
    case DIFF_ENC_UTF8_BOM:
        *skip = bom;
        return NULL;
    case DIFF_ENC_UTF16LE:
    case DIFF_ENC_UTF16BE:
    case DIFF_ENC_UTF32LE:
    case DIFF_ENC_UTF32BE: {
        const bool wide = info->encoding == DIFF_ENC_UTF32LE || info->encoding == DIFF_ENC_UTF32BE;
        const bool be = info->encoding == DIFF_ENC_UTF16BE || info->encoding == DIFF_ENC_UTF32BE;
        const size_t room = diff_unicode_room(n - bom);
        char *out = static_cast<char *>(std::malloc(room + 1));
        if (out == NULL)
            return NULL;
        diff_hint_large(out, room + 1);
        size_t done = 0;
        // In pieces of whole units, so that a cancel is seen.
        const size_t unit = wide ? 4 : 2;
        for (size_t at = bom; at < n;) {
            if (diff_run_cancelled()) {
                std::free(out);
                return NULL;
            }
            size_t step = std::min(n - at, CONVERT_STEP);
            if (at + step < n)
                step -= step % unit;
            // A pair cut by the piece's end goes whole into the next one.
            if (!wide && at + step < n && step >= 2) {
                uint32_t last = unit16(reinterpret_cast<const unsigned char *>(p) + at + step - 2,
                                       info->encoding == DIFF_ENC_UTF16BE);
                if (last >= 0xD800 && last <= 0xDBFF)
                    step -= 2;
            }
            done += wide ? diff_utf32_to_utf8(p + at, step, be, out + done, &info->n_invalid)
                         : diff_utf16_to_utf8(p + at, step, be, out + done, &info->n_invalid);
            at += step;
        }
        if (done > limit) {
            *too_big = true;
            std::free(out);
            return NULL;
        }
        out[done] = '\0';
        *out_n = done;
        return out;
    }
    default:
        break;
    }
    if (ascii >= n || diff_utf8_valid(p + ascii, n - ascii))
        return NULL;
    if (mostly_utf8(p + ascii, n - ascii)) {
        // UTF-8 with a few bytes that are not, not another encoding: UTF-8
        // it stays, and only those bytes are read in the legacy encoding
        // fixed, or else in the fallback.
        const char *fallback = fixed != NULL && diff_encoding_known(fixed) ? fixed : FALLBACK;
        char *out = utf8_with_fallback(p, n, ascii, fallback, limit, out_n, too_big);
        if (out == NULL) {
            info->encoding = DIFF_ENC_INVALID;
            return NULL;
        }
        info->encoding = DIFF_ENC_UTF8_MIXED;
        info->charset = fallback;
        info->raw_hash = hash_bytes(p, n);
        return out;
    }

    // Not UTF-8: the encoding fixed, else the detector's guess, else the
    // fallback, the first in which every byte is valid.
    std::string tried[3];
    if (fixed != NULL && diff_encoding_known(fixed))
        tried[0] = fixed;
    else
        tried[1] = detect(p, n, ascii);
    tried[2] = FALLBACK;
    for (const std::string &name : tried) {
        if (name.empty())
            continue;
        char *out = convert_iconv(iconv_name(name), p, n, limit, out_n, too_big);
        if (out != NULL) {
            info->encoding = DIFF_ENC_LEGACY;
            info->charset = name;
            return out;
        }
        if (*too_big || diff_run_cancelled())
            break;
    }
    info->encoding = DIFF_ENC_INVALID;
    return NULL;
}

namespace {

// An encoding's name as a user knows it: "Windows-1252", not the system's
// "WINDOWS-1252".
std::string charset_shown(const std::string &name)
{
    if (name.compare(0, 8, "WINDOWS-") == 0)
        return "Windows-" + name.substr(8);
    return name;
}

} // namespace

std::string diff_text_info_label(const diff_text_info_t &info)
{
    std::string s;
    switch (info.encoding) {
    case DIFF_ENC_UTF8_BOM:
        s = "UTF-8 with BOM";
        break;
    case DIFF_ENC_UTF16LE:
        s = "UTF-16LE";
        break;
    case DIFF_ENC_UTF16BE:
        s = "UTF-16BE";
        break;
    case DIFF_ENC_UTF32LE:
        s = "UTF-32LE";
        break;
    case DIFF_ENC_UTF32BE:
        s = "UTF-32BE";
        break;
    case DIFF_ENC_LEGACY:
        s = charset_shown(info.charset);
        break;
    case DIFF_ENC_UTF8_MIXED:
        s = "UTF-8 with some " + charset_shown(info.charset) + " bytes";
        break;
    case DIFF_ENC_INVALID:
        s = "not valid UTF-8";
        break;
    default:
        break;
    }
    if (info.too_big)
        s += s.empty() ? "too large to convert" : ", too large to convert";
    if (info.n_invalid > 0)
        s += ", " + std::to_string(info.n_invalid) + (info.n_invalid == 1 ? " invalid unit" : " invalid units");
    if (info.eol != DIFF_EOL_LF) {
        if (!s.empty())
            s += ", ";
        s += info.eol == DIFF_EOL_CRLF ? "CRLF" : "mixed line endings";
    }
    return s;
}
