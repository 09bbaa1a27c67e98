/*
 * Turns raw bytes into readable UTF-8 in one pass: each step decodes one character, picks its
 * shown form and moves on by the bytes it used. A byte that does not decode is escaped alone, so
 * the loop still advances.
 */
#include "ql_escape.h"

#include "ql_text.h"

#include <cstdio>

namespace {

bool is_hidden_format(char32_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F ||
           c == 0x061C || c == 0x2028 || c == 0x2029 || c == 0x200B || c == 0xFEFF;
}

void append_escape(std::string &out, const char *fmt, unsigned v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, fmt, v);
    out += buf;
}

} // namespace

std::string ql_escaped_text(std::string_view bytes, bool keep_newlines)
{
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        char32_t c = 0;
        const size_t n = static_cast<size_t>(ql_utf8_decode(bytes.data() + i, bytes.size() - i, &c));
        // After a stray 0xFF is written as \xFF, decoding starts afresh at the next byte.
        if (n == 0) {
            append_escape(out, "\\x%02X", static_cast<unsigned char>(bytes[i]));
            i++;
            continue;
        }
        if (c == '\n')
            out += keep_newlines ? "\n" : "\\n";
        else if (c == '\t')
            out += ' '; // as svn's labels "name<TAB>(revision 1)" are meant to read
        else if (c == '\r')
            out += "\\r";
        else if (c < 0x20 || c == 0x7F)
            append_escape(out, "\\x%02X", static_cast<unsigned>(c));
        else if ((c >= 0x80 && c < 0xA0) || is_hidden_format(c))
            append_escape(out, "\\u%04X", static_cast<unsigned>(c));
        else
            out.append(bytes.substr(i, n));
        i += n;
    }
    return out;
}
