// The preference store over QSettings, with a JSON file format so that
// numbers stay numbers, strings strings and lists of records lists of
// records. QSettings writes through QSaveFile (a temporary file renamed over
// the old one) under a lock file, so a save cut short leaves the old store or
// the new one. Our own checks come first: only a regular file is handed to
// it, one too large is not read, and a save waits only briefly for the lock
// QSettings would wait for forever. Keys the program does not know are kept.
#include "pref_store.h"

#include "ql_escape.h"
#include "ql_text.h"
#include "safe_file.h"

#include <QByteArray>
#include <QFile>
#include <QFileDevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <thread>
#include <vector>

namespace {

// A store of the program's own is a few kilobytes; one far larger is not
// read, so a damaged or hostile one cannot take the memory.
constexpr size_t PREF_STORE_MAX_BYTES = 1u << 20;

// How long a save waits for another instance's lock before giving up.
constexpr auto PREF_LOCK_WAIT = std::chrono::milliseconds(1000);

// A value set but not yet synchronised: an empty optional marks a removed
// key; one to write only where the store has none is a fill-in.
struct pending_value_t {
    std::optional<pref_value_t> value;
    bool if_absent = false;
    pref_usable_fn usable = nullptr; // of a fill-in: what a stored value must be to stay
    pref_merge_fn merge = nullptr;   // of a value set: how it takes in the stored one
};

// Whether a fill-in goes over what the store holds (null: nothing).
bool fill_in_applies(const pending_value_t &change, const pref_value_t *stored)
{
    return stored == nullptr || (change.usable != nullptr && !change.usable(*stored));
}
using pending_map_t = std::map<std::string, pending_value_t>;

// The pending values, per application.
std::map<std::string, pending_map_t, std::less<>> g_pending;

// The application each store file was last synchronised for, so the write
// knows whose pending values it applies to the file.
std::map<std::string, std::string, std::less<>> g_store_apps;

// Why the last write of a store failed, as the system tells it.
std::string g_write_error;

// Messages said once per run.
std::set<std::string, std::less<>> g_told;

bool valid_utf8(std::string_view s)
{
    char32_t c;
    for (size_t i = 0, n; i < s.size(); i += n)
        if ((n = static_cast<size_t>(ql_utf8_decode(s.data() + i, s.size() - i, &c))) == 0)
            return false;
    return true;
}

} // namespace

namespace {

void tell_once(const std::string &what, const std::string &text)
{
    if (!g_told.insert(what).second)
        return;
    std::fputs(text.c_str(), stderr);
}

void tell_not_regular(const std::string &path)
{
    tell_once("not regular " + path, "qlview: the preference store " + ql_escaped_text(path) +
                                         " is not a regular file; the defaults are used and nothing is saved\n");
}

pref_value_t from_json(const QJsonValue &v, size_t max_items)
{
    pref_value_t out;
    switch (v.type()) {
    case QJsonValue::Double:
        out.kind = PREF_NUMBER;
        out.number = v.toDouble();
        break;
    case QJsonValue::String:
        out.kind = PREF_STRING;
        out.string = v.toString().toStdString();
        break;
    case QJsonValue::Array: {
        out.kind = PREF_ARRAY;
        const QJsonArray a = v.toArray();
        const size_t n = std::min(static_cast<size_t>(a.size()), max_items);
        out.array.reserve(n);
        for (size_t i = 0; i < n; i++)
            out.array.push_back(from_json(a.at(static_cast<qsizetype>(i)), max_items));
        break;
    }
    case QJsonValue::Object: {
        out.kind = PREF_DICTIONARY;
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            out.dictionary.emplace_back(it.key().toStdString(), from_json(it.value(), max_items));
        break;
    }
    default:
        break;
    }
    return out;
}

QJsonValue to_json(const pref_value_t &v)
{
    switch (v.kind) {
    case PREF_NUMBER:
        if (v.number == std::trunc(v.number) && std::fabs(v.number) < 9.0e18)
            return QJsonValue(static_cast<qint64>(v.number));
        return QJsonValue(v.number);
    case PREF_STRING:
        return QJsonValue(QString::fromStdString(v.string));
    case PREF_ARRAY: {
        QJsonArray a;
        for (const pref_value_t &e : v.array)
            a.append(to_json(e));
        return a;
    }
    case PREF_DICTIONARY: {
        QJsonObject o;
        for (const auto &[key, value] : v.dictionary)
            o.insert(QString::fromStdString(key), to_json(value));
        return o;
    }
    case PREF_OTHER:
        break;
    }
    return QJsonValue();
}

// The file format. Values are kept as the JSON they were read as (within
// the size limit), so keys of any kind the program does not know are written
// back as they came; a damaged or oversized store reads as an empty one, and
// the next save replaces it.
bool json_read(QIODevice &device, QSettings::SettingsMap &map)
{
    if (device.size() > static_cast<qint64>(PREF_STORE_MAX_BYTES))
        return true; // not even its first part is read
    const QByteArray bytes = device.read(PREF_STORE_MAX_BYTES + 1);
    const QJsonObject values = QJsonDocument::fromJson(bytes).object(); // empty unless it is one
    if (bytes.size() <= static_cast<qsizetype>(PREF_STORE_MAX_BYTES)) {
        for (auto it = values.begin(); it != values.end(); ++it)
            map.insert(it.key(), QVariant(it.value()));
    }
    return true;
}

// The store file as it is now: its keys, or none when it is missing,
// damaged or too large (as a start reads it), with the status of what was
// read. False (*err telling why) when it cannot be read, so a save does not
// go on without it and lose it.
bool read_current(const std::string &path, QJsonObject *out, struct stat *st, int *err)
{
    *out = QJsonObject();
    *st = {};
    *err = 0;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *err = errno;
        return errno == ENOENT;
    }
    if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode))
        *err = errno != 0 ? errno : EINVAL;
    QByteArray bytes;
    if (*err == 0 && static_cast<unsigned long long>(st->st_size) <= PREF_STORE_MAX_BYTES) {
        bytes.resize(static_cast<qsizetype>(PREF_STORE_MAX_BYTES + 1));
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                *err = errno;
            if (n <= 0)
                break;
            got += n;
        }
        bytes.resize(got);
        if (*err == 0 && got <= static_cast<qsizetype>(PREF_STORE_MAX_BYTES))
            *out = QJsonDocument::fromJson(bytes).object(); // empty unless it is one
    }
    close(fd);
    return *err == 0;
}

