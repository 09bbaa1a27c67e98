// Plain-text forms of outside texts for the window system.
#include "plain_text.h"

#include "ql_escape.h"
#include "ql_text.h"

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

