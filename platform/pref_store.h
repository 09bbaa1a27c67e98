// The per-user, per-application preference store: values of four kinds
// (number, string, array, dictionary) under text keys, one store per
// application identifier. Values set are pending in memory until the
// application's store is synchronised, which writes them all at once.
//
// The store of application "org.example.app" is the file
// $XDG_CONFIG_HOME/quillon/org.example.app.json (default ~/.config/...,
// the home folder taken from the password database when HOME is not set),
// indented JSON that keeps the kinds of its values. A store that is, or
// leads to, anything but a regular file is neither read nor written, one of
// more than 1 MiB is not read, and a save waits at most a second for
// another instance's lock; each is said on standard error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum pref_kind_t {
    PREF_NUMBER,
    PREF_STRING,
    PREF_ARRAY,
    PREF_DICTIONARY,
    PREF_OTHER, // a value read from the store that is none of the above
};

struct pref_entry_t;

struct pref_value_t {
    pref_kind_t kind = PREF_OTHER;
    double number = 0;
    std::string string; // UTF-8
    std::vector<pref_value_t> array;
    std::vector<pref_entry_t> dictionary;
};

// One key and its value in a dictionary (a std::pair would need the value
// type complete where it is named, which clang's library checks).
struct pref_entry_t {
    std::string first;
    pref_value_t second;
    pref_entry_t(std::string key, pref_value_t value) : first(std::move(key)), second(std::move(value)) {}
};

pref_value_t pref_number_create(int64_t v);
// Fails (returns false, *out untouched) when the text is not valid UTF-8.
bool pref_string_create(const char *utf8, pref_value_t *out);
pref_value_t pref_array_create();
pref_value_t pref_dictionary_create();
void pref_array_append(pref_value_t *array, pref_value_t value);
void pref_dictionary_add(pref_value_t *dict, std::string_view key, pref_value_t value);
// The value under the key, or null when the dictionary has none.
const pref_value_t *pref_dictionary_get(const pref_value_t &dict, std::string_view key);
// True when the value is a number that converts to the type without loss.
bool pref_number_get_int32(const pref_value_t &value, int32_t *out);
bool pref_number_get_long(const pref_value_t &value, long *out);

// The value under the key (pending or stored), or nothing. Arrays in it
// hold at most their first max_items elements.
std::optional<pref_value_t> pref_copy_app_value(std::string_view key, std::string_view app,
                                                size_t max_items = SIZE_MAX);
// Replaces the value under the key in memory; a null value removes the key.
void pref_set_app_value(std::string_view key, const pref_value_t *value, std::string_view app);
// A value for a key the store may lack: written only when the store holds
// nothing under the key as it is synchronised, or a value that `usable`
// (when given) refuses; another instance's usable value stays. Never
// replaces a value set with pref_set_app_value. Read back as the stored
// value while that is there and usable.
using pref_usable_fn = bool (*)(const pref_value_t &);
void pref_set_app_value_if_absent(std::string_view key, const pref_value_t &value, std::string_view app,
                                  pref_usable_fn usable = nullptr);
// Replaces the value under the key as pref_set_app_value does, but what is
// written is merge(what the store holds then, value), made under the store's
// lock, so entries another instance added meanwhile can be kept.
using pref_merge_fn = pref_value_t (*)(const pref_value_t &stored, const pref_value_t &value);
void pref_set_app_value_merged(std::string_view key, const pref_value_t &value, std::string_view app,
                               pref_merge_fn merge);
// Writes the pending values to the store file (whole file replaced at once).
// The file is read again under the store's lock and only the keys set or
// removed here change in it, so what another instance saved meanwhile under
// other keys is kept. A store that would exceed the size a start reads is
// written without indentation, and if still too large without keys of
// others, largest first (said on standard error). Returns false, with a
// message on standard error, when the file could not be written; the values
// stay pending.
bool pref_app_synchronize(std::string_view app);


// The store file of the application (as the environment names it now), or
// empty when the user has no home folder.
std::string pref_app_store_path(std::string_view app);

// How many saves so far had to wait for another instance's lock (each one
// counted once, however long it waited). A save that gives up at once on a
// lock it already waited for in vain does not count.
unsigned pref_lock_waits();
