// Plain-text forms of outside texts for the window system.
#include "plain_text.h"

#include <cstdio>

namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when the bytes
// there are not one (overlong forms, surrogates and values past U+10FFFF
// included). *cp receives the code point.
size_t utf8_sequence(std::string_view s, size_t i, char32_t *cp)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        *cp = b0;
        return 1;
    }
    size_t n;
    char32_t v;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        n = 2, v = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3, v = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4, v = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size())
        return 0;
    for (size_t k = 1; k < n; k++) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        v = (v << 6) | (b & 0x3F);
    }
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return 0;
    *cp = v;
    return n;
}

bool is_bidi_control(char32_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
           c == 0x200F || c == 0x061C;
}

void append_escape(QString &out, const char *fmt, unsigned v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, fmt, v);
    out += QLatin1String(buf);
}

} // namespace

QString ql_plain_text(std::string_view bytes)
{
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    size_t i = 0;
    while (i < bytes.size()) {
        char32_t c = 0;
        const size_t n = utf8_sequence(bytes, i, &c);
        if (n == 0) {
            append_escape(out, "\\x%02X", static_cast<unsigned char>(bytes[i]));
            i++;
            continue;
        }
        i += n;
        if (c == '\t')
            out += QLatin1String("\\t");
        else if (c == '\n')
            out += QLatin1String("\\n");
        else if (c == '\r')
            out += QLatin1String("\\r");
        else if (c < 0x20 || c == 0x7F)
            append_escape(out, "\\x%02X", static_cast<unsigned>(c));
        else if ((c >= 0x80 && c < 0xA0) || is_bidi_control(c) || c == 0x2028 || c == 0x2029)
            append_escape(out, "\\u%04X", static_cast<unsigned>(c));
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

QString ql_menu_text(std::string_view bytes)
{
    QString s = ql_plain_text(bytes);
    s.replace(QLatin1Char('&'), QLatin1String("&&"));
    return s;
}

QString ql_title_text(std::string_view bytes)
{
    QString s = ql_plain_text(bytes);
    s.replace(QLatin1String("[*]"), QLatin1String("[[*]]"));
    return s;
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
        const size_t n = utf8_sequence(bytes, start, &c);
        if (n != 0 && start + n > cut)
            cut = start;
    }
    return std::string(bytes.substr(0, cut));
}
