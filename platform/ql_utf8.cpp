/*
 * Decodes UTF-8 strictly, one sequence per call, and shortens byte strings without splitting a
 * valid sequence. The cut steps back to a possible lead byte and lets the decoder judge whether a
 * whole character crosses the limit. Neither function keeps state.
 */
#include "ql_utf8.h"

namespace {

bool is_cont(unsigned char b) { return (b & 0xc0) == 0x80; }

} // namespace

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
    if (size_t(len) > n)
        return 0;
    for (int32_t i = 1; i < len; ++i) {
        if (!is_cont(p[i]))
            return 0;
        c = (c << 6) | (p[i] & 0x3f);
    }
    // Surrogates pass the lead and continuation tests, so they are caught by value: ED A0 80 gives
    // 0xD800.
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
    while (start > 0 && (static_cast<unsigned char>(bytes[start]) & 0xC0) == 0x80 && cut - start < 3)
        start--;
    if (start != cut) {
        char32_t c;
        const size_t n = static_cast<size_t>(ql_utf8_decode(bytes.data() + start, bytes.size() - start, &c));
        // With F0 9F 98 80 and a max of 2, the sequence spans the cut and the result is empty.
        // Malformed bytes are cut at max exactly.
        if (n != 0 && start + n > cut)
            cut = start;
    }
    return std::string(bytes.substr(0, cut));
}