// One JSON value (or key) alone, without indentation.
QByteArray compact_json(const QJsonValue &v)
{
    QByteArray b = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return b.mid(1, b.size() - 2); // without the array's brackets
}

// The store's bytes: indented as a person reads them; when that would be
// larger than a start reads (deep values indent by the level), one key a
// line with each value compact, which is never larger than the JSON it was
// read from but for the writing of its numbers. While even that is too
// large, keys are left out: first those nobody changed here, then values
// only filled in, then this instance's own; the largest of each first.
QByteArray store_bytes(QJsonObject values, const pending_map_t *pending)
{
    QByteArray bytes = QJsonDocument(values).toJson(QJsonDocument::Indented);
    if (bytes.size() <= static_cast<qsizetype>(PREF_STORE_MAX_BYTES))
        return bytes;
    std::map<QString, QByteArray> lines;
    size_t total = 4;
    for (auto it = values.begin(); it != values.end(); ++it) {
        QByteArray line = "    " + compact_json(it.key()) + ": " + compact_json(it.value());
        total += static_cast<size_t>(line.size()) + 2;
        lines.emplace(it.key(), std::move(line));
    }
    const auto rank = [pending](const QString &key) {
        if (pending == nullptr)
            return 0;
        const auto p = pending->find(key.toStdString());
        return p == pending->end() ? 0 : p->second.if_absent ? 1 : 2;
    };
    while (total > PREF_STORE_MAX_BYTES && !lines.empty()) {
        auto drop = lines.begin();
        for (auto it = lines.begin(); it != lines.end(); ++it) {
            const int a = rank(it->first), b = rank(drop->first);
            if (a < b || (a == b && it->second.size() > drop->second.size()))
                drop = it;
        }
        const std::string key = drop->first.toStdString();
        tell_once("left out " + key, "qlview: the preference store would be larger than " +
                                         std::to_string(PREF_STORE_MAX_BYTES >> 20) + " MiB; the key " +
                                         ql_escaped_text(key) + " is left out of it\n");
        total -= static_cast<size_t>(drop->second.size()) + 2;
        lines.erase(drop);
    }
    bytes = "{\n";
    for (auto it = lines.begin(); it != lines.end(); ++it)
        bytes += it->second + (std::next(it) == lines.end() ? "\n" : ",\n");
    return bytes + "}\n";
}

