// The diff program is handed some inputs under names of its own ("-" for
// its standard input, "/dev/fd/3" for a descriptor); what it says of them
// reaches the user with the names the user gave.
#include "diff_private.h"

namespace {

// What may stand before a name in a message: its start, a space, or an
// opening quote (ASCII or the typographic one the program uses in UTF-8
// locales).
bool opens_name(std::string_view text, size_t at)
{
    if (at == 0)
        return true;
    const char c = text[at - 1];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\'' || c == '"' || c == '`')
        return true;
    return at >= 3 && text.substr(at - 3, 3) == "\xE2\x80\x98"; // ‘
}

// What may follow a name: the end, a space, ':' or ',', or a closing quote.
bool closes_name(std::string_view text, size_t at)
{
    if (at == text.size())
        return true;
    const char c = text[at];
    if (c == ' ' || c == '\t' || c == '\n' || c == ':' || c == ',' || c == '\'' || c == '"')
        return true;
    return text.substr(at, 3) == "\xE2\x80\x99"; // ’
}

} // namespace

std::string diff_reader_named(const diff_reader_t *p, std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        bool replaced = false;
        if (opens_name(text, i)) {
            for (int side = 0; side < 2 && !replaced; side++) {
                const std::string &given = p->program_names[side];
                if (given.empty() || given == p->user_names[side] || text.substr(i, given.size()) != given
                    || !closes_name(text, i + given.size()))
                    continue;
                out += p->user_names[side];
                i += given.size();
                replaced = true;
            }
        }
        if (!replaced)
            out += text[i++];
    }
    return out;
}
