#include "ql_escape.h"

#include "ql_utf8.h"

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

void append_utf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The value of n hex digits at s[i], or -1.
long hex_value(std::string_view s, size_t i, size_t n)
{
    if (i + n > s.size())
        return -1;
    long v = 0;
    for (size_t k = 0; k < n; k++) {
        const char h = s[i + k];
        int d;
        if (h >= '0' && h <= '9')
            d = h - '0';
        else if (h >= 'A' && h <= 'F')
            d = h - 'A' + 10;
        else if (h >= 'a' && h <= 'f')
            d = h - 'a' + 10;
        else
            return -1;
        v = v * 16 + d;
    }
    return v;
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
        if (n == 0) {
            append_escape(out, "\\x%02X", static_cast<unsigned char>(bytes[i]));
            i++;
            continue;
        }
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += keep_newlines ? "\n" : "\\n";
        else if (c == '\t')
            out += "\\t";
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

std::string ql_unescaped_text(std::string_view shown)
{
    std::string out;
    out.reserve(shown.size());
    for (size_t i = 0; i < shown.size(); i++) {
        const char c = shown[i];
        if (c != '\\' || i + 1 >= shown.size()) {
            out += c;
            continue;
        }
        const char e = shown[i + 1];
        long v;
        if (e == '\\' || e == 't' || e == 'n' || e == 'r') {
            out += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : '\\';
            i++;
        } else if (e == 'x' && (v = hex_value(shown, i + 2, 2)) >= 0) {
            out += static_cast<char>(v);
            i += 3;
        } else if (e == 'u' && (v = hex_value(shown, i + 2, 4)) >= 0 && !(v >= 0xD800 && v <= 0xDFFF)) {
            append_utf8(out, static_cast<char32_t>(v));
            i += 5;
        } else {
            out += c;
        }
    }
    return out;
}