bool json_write(QIODevice &device, const QSettings::SettingsMap &map)
{
    auto *file = qobject_cast<QFileDevice *>(&device);
    if (file == nullptr)
        return false;
    const QByteArray name = QFile::encodeName(file->fileName());
    // The new file takes the place of the old one with its mode and, when
    // the superuser writes it, its owner.
    struct stat st;
    if (stat(name.constData(), &st) == 0) {
        if (geteuid() == 0 && (st.st_uid != 0 || st.st_gid != 0))
            (void)!fchown(file->handle(), st.st_uid, st.st_gid);
        (void)!fchmod(file->handle(), st.st_mode & 07777);
    }
    // The file as it is now, under the lock, with only this instance's
    // changes made to it: QSettings would write back every key as it last
    // read it, a moment ago or long before.
    QJsonObject values;
    const pending_map_t *pending = nullptr;
    if (auto app = g_store_apps.find(name.toStdString()); app != g_store_apps.end()) {
        if (auto p = g_pending.find(app->second); p != g_pending.end())
            pending = &p->second;
    }
    if (pending != nullptr) {
        struct stat now;
        if (int err; !read_current(name.toStdString(), &values, &now, &err)) {
            g_write_error = std::strerror(err);
            return false;
        }
        for (const auto &[key, change] : *pending) {
            const QString k = QString::fromStdString(key);
            if (!change.value)
                values.remove(k);
            else if (!change.if_absent && change.merge != nullptr && values.contains(k))
                values.insert(k, to_json(change.merge(from_json(values.value(k), SIZE_MAX), *change.value)));
            else if (!change.if_absent)
                values.insert(k, to_json(*change.value));
            else if (const auto v = values.find(k); v == values.end())
                values.insert(k, to_json(*change.value));
            else if (const pref_value_t stored = from_json(*v, SIZE_MAX); fill_in_applies(change, &stored))
                values.insert(k, to_json(*change.value));
        }
    } else {
        for (auto it = map.begin(); it != map.end(); ++it)
            values.insert(it.key(), it.value().toJsonValue());
    }
    const QByteArray bytes = store_bytes(std::move(values), pending);
    // QSaveFile takes the bytes into a buffer and would put the file in
    // place even when their last part could not be written (a full disk):
    // they reach the disk here, and a failure keeps the old store.
    errno = 0;
    if (file->write(bytes) == bytes.size() && file->flush() && fsync(file->handle()) == 0)
        return true;
    g_write_error = std::strerror(errno != 0 ? errno : EIO);
    return false;
}

QSettings::Format json_format()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("json"), json_read, json_write, Qt::CaseSensitive);
    return format;
}

// The file QSettings may use for the store at the path, or empty (*err
// telling why, 0 when there is just no file to read). The path is followed
// through its links, so a save replaces the file they lead to and they stay
// links (a dangling one leads to where the file is made); its folder is named
// without links or dots, as QSettings takes "a/link/.." for "a". Anything but
// a regular file is never handed over: a FIFO would hang the start, a device
// would be replaced. For a save, the missing folders of a path that is no
// link are made (mode 0700).
std::string settings_file(const std::string &path, bool saving, int *err)
{
    *err = 0;
    if (path.empty())
        return {};
    const ql_file_target_t t = ql_file_resolve(path);
    if (t.kind == QL_FILE_OTHER) {
        tell_not_regular(path);
        *err = QL_FILE_NOT_REGULAR;
        return {};
    }
    const std::filesystem::path target(t.path);
    if (saving && t.kind == QL_FILE_MISSING && !t.via_link)
        *err = ql_file_make_folders(target.parent_path());
    else if (t.kind == QL_FILE_ERROR)
        *err = t.err;
    if (*err != 0 || (!saving && t.kind != QL_FILE_REGULAR))
        return {};
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::canonical(target.parent_path(), ec);
    if (ec) {
        *err = ec.value();
        return {};
    }
    const std::string file = (folder / target.filename()).string();
    ql_file_id_t id;
    if (ql_file_identity(file, &id) && static_cast<unsigned long long>(id.size) > PREF_STORE_MAX_BYTES)
        tell_once("too big " + path, "qlview: the preference store " + ql_escaped_text(path) + " is larger than " +
                                         std::to_string(PREF_STORE_MAX_BYTES >> 20) +
                                         " MiB and is ignored; the defaults are used and the next change "
                                         "replaces it\n");
    return file;
}

