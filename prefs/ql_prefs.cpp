// The user's settings, the recent-files list and the last two files, kept in
// one record for the whole run and written whole to the preference store
// after every change.
#define QL_ASSERT_SOURCE "ql_prefs"
#include "ql_prefs.h"

#include "pref_store.h"
#include "ql_escape.h"
#include "ql_assert.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

namespace {

constexpr int32_t QL_PREFS_N_RECENT = 32;

struct ql_prefs_file_t {
    std::string name; // empty marks a free entry; kept whole, never cut
    uint32_t atime = 0;
    uint64_t use = 0; // order of use in this run (0: not used since loaded); not stored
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
    int32_t highlight_intraline = 0;
    ql_prefs_file_t recent_files[QL_PREFS_N_RECENT];
    std::string last_left;
    std::string last_right;
    int32_t scroll_together = 0;
};

ql_prefs_t g_prefs;

// The application's preferences identifier, named in every store access.
constexpr const char *QL_PREFS_APP_ID = "org.quillon.qlview";

void _ql_prefs_save_singleton_int(const char *key, int32_t val, const char *app)
{
    QL_ASSERT(key != NULL);
    const pref_value_t num = pref_number_create(val);
    pref_set_app_value(key, &num, app);
}

void _ql_prefs_save_singleton_string(const char *key, const char *val, const char *app)
{
    QL_ASSERT(key != NULL);
    QL_ASSERT(val != NULL);
    pref_value_t str;
    if (!pref_string_create(val, &str)) {
        std::fprintf(stderr, "Error saving pref value: %s = %s\n", key, ql_escaped_text(val).c_str());
        return;
    }
    pref_set_app_value(key, &str, app);
}

void _ql_prefs_load_singleton_int(const char *key, int32_t *val, const char *app)
{
    QL_ASSERT(key != NULL);
    QL_ASSERT(val != NULL);
    const std::optional<pref_value_t> v = pref_copy_app_value(key, app);
    int32_t n;
    if (v && pref_number_get_int32(*v, &n))
        *val = n;
}

void _ql_prefs_load_singleton_string(const char *key, std::string *val, const char *app)
{
    QL_ASSERT(key != NULL);
    QL_ASSERT(val != NULL);
    val->clear();
    const std::optional<pref_value_t> v = pref_copy_app_value(key, app);
    if (v && v->kind == PREF_STRING)
        *val = v->string;
}

// Fills one recent entry from a stored element: a plain path, or a record of
// name and time of last use.
void _ql_prefs_load_recent_entry(const pref_value_t &e, ql_prefs_file_t *f, uint32_t now)
{
    *f = ql_prefs_file_t{};
    if (e.kind == PREF_STRING) {
        f->name = e.string;
        f->atime = now;
    } else if (e.kind == PREF_DICTIONARY) {
        const pref_value_t *name = pref_dictionary_get(e, "name");
        if (name == nullptr || name->kind != PREF_STRING)
            return;
        f->name = name->string;
        const pref_value_t *atime = pref_dictionary_get(e, "atime");
        long t;
        f->atime = atime != nullptr && pref_number_get_long(*atime, &t) ? static_cast<uint32_t>(t) : now;
    }
}

void ql_prefs_save(const ql_prefs_t *p)
{
    QL_ASSERT(p != NULL);
    const char *app = QL_PREFS_APP_ID;
    _ql_prefs_save_singleton_int("tab_width", p->tab_width, app);
    _ql_prefs_save_singleton_int("show_linenos", p->show_linenos, app);
    _ql_prefs_save_singleton_int("font_size", p->font_size, app);
    _ql_prefs_save_singleton_int("ignore_case", p->ignore_case, app);
    _ql_prefs_save_singleton_int("ignore_space_changes", p->ignore_space_changes, app);
    _ql_prefs_save_singleton_int("ignore_all_space", p->ignore_all_space, app);
    _ql_prefs_save_singleton_int("ignore_blank_lines", p->ignore_blank_lines, app);
    _ql_prefs_save_singleton_int("color_add", p->color_add, app);
    _ql_prefs_save_singleton_int("color_del", p->color_del, app);
    _ql_prefs_save_singleton_int("color_change", p->color_change, app);
    _ql_prefs_save_singleton_int("color_background", p->color_background, app);
    _ql_prefs_save_singleton_int("highlight_intraline", p->highlight_intraline, app);

    pref_value_t the_array = pref_array_create();
    for (const ql_prefs_file_t &f : p->recent_files) {
        if (f.name.empty())
            continue;
        pref_value_t name;
        if (!pref_string_create(f.name.c_str(), &name))
            continue; // a name the store cannot hold is left out
        pref_value_t f_dict = pref_dictionary_create();
        pref_dictionary_add(&f_dict, "name", std::move(name));
        pref_dictionary_add(&f_dict, "atime", pref_number_create(static_cast<long>(f.atime)));
        pref_array_append(&the_array, std::move(f_dict));
    }
    pref_set_app_value("recent_files", &the_array, app);

    _ql_prefs_save_singleton_string("last_left", p->last_left.c_str(), app);
    _ql_prefs_save_singleton_string("last_right", p->last_right.c_str(), app);
    _ql_prefs_save_singleton_int("scroll_together", p->scroll_together, app);
    pref_app_synchronize(app);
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
    g_prefs.highlight_intraline = 1;
    g_prefs.scroll_together = 0;
}

void ql_prefs_init()
{
    g_prefs = ql_prefs_t{};
    ql_prefs_set_defaults();

    const char *app = QL_PREFS_APP_ID;
    ql_prefs_t &p = g_prefs;
    // The text drawing divides by the tab width: a stored value the setters
    // would refuse is dropped and the default stays.
    int32_t tab_width = p.tab_width;
    _ql_prefs_load_singleton_int("tab_width", &tab_width, app);
    if (tab_width >= 1 && tab_width <= 16)
        p.tab_width = tab_width;
    _ql_prefs_load_singleton_int("show_linenos", &p.show_linenos, app);
    int32_t font_size = p.font_size;
    _ql_prefs_load_singleton_int("font_size", &font_size, app);
    if (font_size >= 4 && font_size <= 36)
        p.font_size = font_size;
    _ql_prefs_load_singleton_int("ignore_case", &p.ignore_case, app);
    _ql_prefs_load_singleton_int("ignore_space_changes", &p.ignore_space_changes, app);
    _ql_prefs_load_singleton_int("ignore_all_space", &p.ignore_all_space, app);
    _ql_prefs_load_singleton_int("ignore_blank_lines", &p.ignore_blank_lines, app);
    _ql_prefs_load_singleton_int("color_add", &p.color_add, app);
    _ql_prefs_load_singleton_int("color_del", &p.color_del, app);
    _ql_prefs_load_singleton_int("color_change", &p.color_change, app);
    _ql_prefs_load_singleton_int("color_background", &p.color_background, app);
    _ql_prefs_load_singleton_int("highlight_intraline", &p.highlight_intraline, app);

    const std::optional<pref_value_t> recent = pref_copy_app_value("recent_files", app, QL_PREFS_N_RECENT);
    if (recent && recent->kind == PREF_ARRAY) {
        const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
        const size_t n = recent->array.size();
        for (size_t i = 0; i < QL_PREFS_N_RECENT && i < n; i++)
            _ql_prefs_load_recent_entry(recent->array[i], &p.recent_files[i], now);
    }

    _ql_prefs_load_singleton_string("last_left", &p.last_left, app);
    _ql_prefs_load_singleton_string("last_right", &p.last_right, app);
    _ql_prefs_load_singleton_int("scroll_together", &p.scroll_together, app);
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

// The tab width is also read by a comparison running in the background
// (the widths of its lines), so it is read and written whole.
int32_t ql_prefs_get_tab_width() { return std::atomic_ref<int32_t>(g_prefs.tab_width).load(std::memory_order_relaxed); }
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
int32_t ql_prefs_get_highlight_intraline() { return g_prefs.highlight_intraline; }
int32_t ql_prefs_get_scroll_together() { return g_prefs.scroll_together; }

void ql_prefs_set_tab_width(int32_t v)
{
    if (v < 1 || v > 16)
        return;
    std::atomic_ref<int32_t>(g_prefs.tab_width).store(v, std::memory_order_relaxed);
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
QL_PREFS_PLAIN_SETTER(highlight_intraline, highlight_intraline)
QL_PREFS_PLAIN_SETTER(scroll_together, scroll_together)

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
        static uint64_t uses = 0;
        slot->name = path;
        slot->atime = now;
        slot->use = ++uses;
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

uint32_t ql_prefs_file_get_recent_time_at_index(int32_t index)
{
    if (index < 0 || index >= QL_PREFS_N_RECENT)
        return 0;
    return g_prefs.recent_files[index].atime;
}

bool ql_prefs_file_recent_used_after(int32_t a, int32_t b)
{
    if (a < 0 || a >= QL_PREFS_N_RECENT || b < 0 || b >= QL_PREFS_N_RECENT)
        return false;
    const ql_prefs_file_t &fa = g_prefs.recent_files[a], &fb = g_prefs.recent_files[b];
    return fa.atime != fb.atime ? fa.atime > fb.atime : fa.use > fb.use;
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
