// The preference store: one JSON file per application, in which numbers
// stay numbers, strings strings and lists of records lists of records.
// The file is only ever read or replaced as a regular file (never through a
// link to a device, FIFO or folder), read within a bounded size, and written
// whole through a temporary file renamed over it, under a lock file that a
// save waits for only briefly. Keys the program does not know are kept.
#include "pref_store.h"

#include "safe_file.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>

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
#include <limits>
#include <map>
#include <set>
#include <thread>
#include <vector>
#include <ctime>

namespace {

// A store of the program's own is a few kilobytes; one far larger is not
// read, so a damaged or hostile one cannot take the memory.
constexpr size_t PREF_STORE_MAX_BYTES = 1u << 20;

// How long a save waits for another instance's lock before giving up.
constexpr auto PREF_LOCK_WAIT = std::chrono::milliseconds(1000);

// Values set but not yet synchronised, per application; an empty optional
// marks a removed key.
std::map<std::string, std::map<std::string, std::optional<pref_value_t>>, std::less<>> g_pending;

// The store file as last read or written, per path: read again only when
// the file changed.
struct store_file_t {
    bool present = false; // a regular file was read (else: none, or refused)
    ql_file_id_t id;
    QJsonObject values;
};
std::map<std::string, store_file_t, std::less<>> g_files;

// Messages said once per run.
std::set<std::string, std::less<>> g_told;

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

std::string pref_shown_text(std::string_view s)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '\\') {
            out += "\\\\";
            i++;
            continue;
        }
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
            i++;
            continue;
        }
        if (c == '\t' || c == '\n' || c == '\r') {
            out += c == '\t' ? "\\t" : c == '\n' ? "\\n" : "\\r";
            i++;
            continue;
        }
        const size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (n > 1 && i + n <= s.size() && valid_utf8(s.substr(i, n))) {
            uint32_t cp = c & (0xFF >> (n + 1));
            for (size_t k = 1; k < n; k++)
                cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
            const bool hidden = cp < 0xA0 || cp == 0x200B || (cp >= 0x200E && cp <= 0x200F) ||
                                (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) ||
                                cp == 0xFEFF;
            if (!hidden) {
                out.append(s.substr(i, n));
            } else {
                out += "\\u";
                for (int shift = 12; shift >= 0; shift -= 4)
                    out += hex[(cp >> shift) & 0xF];
            }
            i += n;
            continue;
        }
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 0xF];
        i++;
    }
    return out;
}

