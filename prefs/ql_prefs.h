// The user's settings: one record for the whole run, read through getters,
// changed through setters that write the changed setting to the preference
// store at once (and any key the store lacks). Also the recent-files list
// and the last two files.
#pragma once

#include <cstddef>
#include <cstdint>

void ql_prefs_init();
void ql_prefs_set_defaults();
void ql_prefs_debug_dump();

int32_t ql_prefs_get_tab_width();
void ql_prefs_set_tab_width(int32_t v);
int32_t ql_prefs_get_show_linenos();
void ql_prefs_set_show_linenos(int32_t v);
int32_t ql_prefs_get_font_size();
void ql_prefs_set_font_size(int32_t v);
int32_t ql_prefs_get_color_add();
void ql_prefs_set_color_add(int32_t v);
int32_t ql_prefs_get_color_del();
void ql_prefs_set_color_del(int32_t v);
int32_t ql_prefs_get_color_change();
void ql_prefs_set_color_change(int32_t v);
int32_t ql_prefs_get_color_background();
void ql_prefs_set_color_background(int32_t v);
int32_t ql_prefs_get_ignore_case();
void ql_prefs_set_ignore_case(int32_t v);
int32_t ql_prefs_get_ignore_whitespace_changes();
void ql_prefs_set_ignore_whitespace_changes(int32_t v);
int32_t ql_prefs_get_ignore_all_whitespace();
void ql_prefs_set_ignore_all_whitespace(int32_t v);
int32_t ql_prefs_get_ignore_blank_lines();
void ql_prefs_set_ignore_blank_lines(int32_t v);
// Whether the characters that differ within paired changed lines are
// drawn on a stronger shade (0 off, any other value on; on by default).
int32_t ql_prefs_get_highlight_intraline();
void ql_prefs_set_highlight_intraline(int32_t v);
// Horizontal scrolling of one pane moves the other to the same column.
int32_t ql_prefs_get_scroll_together();
void ql_prefs_set_scroll_together(int32_t v);
// Whether the lines of a changed block are laid out side by side by
// similarity, a line without a partner on a row of its own (0 off, the
// default: row i of the block pairs left line i with right line i).
int32_t ql_prefs_get_align_similar_lines();
void ql_prefs_set_align_similar_lines(int32_t v);
// Whether the folder window lists identical entries (on by default).
int32_t ql_prefs_get_show_identical();
void ql_prefs_set_show_identical(int32_t v);

// A compared file that changes on disk is compared again (0 off, any
// other value on; on by default).
int32_t ql_prefs_get_reload_on_change();
void ql_prefs_set_reload_on_change(int32_t v);
// A big pair is cut at lines found once in each file and its pieces are
// compared at once on the processors (0 off, any other value on; on by
// default).
int32_t ql_prefs_get_split_big_pairs();
void ql_prefs_set_split_big_pairs(int32_t v);
// New comparisons set line endings aside (CR before LF), off by default.
int32_t ql_prefs_get_ignore_line_endings();
void ql_prefs_set_ignore_line_endings(int32_t v);
// The legacy encoding files that are not UTF-8 are read in, as the system
// names it; empty (the default): detected. The setter takes only a name of
// letters, digits and "-_.:" of at most QL_PREFS_ENCODING_MAX bytes.
constexpr size_t QL_PREFS_ENCODING_MAX = 39;
bool ql_prefs_encoding_name_ok(const char *name);
const char *ql_prefs_get_encoding();
void ql_prefs_set_encoding(const char *name);

// Recent files (32 entries) and the last files. Returned texts are the
// record's own: read them at once, don't keep them. Paths are stored whole,
// UTF-8 or not; stored entries that hold no usable path (empty, with a NUL,
// listed twice) are skipped on load and the rest kept.
void ql_prefs_file_add_recent(const char *path);
int32_t ql_prefs_file_get_num_recent();
const char *ql_prefs_file_get_recent_at_index(int32_t index);
// When the entry at that position was last used (seconds since 1970); 0
// for any other index.
uint32_t ql_prefs_file_get_recent_time_at_index(int32_t index);
// Whether the entry at position a was used after the one at b: later by
// its time, or within the same second by the order of use in this run. Two
// entries nothing tells apart keep the list's own order (neither is after
// the other), so the order of use never hangs on the clock's second.
bool ql_prefs_file_recent_used_after(int32_t a, int32_t b);
void ql_prefs_set_last_left_file(const char *path);
void ql_prefs_set_last_right_file(const char *path);
const char *ql_prefs_get_last_left_file();
const char *ql_prefs_get_last_right_file();
