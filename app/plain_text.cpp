// Plain-text forms of outside texts for the window system.
#include "plain_text.h"

#include "ql_escape.h"
#include "ql_utf8.h"

QString ql_plain_text(std::string_view bytes)
{
    return QString::fromStdString(ql_escaped_text(bytes));
}

QString ql_menu_text(std::string_view bytes)
{
    QString s = ql_plain_text(bytes);
    s.replace(QLatin1Char('&'), QLatin1String("&&"));
    return s;
}

QString ql_title_text(std::string_view bytes)
{
    // The window system reads "[*]" as the modified-state placeholder and a
    // doubled one as a literal "[*]".
    QString s = ql_plain_text(bytes);
    s.replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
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
        const size_t n = static_cast<size_t>(ql_utf8_decode(bytes.data() + start, bytes.size() - start, &c));
        if (n != 0 && start + n > cut)
            cut = start;
    }
    return std::string(bytes.substr(0, cut));
}