// The lock file QSettings takes beside the store: its existence is the
// lock, and its holder keeps an flock on it, so a lock left by an instance
// that died is told from one held by an instance that lives, even a stopped
// one. Its first lines are the holder's process number, name and host.
// Stale when nobody holds it: its flock is free, and the process it names
// (on this machine) is gone, or it is older than any save takes. A lock made
// by another program without an flock counts as held while the process it
// names lives, for a while; one still empty (being made), for a moment.
bool remove_if_stale(const std::string &path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT; // released meanwhile: try again at once
    bool stale = false;
    struct stat st, now;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0) {
        char buf[512] = "";
        const ssize_t n = read(fd, buf, sizeof buf - 1);
        const std::string info(buf, n > 0 ? static_cast<size_t>(n) : 0);
        timespec now_ts{};
        clock_gettime(CLOCK_REALTIME, &now_ts);
        const double age = static_cast<double>(now_ts.tv_sec - st.st_mtim.tv_sec) +
                           static_cast<double>(now_ts.tv_nsec - st.st_mtim.tv_nsec) / 1e9;
        if (info.empty()) {
            // QLockFile takes the flock at once after making the file, and
            // an instance killed before it filled the file leaves it empty.
            stale = age >= 0.5 || age < -2;
        } else {
            // "pid\napplication\nhost\n"
            const long pid = std::strtol(info.c_str(), nullptr, 10);
            const size_t app_end = info.find('\n', info.find('\n') + 1);
            const std::string host =
                app_end == std::string::npos ? std::string() : info.substr(app_end + 1, info.find('\n', app_end + 1) - app_end - 1);
            char here[256] = "";
            gethostname(here, sizeof here - 1);
            const bool alive = pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
            stale = (!host.empty() && host != here) || !alive || age > 30 || age < -30;
        }
        // Still the same lock file, not one taken since.
        if (stale && stat(path.c_str(), &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev)
            unlink(path.c_str());
    }
    close(fd);
    return stale;
}

// Saves that slept waiting for a lock (see pref_lock_waits).
unsigned g_lock_waits = 0;

// Waits at most a second for the lock to be free: gone, or stale and
// removed. 0 then; EWOULDBLOCK when another instance held it all the while;
// another error number when it cannot be examined. QSettings takes it at
// once after; only a save started in that instant could still make it wait.
int wait_for_lock(const std::string &path)
{
    static ql_file_id_t stuck; // the lock a save last gave up on
    const auto deadline = std::chrono::steady_clock::now() + PREF_LOCK_WAIT;
    bool waited = false;
    for (;;) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT)
                return errno;
            stuck = {};
            return 0;
        }
        if (remove_if_stale(path))
            continue;
        // The very lock a save already waited for in vain: its holder is
        // stuck, and each save need not wait for it again.
        ql_file_id_t id;
        const bool known = ql_file_identity(path, &id);
        if (known && id == stuck)
            return EWOULDBLOCK;
        if (std::chrono::steady_clock::now() >= deadline) {
            if (known)
                stuck = id;
            return EWOULDBLOCK;
        }
        if (!waited) {
            waited = true;
            ++g_lock_waits;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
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
    // The user's configuration folder, else the home folder the environment
    // names, else the one the password database gives; only absolute ones
    // count, so no store is ever made relative to the working folder or at
    // the root.
    std::string dir;
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    const char *home = std::getenv("HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        dir = xdg;
    } else if (home != nullptr && home[0] == '/') {
        dir = std::string(home) + "/.config";
    } else {
        std::vector<char> buf(16384);
        struct passwd pw, *found = nullptr;
        if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
            found->pw_dir != nullptr && found->pw_dir[0] == '/')
            dir = std::string(found->pw_dir) + "/.config";
    }
    if (dir.empty())
        return {};
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir + "/quillon/" + std::string(app) + ".json";
}