namespace {

void tell_once(const std::string &what, const std::string &text)
{
    if (!g_told.insert(what).second)
        return;
    std::fputs(text.c_str(), stderr);
}

void tell_not_regular(const std::string &path)
{
    tell_once("not regular " + path, "qlview: the preference store " + pref_shown_text(path) +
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

// The store's values as the file holds them now. False when the file must
// not be used at all (it leads to something that is not a regular file);
// missing, unreadable, damaged or oversized files give no values.
bool read_store(const std::string &path, store_file_t *out)
{
    *out = store_file_t{};
    std::string bytes;
    int err = 0;
    switch (ql_file_read(path, PREF_STORE_MAX_BYTES, &bytes, &err, &out->id)) {
    case QL_READ_OK:
        break;
    case QL_READ_NOT_REGULAR:
        tell_not_regular(path);
        return false;
    case QL_READ_TOO_BIG:
        tell_once("too big " + path, "qlview: the preference store " + pref_shown_text(path) + " is larger than " +
                                         std::to_string(PREF_STORE_MAX_BYTES >> 20) +
                                         " MiB and is ignored; the defaults are used and the next change "
                                         "replaces it\n");
        return true;
    case QL_READ_MISSING:
    case QL_READ_ERROR:
        return true;
    }
    out->present = true;
    QJsonParseError perr{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(bytes.data(),
                                                                             static_cast<qsizetype>(bytes.size())),
                                                      &perr);
    if (perr.error == QJsonParseError::NoError && doc.isObject())
        out->values = doc.object();
    return true;
}

// The cached values of the store, read again when the file changed; null
// when the store must not be used.
const store_file_t *current_store(const std::string &path)
{
    auto it = g_files.find(path);
    ql_file_id_t id;
    const bool regular = ql_file_identity(path, &id);
    if (it != g_files.end() && it->second.present == regular && (!regular || it->second.id == id))
        return &it->second;
    store_file_t f;
    const bool usable = read_store(path, &f);
    if (!usable) {
        g_files.erase(path);
        return nullptr;
    }
    return &(g_files[path] = std::move(f));
}

// The lock file beside the store: its existence is the lock, and its
// holder keeps an flock on it, so a lock left by an instance that died is
// told from one held by an instance that lives, even a stopped one. It
// appears whole (made under another name, locked and filled, then linked
// into place), so one whose flock is free is stale. Its first line is the
// holder's process number.
class store_lock_t {
public:
    explicit store_lock_t(std::string path) : path_(std::move(path)) {}
    ~store_lock_t() { release(); }
    store_lock_t(const store_lock_t &) = delete;
    store_lock_t &operator=(const store_lock_t &) = delete;

    // 0 when taken; EWOULDBLOCK when another instance held it all the
    // while; another error number when it cannot be made.
    int take()
    {
        const auto deadline = std::chrono::steady_clock::now() + PREF_LOCK_WAIT;
        for (;;) {
            if (const int e = try_take(); e != EEXIST) {
                if (e == 0)
                    s_stuck = {};
                return e;
            }
            if (remove_if_stale())
                continue;
            // The very lock a save already waited for in vain: its holder
            // is stuck, and each save need not wait for it again.
            ql_file_id_t id;
            const bool known = ql_file_identity(path_, &id);
            if (known && id == s_stuck)
                return EWOULDBLOCK;
            if (std::chrono::steady_clock::now() >= deadline) {
                if (known)
                    s_stuck = id;
                return EWOULDBLOCK;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    void release()
    {
        if (fd_ < 0)
            return;
        unlink(path_.c_str());
        close(fd_);
        fd_ = -1;
    }

private:
    int try_take()
    {
        std::string tmp = path_ + ".XXXXXX";
        const int fd = mkostemp(tmp.data(), O_CLOEXEC);
        if (fd < 0)
            return errno;
        char host[256] = "";
        gethostname(host, sizeof host - 1);
        const std::string info = std::to_string(getpid()) + "\nqlview\n" + host + "\n";
        int e = 0;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 || write(fd, info.data(), info.size()) != static_cast<ssize_t>(info.size()))
            e = errno ? errno : EIO;
        if (e == 0 && link(tmp.c_str(), path_.c_str()) != 0) {
            e = errno;
            if (e == EPERM || e == ENOTSUP) { // no hard links here: made in place
                close(fd);
                unlink(tmp.c_str());
                fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
                if (fd_ < 0)
                    return errno;
                (void)flock(fd_, LOCK_EX | LOCK_NB);
                (void)!write(fd_, info.data(), info.size());
                return 0;
            }
        }
        unlink(tmp.c_str());
        if (e != 0) {
            close(fd);
            return e;
        }
        fd_ = fd;
        return 0;
    }

    // A lock nobody holds: its flock is free, and the process it names (on
    // this machine) is gone, or it is older than any save takes. A lock
    // made by another program without an flock counts as held while the
    // process it names lives, for a while; one still empty, for a moment.
    bool remove_if_stale()
    {
        const int fd = open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return errno == ENOENT; // released meanwhile: try again at once
        bool stale = false;
        struct stat st, now;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0) {
            char buf[512] = "";
            const ssize_t n = read(fd, buf, sizeof buf - 1);
            const std::string info(buf, n > 0 ? static_cast<size_t>(n) : 0);
            const double age = std::difftime(std::time(nullptr), st.st_mtime);
            if (info.empty()) {
                stale = age >= 2 || age < -2;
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
            if (stale && stat(path_.c_str(), &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev)
                unlink(path_.c_str());
        }
        close(fd);
        return stale;
    }

    std::string path_;
    int fd_ = -1;
    static inline ql_file_id_t s_stuck{}; // the lock a save last gave up on
};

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

} // namespace

std::optional<pref_value_t> pref_copy_app_value(std::string_view key, std::string_view app, size_t max_items)
{
    if (auto p = g_pending.find(app); p != g_pending.end()) {
        if (auto k = p->second.find(std::string(key)); k != p->second.end())
            return k->second;
    }
    const std::string path = store_path_of(app);
    if (path.empty())
        return std::nullopt;
    const store_file_t *f = current_store(path);
    if (f == nullptr)
        return std::nullopt;
    const auto it = f->values.constFind(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
    if (it == f->values.constEnd())
        return std::nullopt;
    return from_json(it.value(), max_items);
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
    const std::string path = store_path_of(app);
    if (path.empty())
        return false;
    const ql_file_target_t target = ql_file_resolve(path);
    if (target.kind == QL_FILE_OTHER) {
        tell_not_regular(path);
        return false;
    }
    const std::string folder = path.substr(0, path.rfind('/'));
    auto fail = [&](int err) {
        std::fprintf(stderr, "qlview: the preferences were not saved to %s: %s\n", pref_shown_text(path).c_str(),
                     err == EWOULDBLOCK ? "the store is locked by another instance"
                                        : ql_file_error_text(err).c_str());
        return false;
    };
    if (const int e = ql_file_make_folders(folder))
        return fail(e);

    store_lock_t lock(path + ".lock");
    if (const int e = lock.take())
        return fail(e);
    // Another instance may have saved since: its keys are kept, ours replace
    // their own.
    store_file_t now;
    if (!read_store(path, &now))
        return false;
    if (auto p = g_pending.find(app); p != g_pending.end()) {
        for (const auto &[key, value] : p->second) {
            const QString k = QString::fromStdString(key);
            if (value)
                now.values.insert(k, to_json(*value));
            else
                now.values.remove(k);
        }
    }
    const QByteArray bytes = QJsonDocument(now.values).toJson(QJsonDocument::Indented);
    if (const int e = ql_file_replace(path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                                      true))
        return fail(e);
    lock.release();
    if (auto p = g_pending.find(app); p != g_pending.end())
        g_pending.erase(p);
    now.present = ql_file_identity(path, &now.id);
    g_files[path] = std::move(now);
    return true;
}
