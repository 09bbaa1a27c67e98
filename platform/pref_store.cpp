// The preference store over QSettings, with a JSON file format so that
// numbers stay numbers, strings strings and lists of records lists of
// records. QSettings writes through QSaveFile (a temporary file renamed
// over the old one) under a lock file, so a save cut short leaves either
// the old store or the new one.
#include "pref_store.h"

#include <QByteArray>
#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

namespace {

bool json_read(QIODevice &device, QSettings::SettingsMap &map)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(device.readAll(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject obj = doc.object();
    for (auto it = obj.begin(); it != obj.end(); ++it)
        map.insert(it.key(), it.value().toVariant());
    return true;
}

bool json_write(QIODevice &device, const QSettings::SettingsMap &map)
{
    const QJsonDocument doc(QJsonObject::fromVariantMap(map));
    const QByteArray bytes = doc.toJson(QJsonDocument::Indented);
    return device.write(bytes) == bytes.size();
}

QSettings::Format json_format()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("json"), json_read, json_write, Qt::CaseSensitive);
    return format;
}

// Values set but not yet synchronised, per application; an empty optional
// marks a removed key.
std::map<std::string, std::map<std::string, std::optional<pref_value_t>>, std::less<>> g_pending;

bool is_number_type(int id)
{
    switch (id) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

pref_value_t from_variant(const QVariant &v)
{
    pref_value_t out;
    const int id = v.metaType().id();
    if (is_number_type(id)) {
        out.kind = PREF_NUMBER;
        out.number = v.toDouble();
    } else if (id == QMetaType::QString) {
        out.kind = PREF_STRING;
        out.string = v.toString().toStdString();
    } else if (id == QMetaType::QVariantList) {
        out.kind = PREF_ARRAY;
        for (const QVariant &e : v.toList())
            out.array.push_back(from_variant(e));
    } else if (id == QMetaType::QVariantMap) {
        out.kind = PREF_DICTIONARY;
        const QVariantMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it)
            out.dictionary.emplace_back(it.key().toStdString(), from_variant(it.value()));
    }
    return out;
}

QVariant to_variant(const pref_value_t &v)
{
    switch (v.kind) {
    case PREF_NUMBER:
        if (v.number == std::trunc(v.number) && std::fabs(v.number) < 9.0e18)
            return QVariant(static_cast<qlonglong>(v.number));
        return QVariant(v.number);
    case PREF_STRING:
        return QVariant(QString::fromStdString(v.string));
    case PREF_ARRAY: {
        QVariantList list;
        for (const pref_value_t &e : v.array)
            list.append(to_variant(e));
        return list;
    }
    case PREF_DICTIONARY: {
        QVariantMap m;
        for (const auto &[key, value] : v.dictionary)
            m.insert(QString::fromStdString(key), to_variant(value));
        return m;
    }
    case PREF_OTHER:
        break;
    }
    return QVariant();
}

bool valid_utf8(std::string_view s)
{
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t n;
        uint32_t cp;
        if (c < 0x80) {
            i++;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + n >= s.size())
            return false;
        for (size_t k = 1; k <= n; k++) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        static constexpr uint32_t min_for_len[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < min_for_len[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

} // namespace

pref_value_t pref_number_create(int64_t v)
{
    pref_value_t out;
    out.kind = PREF_NUMBER;
    out.number = static_cast<double>(v);
    return out;
}

bool pref_string_create(const char *utf8, pref_value_t *out)
{
    if (utf8 == nullptr || !valid_utf8(utf8))
        return false;
    *out = pref_value_t{};
    out->kind = PREF_STRING;
    out->string = utf8;
    return true;
}

pref_value_t pref_array_create()
{
    pref_value_t out;
    out.kind = PREF_ARRAY;
    return out;
}

pref_value_t pref_dictionary_create()
{
    pref_value_t out;
    out.kind = PREF_DICTIONARY;
    return out;
}

void pref_array_append(pref_value_t *array, pref_value_t value)
{
    array->array.push_back(std::move(value));
}

void pref_dictionary_add(pref_value_t *dict, std::string_view key, pref_value_t value)
{
    dict->dictionary.emplace_back(std::string(key), std::move(value));
}

const pref_value_t *pref_dictionary_get(const pref_value_t &dict, std::string_view key)
{
    if (dict.kind != PREF_DICTIONARY)
        return nullptr;
    for (const auto &[k, v] : dict.dictionary) {
        if (k == key)
            return &v;
    }
    return nullptr;
}

bool pref_number_get_int32(const pref_value_t &value, int32_t *out)
{
    if (value.kind != PREF_NUMBER || value.number != std::trunc(value.number) ||
        value.number < std::numeric_limits<int32_t>::min() ||
        value.number > std::numeric_limits<int32_t>::max())
        return false;
    *out = static_cast<int32_t>(value.number);
    return true;
}

bool pref_number_get_long(const pref_value_t &value, long *out)
{
    // Bounds of the exactly representable range, so the cast is defined.
    if (value.kind != PREF_NUMBER || value.number != std::trunc(value.number) ||
        std::fabs(value.number) >= 9.2e18)
        return false;
    *out = static_cast<long>(value.number);
    return true;
}

std::string pref_app_store_path(std::string_view app)
{
    std::string dir;
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        dir = xdg;
    } else {
        const char *home = std::getenv("HOME");
        dir = std::string(home != nullptr ? home : "") + "/.config";
    }
    return dir + "/quillon/" + std::string(app) + ".json";
}

std::optional<pref_value_t> pref_copy_app_value(std::string_view key, std::string_view app)
{
    if (auto p = g_pending.find(app); p != g_pending.end()) {
        if (auto k = p->second.find(std::string(key)); k != p->second.end())
            return k->second;
    }
    QSettings store(QString::fromStdString(pref_app_store_path(app)), json_format());
    const QVariant v = store.value(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
    if (!v.isValid())
        return std::nullopt;
    return from_variant(v);
}

void pref_set_app_value(std::string_view key, const pref_value_t *value, std::string_view app)
{
    auto p = g_pending.find(app);
    if (p == g_pending.end())
        p = g_pending.emplace(std::string(app), std::map<std::string, std::optional<pref_value_t>>{}).first;
    p->second[std::string(key)] = value != nullptr ? std::optional<pref_value_t>(*value) : std::nullopt;
}

bool pref_app_synchronize(std::string_view app)
{
    QSettings store(QString::fromStdString(pref_app_store_path(app)), json_format());
    store.setAtomicSyncRequired(true);
    if (auto p = g_pending.find(app); p != g_pending.end()) {
        for (const auto &[key, value] : p->second) {
            const QString k = QString::fromStdString(key);
            if (value)
                store.setValue(k, to_variant(*value));
            else
                store.remove(k);
        }
        g_pending.erase(p);
    }
    store.sync();
    return store.status() != QSettings::AccessError;
}