namespace {

// The store path, or empty (said once) when the user has no home folder.
std::string store_path_of(std::string_view app)
{
    std::string path = pref_app_store_path(app);
    if (path.empty())
        tell_once("no home", "qlview: no home folder is known (HOME and XDG_CONFIG_HOME are not set, and the "
                             "user has none); preferences are not kept\n");
    return path;
}

// The keys of the store file as it is on disk, read again whenever the file
// is another or has changed (its change time moves with any write). Read
// here, not through QSettings, whose copy is what it last wrote or read: a
// save writes the file as it is under the lock, and it never waits.
const QJsonObject &stored_values(const std::string &file)
{
    struct cache_t {
        std::string file;
        struct stat st{};
        QJsonObject values;
    };
    static cache_t cache;
    const auto same = [](const struct stat &a, const struct stat &b) {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
               a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
               a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
    };
    struct stat st;
    if (cache.file == file && stat(file.c_str(), &st) == 0 && same(st, cache.st))
        return cache.values;
    cache.file = file;
    int err;
    if (!read_current(file, &cache.values, &cache.st, &err))
        cache.file.clear();
    return cache.values;
}

// The value under the key in the store file, or nothing.
std::optional<pref_value_t> stored_value(std::string_view key, std::string_view app, size_t max_items)
{
    int err = 0;
    const std::string file = settings_file(store_path_of(app), false, &err);
    if (file.empty())
        return std::nullopt;
    const QJsonObject &values = stored_values(file);
    const auto v = values.find(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
    if (v == values.end())
        return std::nullopt;
    return from_json(*v, max_items);
}

pending_map_t &pending_of(std::string_view app)
{
    auto p = g_pending.find(app);
    if (p == g_pending.end())
        p = g_pending.emplace(std::string(app), pending_map_t{}).first;
    return p->second;
}

} // namespace

std::optional<pref_value_t> pref_copy_app_value(std::string_view key, std::string_view app, size_t max_items)
{
    const pending_value_t *fill_in = nullptr;
    if (auto p = g_pending.find(app); p != g_pending.end()) {
        if (auto k = p->second.find(std::string(key)); k != p->second.end()) {
            if (!k->second.if_absent)
                return k->second.value;
            fill_in = &k->second;
        }
    }
    const std::optional<pref_value_t> stored = stored_value(key, app, max_items);
    if (fill_in != nullptr && fill_in_applies(*fill_in, stored ? &*stored : nullptr))
        return fill_in->value;
    return stored;
}

void pref_set_app_value(std::string_view key, const pref_value_t *value, std::string_view app)
{
    pending_of(app)[std::string(key)] = {value != nullptr ? std::optional<pref_value_t>(*value) : std::nullopt, false};
}

void pref_set_app_value_merged(std::string_view key, const pref_value_t &value, std::string_view app,
                               pref_merge_fn merge)
{
    pending_of(app)[std::string(key)] = {value, false, nullptr, merge};
}

void pref_set_app_value_if_absent(std::string_view key, const pref_value_t &value, std::string_view app,
                                  pref_usable_fn usable)
{
    pending_map_t &pending = pending_of(app);
    const auto [it, added] = pending.try_emplace(std::string(key), pending_value_t{value, true, usable});
    if (!added && it->second.if_absent)
        it->second = {value, true, usable};
}

bool pref_app_synchronize(std::string_view app)
{
    const std::string path = store_path_of(app);
    if (path.empty())
        return false;
    auto fail = [&](const char *why) {
        std::fprintf(stderr, "qlview: the preferences were not saved to %s: %s\n",
                     ql_escaped_text(path).c_str(), why);
        return false;
    };
    int err = 0;
    const std::string file = settings_file(path, true, &err);
    if (file.empty())
        return err == QL_FILE_NOT_REGULAR ? false : fail(std::strerror(err));
    // QSettings would refuse a file or folder the user may not write too, but
    // without telling why, and keeping the changes for its next try.
    const std::string folder = file.substr(0, file.rfind('/'));
    if (access(file.c_str(), W_OK) != 0 && (errno != ENOENT || access(folder.c_str(), W_OK) != 0))
        return fail(std::strerror(errno));
    if (const int e = wait_for_lock(file + ".lock"))
        return fail(e == EWOULDBLOCK ? "the store is locked by another instance" : std::strerror(e));

    QSettings store(QString::fromStdString(file), json_format());
    store.setAtomicSyncRequired(true);
    // QSettings writes only when it has changes; what it writes is made by
    // the format from the file as it is then and our pending values.
    g_store_apps[file] = std::string(app);
    if (auto p = g_pending.find(app); p != g_pending.end()) {
        for (const auto &[key, change] : p->second) {
            const QString k = QString::fromStdString(key);
            if (change.value)
                store.setValue(k, QVariant(to_json(*change.value)));
            else
                store.remove(k);
        }
    }
    g_write_error.clear();
    store.sync();
    if (store.status() != QSettings::NoError) {
        return fail(g_write_error.empty() ? "the file could not be written" : g_write_error.c_str());
    }
    if (auto p = g_pending.find(app); p != g_pending.end())
        g_pending.erase(p);
    return true;
}

unsigned pref_lock_waits()
{
    return g_lock_waits;
}
