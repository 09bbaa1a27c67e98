// The user's settings, the recent-files list and the last two files, kept in
// one record for the whole run and written whole to the preference store
// after every change.
#define QL_ASSERT_SOURCE "ql_prefs"
#include "ql_prefs.h"

#include "ql_assert.h"

#include <cstdio>
#include <ctime>
#include <string>

namespace {

constexpr int32_t QL_PREFS_N_RECENT = 32;

struct ql_prefs_file_t {
    std::string name; // empty marks a free entry; kept whole, never cut
    uint32_t atime = 0;
};

struct ql_prefs_t {
    int32_t tab_width = 0;
    int32_t show_linenos = 0;
    int32_t font_size = 0;
    int32_t color_add = 0;
    int32_t color_del = 0;
    int32_t color_change = 0;
    int32_t color_background = 0;
    int32_t ignore_case = 0;
    int32_t ignore_space_changes = 0;
    int32_t ignore_all_space = 0;
    int32_t ignore_blank_lines = 0;
    ql_prefs_file_t recent_files[QL_PREFS_N_RECENT];
    std::string last_left;
    std::string last_right;
};

ql_prefs_t g_prefs;

void ql_prefs_save(const ql_prefs_t *p)
{
    QL_ASSERT(p != NULL);
    // Persistence arrives with the store.
}

} // namespace

void ql_prefs_set_defaults()
{
    g_prefs.tab_width = 4;
    g_prefs.show_linenos = 0;
    g_prefs.font_size = 10;
    g_prefs.color_add = 0xB3FFB2;
    g_prefs.color_del = 0xFFD8D5;
    g_prefs.color_change = 0x92CEEE;
    g_prefs.color_background = 0xBDC9D0;
    g_prefs.ignore_case = 0;
    g_prefs.ignore_space_changes = 0;
    g_prefs.ignore_all_space = 0;
    g_prefs.ignore_blank_lines = 0;
}

void ql_prefs_init()
{
    g_prefs = ql_prefs_t{};
    ql_prefs_set_defaults();
}

void ql_prefs_debug_dump()
{
    const ql_prefs_t &p = g_prefs;
    std::fprintf(stderr, "PREFS DUMP\n");
    std::fprintf(stderr, "  .tab_width            = %d\n", p.tab_width);
    std::fprintf(stderr, "  .show_linenos         = %d\n", p.show_linenos);
    std::fprintf(stderr, "  .font_size            = %d\n", p.font_size);
    std::fprintf(stderr, "  .color_add            = %08x\n", static_cast<unsigned>(p.color_add));
    std::fprintf(stderr, "  .color_del            = %08x\n", static_cast<unsigned>(p.color_del));
    std::fprintf(stderr, "  .color_change         = %08x\n", static_cast<unsigned>(p.color_change));
    std::fprintf(stderr, "  .color_background     = %08x\n", static_cast<unsigned>(p.color_background));
    std::fprintf(stderr, "  .ignore_case          = %d\n", p.ignore_case);
    std::fprintf(stderr, "  .ignore_space_changes = %d\n", p.ignore_space_changes);
    std::fprintf(stderr, "  .ignore_all_space     = %d\n", p.ignore_all_space);
    std::fprintf(stderr, "  .ignore_blank_lines   = %d\n", p.ignore_blank_lines);
    std::fprintf(stderr, "DONE\n");
}

int32_t ql_prefs_get_tab_width() { return g_prefs.tab_width; }
int32_t ql_prefs_get_show_linenos() { return g_prefs.show_linenos; }
int32_t ql_prefs_get_font_size() { return g_prefs.font_size; }
int32_t ql_prefs_get_color_add() { return g_prefs.color_add; }
int32_t ql_prefs_get_color_del() { return g_prefs.color_del; }
int32_t ql_prefs_get_color_change() { return g_prefs.color_change; }
int32_t ql_prefs_get_color_background() { return g_prefs.color_background; }
int32_t ql_prefs_get_ignore_case() { return g_prefs.ignore_case; }
int32_t ql_prefs_get_ignore_whitespace_changes() { return g_prefs.ignore_space_changes; }
int32_t ql_prefs_get_ignore_all_whitespace() { return g_prefs.ignore_all_space; }
int32_t ql_prefs_get_ignore_blank_lines() { return g_prefs.ignore_blank_lines; }

void ql_prefs_set_tab_width(int32_t v)
{
    if (v < 1 || v > 16)
        return;
    g_prefs.tab_width = v;
    ql_prefs_save(&g_prefs);
}

void ql_prefs_set_font_size(int32_t v)
{
    if (v < 4 || v > 36)
        return;
    g_prefs.font_size = v;
    ql_prefs_save(&g_prefs);
}

#define QL_PREFS_PLAIN_SETTER(name, field) \
    void ql_prefs_set_##name(int32_t v)    \
    {                                      \
        g_prefs.field = v;                 \
        ql_prefs_save(&g_prefs);           \
    }

QL_PREFS_PLAIN_SETTER(show_linenos, show_linenos)
QL_PREFS_PLAIN_SETTER(color_add, color_add)
QL_PREFS_PLAIN_SETTER(color_del, color_del)
QL_PREFS_PLAIN_SETTER(color_change, color_change)
QL_PREFS_PLAIN_SETTER(color_background, color_background)
QL_PREFS_PLAIN_SETTER(ignore_case, ignore_case)
QL_PREFS_PLAIN_SETTER(ignore_whitespace_changes, ignore_space_changes)
QL_PREFS_PLAIN_SETTER(ignore_all_whitespace, ignore_all_space)
QL_PREFS_PLAIN_SETTER(ignore_blank_lines, ignore_blank_lines)

#undef QL_PREFS_PLAIN_SETTER

void ql_prefs_file_add_recent(const char *path)
{
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    if (path != nullptr && path[0] != '\0') {
        ql_prefs_file_t *slot = nullptr;
        for (auto &f : g_prefs.recent_files) {
            if (f.name == path) {
                slot = &f;
                break;
            }
        }
        if (slot == nullptr) {
            for (auto &f : g_prefs.recent_files) {
                if (f.name.empty()) {
                    slot = &f;
                    break;
                }
            }
        }
        if (slot == nullptr) {
            // All used: the oldest goes; on a tie the lowest position.
            slot = &g_prefs.recent_files[0];
            for (auto &f : g_prefs.recent_files) {
                if (f.atime < slot->atime)
                    slot = &f;
            }
        }
        slot->name = path;
        slot->atime = now;
    }
    ql_prefs_save(&g_prefs);
}

int32_t ql_prefs_file_get_num_recent()
{
    int32_t n = 0;
    while (n < QL_PREFS_N_RECENT && !g_prefs.recent_files[n].name.empty())
        n++;
    return n;
}

const char *ql_prefs_file_get_recent_at_index(int32_t index)
{
    if (index < 0 || index >= QL_PREFS_N_RECENT)
        return nullptr;
    return g_prefs.recent_files[index].name.c_str();
}

void ql_prefs_set_last_left_file(const char *path)
{
    g_prefs.last_left = path != nullptr ? path : "";
}

void ql_prefs_set_last_right_file(const char *path)
{
    g_prefs.last_right = path != nullptr ? path : "";
}

const char *ql_prefs_get_last_left_file() { return g_prefs.last_left.c_str(); }
const char *ql_prefs_get_last_right_file() { return g_prefs.last_right.c_str(); }
