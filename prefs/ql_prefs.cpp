// The user's settings, the recent-files list and the last two files, kept in
// one record for the whole run and written to the preference store after
// every change: the changed key over what the store holds, every other key
// only where the store lacks it, so two instances on one store do not undo
// each other's changes.
#define QL_ASSERT_SOURCE "ql_prefs"
#include "ql_prefs.h"

#include "pref_store.h"
#include "ql_escape.h"
#include "ql_assert.h"
#include "ql_text.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int32_t QL_PREFS_N_RECENT = 32;

// Stored list elements looked at on load: more than the list holds, as bad
// ones are skipped, but bounded.
constexpr size_t QL_PREFS_N_RECENT_READ = 1024;

// The longest path the system opens; a longer name (it can be typed) is
// kept for the run but not stored, so the list always fits the store.
constexpr size_t QL_PREFS_MAX_PATH = 4096;

// A stored path that is not valid UTF-8 is kept whole as base64 under its
// key with this suffix (inside a recent record, beside "name"); the plain
// key holds its readable form, with U+FFFD for each byte that is not UTF-8,
// which is what a reader that knows nothing of the bytes shows.
constexpr const char *QL_PREFS_BYTES_SUFFIX = "_bytes";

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
    int32_t align_similar_lines = 0;
    int32_t show_identical = 0;
    int32_t reload_on_change = 0;
    int32_t ignore_line_endings = 0;
    int32_t split_big_pairs = 0;
    std::string encoding; // the legacy encoding of files not in UTF-8; empty: detected
};

ql_prefs_t g_prefs;

// Names this instance has seen in the stored recent list (on load) or put
// there: a stored entry not among them was added by another instance.
std::set<std::string> g_recent_seen;

// The last files were set since the last save, which stores them.
bool g_last_left_changed = false;
bool g_last_right_changed = false;

// The application's preferences identifier, named in every store access.
constexpr const char *QL_PREFS_APP_ID = "org.quillon.qlview";

// A key this save changes is written over what the store holds; any other
// key only where the store lacks it, so a setting another instance changed
// meanwhile is never put back to this instance's older value.
// A stored value another instance left stays when this program could load
// it (`usable`); one a start ignores is replaced.
void _ql_prefs_put(const char *key, const pref_value_t &value, const char *app, bool changed,
                   pref_usable_fn usable)
{
    if (changed)
        pref_set_app_value(key, &value, app);
    else
        pref_set_app_value_if_absent(key, value, app, usable);
}

bool _ql_prefs_usable_int(const pref_value_t &v)
{
    int32_t n;
    return pref_number_get_int32(v, &n);
}

bool _ql_prefs_usable_tab_width(const pref_value_t &v)
{
    int32_t n;
    return pref_number_get_int32(v, &n) && n >= 1 && n <= 16;
}

bool _ql_prefs_usable_font_size(const pref_value_t &v)
{
    int32_t n;
    return pref_number_get_int32(v, &n) && n >= 4 && n <= 36;
}

bool _ql_prefs_usable_string(const pref_value_t &v)
{
    return v.kind == PREF_STRING;
}

bool _ql_prefs_usable_array(const pref_value_t &v)
{
    return v.kind == PREF_ARRAY;
}

void _ql_prefs_save_singleton_int(const char *key, int32_t val, const char *app, bool changed,
                                  pref_usable_fn usable = _ql_prefs_usable_int)
{
    QL_ASSERT(key != NULL);
    _ql_prefs_put(key, pref_number_create(val), app, changed, usable);
}

const char QL_PREFS_BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string _ql_prefs_base64(std::string_view bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t v = 0;
        for (size_t k = 0; k < 3; k++)
            v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (size_t k = 0; k < 4; k++)
            out += k <= n ? QL_PREFS_BASE64[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

// False when the text is not base64 as written above.
bool _ql_prefs_unbase64(std::string_view text, std::string *out)
{
    out->clear();
    if (text.size() % 4 != 0)
        return false;
    for (size_t i = 0; i < text.size(); i += 4) {
        uint32_t v = 0;
        size_t pad = 0;
        for (size_t k = 0; k < 4; k++) {
            const char c = text[i + k];
            const char *at = c != '\0' ? std::strchr(QL_PREFS_BASE64, c) : nullptr;
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                pad++;
                v <<= 6;
            } else if (at != nullptr && pad == 0) {
                v = v << 6 | static_cast<uint32_t>(at - QL_PREFS_BASE64);
            } else {
                return false;
            }
        }
        for (size_t k = 0; k < 3 - pad; k++)
            *out += static_cast<char>((v >> (16 - 8 * k)) & 0xFF);
    }
    return true;
}

// The text with each byte that is not part of valid UTF-8 as U+FFFD.
std::string _ql_prefs_readable_utf8(std::string_view bytes)
{
    std::string out;
    char32_t c;
    for (size_t i = 0; i < bytes.size();) {
        const int32_t n = ql_utf8_decode(bytes.data() + i, bytes.size() - i, &c);
        if (n > 0) {
            out.append(bytes.data() + i, static_cast<size_t>(n));
            i += static_cast<size_t>(n);
        } else {
            out += "\xEF\xBF\xBD";
            i++;
        }
    }
    return out;
}

// Stores a path under the key (in a dictionary, or the store itself when
// dict is null): as a string when it is UTF-8, else its readable form there
// and its bytes beside it. A path no file can have is not stored.
void _ql_prefs_save_path(pref_value_t *dict, const char *key, const std::string &path, const char *app,
                         bool changed)
{
    QL_ASSERT(key != NULL);
    const std::string bytes_key = std::string(key) + QL_PREFS_BYTES_SUFFIX;
    if (path.size() > QL_PREFS_MAX_PATH)
        return;
    pref_value_t str, bytes;
    const bool utf8 = pref_string_create(path.c_str(), &str);
    if (!utf8 && (!pref_string_create(_ql_prefs_readable_utf8(path).c_str(), &str) ||
                  !pref_string_create(_ql_prefs_base64(path).c_str(), &bytes))) {
        std::fprintf(stderr, "Error saving pref value: %s = %s\n", key, ql_escaped_text(path).c_str());
        return;
    }
    if (dict != nullptr) {
        pref_dictionary_add(dict, key, std::move(str));
        if (!utf8)
            pref_dictionary_add(dict, bytes_key, std::move(bytes));
        return;
    }
    _ql_prefs_put(key, str, app, changed, _ql_prefs_usable_string);
    if (!utf8)
        _ql_prefs_put(bytes_key.c_str(), bytes, app, changed, _ql_prefs_usable_string);
    else if (changed)
        pref_set_app_value(bytes_key, nullptr, app); // the bytes of an earlier path go
}

void _ql_prefs_save_singleton_string(const char *key, const char *val, const char *app, bool changed)
{
    QL_ASSERT(key != NULL);
    QL_ASSERT(val != NULL);
    _ql_prefs_save_path(nullptr, key, val, app, changed);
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

// The path a stored string (and the bytes beside it) holds: the bytes when
// they are what the string reads as (another program may have changed the
// string and kept the bytes), else the string. False for no usable path:
// empty, too long, or holding a NUL, which would end it early and name
// another file.
bool _ql_prefs_load_path(const pref_value_t *str, const pref_value_t *bytes, std::string *out)
{
    out->clear();
    if (str == nullptr || str->kind != PREF_STRING)
        return false;
    std::string path = str->string;
    std::string decoded;
    if (bytes != nullptr && bytes->kind == PREF_STRING && _ql_prefs_unbase64(bytes->string, &decoded) &&
        _ql_prefs_readable_utf8(decoded) == path)
        path = std::move(decoded);
    if (path.empty() || path.size() > QL_PREFS_MAX_PATH || path.find('\0') != std::string::npos)
        return false;
    *out = std::move(path);
    return true;
}

void _ql_prefs_load_singleton_string(const char *key, std::string *val, const char *app)
{
    QL_ASSERT(key != NULL);
    QL_ASSERT(val != NULL);
    val->clear();
    const std::optional<pref_value_t> v = pref_copy_app_value(key, app);
    const std::optional<pref_value_t> b = pref_copy_app_value(std::string(key) + QL_PREFS_BYTES_SUFFIX, app);
    _ql_prefs_load_path(v ? &*v : nullptr, b ? &*b : nullptr, val);
}

// Fills one recent entry from a stored element: a plain path, or a record of
// name and time of last use. False for an element that holds no usable path.
bool _ql_prefs_load_recent_entry(const pref_value_t &e, ql_prefs_file_t *f, uint32_t now)
{
    *f = ql_prefs_file_t{};
    if (e.kind == PREF_STRING) {
        f->atime = now;
        return _ql_prefs_load_path(&e, nullptr, &f->name);
    }
    if (e.kind != PREF_DICTIONARY)
        return false;
    const std::string bytes_key = std::string("name") + QL_PREFS_BYTES_SUFFIX;
    if (!_ql_prefs_load_path(pref_dictionary_get(e, "name"), pref_dictionary_get(e, bytes_key), &f->name))
        return false;
    const pref_value_t *atime = pref_dictionary_get(e, "atime");
    long t;
    f->atime = atime != nullptr && pref_number_get_long(*atime, &t) ? static_cast<uint32_t>(t) : now;
    return true;
}

// The recent list as saved: this instance's entries, then those another
// instance stored meanwhile (none this one saw there before, so an entry it
// pushed out stays out), the least recently used going first while there
// are more than the list holds.
pref_value_t _ql_prefs_merge_recent(const pref_value_t &stored, const pref_value_t &ours)
{
    if (stored.kind != PREF_ARRAY || ours.kind != PREF_ARRAY)
        return ours;
    struct entry_t {
        const pref_value_t *element;
        ql_prefs_file_t file;
    };
    std::vector<entry_t> all;
    const auto take = [&all](const pref_value_t &list, bool theirs) {
        // Of a stored list no more is looked at than a start reads.
        const size_t n = std::min(list.array.size(), theirs ? QL_PREFS_N_RECENT_READ : list.array.size());
        for (size_t i = 0; i < n; i++) {
            const pref_value_t &e = list.array[i];
            entry_t x{&e, {}};
            if (_ql_prefs_load_recent_entry(e, &x.file, 0) && !(theirs && g_recent_seen.contains(x.file.name)) &&
                std::none_of(all.begin(), all.end(), [&x](const entry_t &y) { return y.file.name == x.file.name; }))
                all.push_back(std::move(x));
        }
    };
    take(ours, false);
    const size_t n_ours = all.size();
    take(stored, true);
    if (all.size() == n_ours)
        return ours;
    while (all.size() > static_cast<size_t>(QL_PREFS_N_RECENT)) {
        // The oldest goes; on a tie the last.
        auto oldest = all.begin();
        for (auto it = all.begin(); it != all.end(); ++it)
            if (it->file.atime <= oldest->file.atime)
                oldest = it;
        all.erase(oldest);
    }
    pref_value_t out = pref_array_create();
    for (const entry_t &x : all)
        pref_array_append(&out, *x.element);
    return out;
}

bool _ql_prefs_changed(std::initializer_list<std::string_view> changed, std::string_view key)
{
    return std::find(changed.begin(), changed.end(), key) != changed.end();
}

// Saves the record: the keys named as changed (and the last files when
// they were set) replace what the store holds; the others are written only
// where the store has none, so every key is there after any save.
void ql_prefs_save(const ql_prefs_t *p, std::initializer_list<std::string_view> changed)
{
    QL_ASSERT(p != NULL);
    const char *app = QL_PREFS_APP_ID;
    const auto is = [changed](std::string_view key) { return _ql_prefs_changed(changed, key); };
    const auto save_int = [&](const char *key, int32_t val) { _ql_prefs_save_singleton_int(key, val, app, is(key)); };
    _ql_prefs_save_singleton_int("tab_width", p->tab_width, app, is("tab_width"), _ql_prefs_usable_tab_width);
    save_int("show_linenos", p->show_linenos);
    _ql_prefs_save_singleton_int("font_size", p->font_size, app, is("font_size"), _ql_prefs_usable_font_size);
    save_int("ignore_case", p->ignore_case);
    save_int("ignore_space_changes", p->ignore_space_changes);
    save_int("ignore_all_space", p->ignore_all_space);
    save_int("ignore_blank_lines", p->ignore_blank_lines);
    save_int("color_add", p->color_add);
    save_int("color_del", p->color_del);
    save_int("color_change", p->color_change);
    save_int("color_background", p->color_background);
    save_int("highlight_intraline", p->highlight_intraline);

    pref_value_t the_array = pref_array_create();
    for (const ql_prefs_file_t &f : p->recent_files) {
        if (f.name.empty())
            continue;
        pref_value_t f_dict = pref_dictionary_create();
        _ql_prefs_save_path(&f_dict, "name", f.name, app, true);
        if (f_dict.dictionary.empty())
            continue; // a name no file can have is left out
        pref_dictionary_add(&f_dict, "atime", pref_number_create(static_cast<long>(f.atime)));
        pref_array_append(&the_array, std::move(f_dict));
    }
    if (is("recent_files")) {
        pref_set_app_value_merged("recent_files", the_array, app, _ql_prefs_merge_recent);
        for (const ql_prefs_file_t &f : p->recent_files)
            if (!f.name.empty())
                g_recent_seen.insert(f.name);
    }
    else
        pref_set_app_value_if_absent("recent_files", the_array, app, _ql_prefs_usable_array);

    _ql_prefs_save_singleton_string("last_left", p->last_left.c_str(), app, g_last_left_changed);
    _ql_prefs_save_singleton_string("last_right", p->last_right.c_str(), app, g_last_right_changed);
    g_last_left_changed = g_last_right_changed = false;
    save_int("scroll_together", p->scroll_together);
    save_int("align_similar_lines", p->align_similar_lines);
    save_int("show_identical", p->show_identical);
    save_int("reload_on_change", p->reload_on_change);
    save_int("ignore_line_endings", p->ignore_line_endings);
    save_int("split_big_pairs", p->split_big_pairs);
    _ql_prefs_save_singleton_string("encoding", p->encoding.c_str(), app, is("encoding"));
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
    g_prefs.align_similar_lines = 0;
    g_prefs.show_identical = 1;
    g_prefs.reload_on_change = 1;
    g_prefs.ignore_line_endings = 0;
    g_prefs.split_big_pairs = 1;
    g_prefs.encoding.clear();
}

void ql_prefs_init()
{
    g_prefs = ql_prefs_t{};
    g_last_left_changed = g_last_right_changed = false;
    g_recent_seen.clear();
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
    _ql_prefs_load_singleton_int("ignore_line_endings", &p.ignore_line_endings, app);
    std::string encoding;
    _ql_prefs_load_singleton_string("encoding", &encoding, app);
    if (ql_prefs_encoding_name_ok(encoding.c_str()))
        p.encoding = encoding;

    // The usable elements in their order, each name once: one that holds
    // no path, or a name already listed, is skipped and the rest are kept.
    const std::optional<pref_value_t> recent = pref_copy_app_value("recent_files", app, QL_PREFS_N_RECENT_READ);
    if (recent && recent->kind == PREF_ARRAY) {
        const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
        int32_t used = 0;
        for (const pref_value_t &e : recent->array) {
            if (ql_prefs_file_t seen; _ql_prefs_load_recent_entry(e, &seen, now))
                g_recent_seen.insert(seen.name);
            if (used == QL_PREFS_N_RECENT)
                continue; // full; the rest only seen
            ql_prefs_file_t &f = p.recent_files[used];
            if (!_ql_prefs_load_recent_entry(e, &f, now) ||
                std::any_of(p.recent_files, &f, [&f](const ql_prefs_file_t &g) { return g.name == f.name; })) {
                f = ql_prefs_file_t{};
                continue;
            }
            used++;
        }
    }

    _ql_prefs_load_singleton_string("last_left", &p.last_left, app);
    _ql_prefs_load_singleton_string("last_right", &p.last_right, app);
    _ql_prefs_load_singleton_int("scroll_together", &p.scroll_together, app);
    _ql_prefs_load_singleton_int("align_similar_lines", &p.align_similar_lines, app);
    _ql_prefs_load_singleton_int("show_identical", &p.show_identical, app);
    _ql_prefs_load_singleton_int("reload_on_change", &p.reload_on_change, app);
    _ql_prefs_load_singleton_int("split_big_pairs", &p.split_big_pairs, app);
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
// Read by the layout of a comparison, which may run off the main thread.
int32_t ql_prefs_get_align_similar_lines()
{
    return std::atomic_ref<int32_t>(g_prefs.align_similar_lines).load(std::memory_order_relaxed);
}
int32_t ql_prefs_get_show_identical() { return g_prefs.show_identical; }
int32_t ql_prefs_get_reload_on_change() { return g_prefs.reload_on_change; }
int32_t ql_prefs_get_ignore_line_endings() { return g_prefs.ignore_line_endings; }
// Read by a comparison, which may run off the main thread.
int32_t ql_prefs_get_split_big_pairs()
{
    return std::atomic_ref<int32_t>(g_prefs.split_big_pairs).load(std::memory_order_relaxed);
}
const char *ql_prefs_get_encoding() { return g_prefs.encoding.c_str(); }

bool ql_prefs_encoding_name_ok(const char *name)
{
    size_t n = 0;
    for (; name[n] != '\0'; n++) {
        const char c = name[n];
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
                     || c == '_' || c == '.' || c == ':';
        if (!ok || n >= QL_PREFS_ENCODING_MAX)
            return false;
    }
    return true;
}

void ql_prefs_set_encoding(const char *name)
{
    if (name == NULL || !ql_prefs_encoding_name_ok(name))
        return;
    g_prefs.encoding = name;
    ql_prefs_save(&g_prefs, {"encoding"});
}

void ql_prefs_set_tab_width(int32_t v)
{
    if (v < 1 || v > 16)
        return;
    std::atomic_ref<int32_t>(g_prefs.tab_width).store(v, std::memory_order_relaxed);
    ql_prefs_save(&g_prefs, {"tab_width"});
}

void ql_prefs_set_font_size(int32_t v)
{
    if (v < 4 || v > 36)
        return;
    g_prefs.font_size = v;
    ql_prefs_save(&g_prefs, {"font_size"});
}

#define QL_PREFS_PLAIN_SETTER(name, field) \
    void ql_prefs_set_##name(int32_t v)    \
    {                                      \
        g_prefs.field = v;                 \
        ql_prefs_save(&g_prefs, {#field}); \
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
QL_PREFS_PLAIN_SETTER(show_identical, show_identical)
QL_PREFS_PLAIN_SETTER(reload_on_change, reload_on_change)
QL_PREFS_PLAIN_SETTER(ignore_line_endings, ignore_line_endings)

void ql_prefs_set_split_big_pairs(int32_t v)
{
    std::atomic_ref<int32_t>(g_prefs.split_big_pairs).store(v, std::memory_order_relaxed);
    ql_prefs_save(&g_prefs, {"split_big_pairs"});
}

void ql_prefs_set_align_similar_lines(int32_t v)
{
    std::atomic_ref<int32_t>(g_prefs.align_similar_lines).store(v, std::memory_order_relaxed);
    ql_prefs_save(&g_prefs, {"align_similar_lines"});
}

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
    ql_prefs_save(&g_prefs, {"recent_files"});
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
    g_last_left_changed = true;
}

void ql_prefs_set_last_right_file(const char *path)
{
    g_prefs.last_right = path != nullptr ? path : "";
    g_last_right_changed = true;
}

const char *ql_prefs_get_last_left_file() { return g_prefs.last_left.c_str(); }
const char *ql_prefs_get_last_right_file() { return g_prefs.last_right.c_str(); }
