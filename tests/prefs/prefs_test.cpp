// The preference record: defaults, setters' ranges, the dump, the recent
// list's rules, and loading from good, odd and damaged stores.
#include "pref_store.h"
#include "ql_prefs.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Feeds pref_app_store_path to find the file that the ql_prefs_ functions load and save. The tests
// read and write that file directly, so this name has to lead to the same path the preference
// record uses, or the existence and content checks would look in the wrong place.
const char *const APP = "org.quillon.qlview";

// The order carries meaning: the first twelve entries, up to highlight_intraline, are those
// checked as numbers in EverySaveWritesAllKeysWithTheirKinds, and recent_files at index 12 is an
// array. A key inserted before it has to be numeric, and the loop bound there has to move with it.
const char *const ALL_KEYS[] = {
    "tab_width",   "show_linenos",  "font_size",    "ignore_case",      "ignore_space_changes",
    "ignore_all_space", "ignore_blank_lines", "color_add", "color_del", "color_change",
    "color_background", "highlight_intraline", "recent_files", "last_left", "last_right",
    "scroll_together", "align_similar_lines", "show_identical", "reload_on_change", "ignore_line_endings",
    "encoding", "split_big_pairs",
};
// Comes to 22. It is compared with the size of the whole stored object, so a key missing from a
// save and an extra key such as last_left_bytes both make those comparisons fail.
constexpr int N_KEYS = int(sizeof ALL_KEYS / sizeof ALL_KEYS[0]);

// Each test gets its own configuration folder, so tests never touch the
// user's store and may run in parallel.
class Prefs : public ::testing::Test {
protected:
    // Prepares an empty folder but loads nothing. The ql_prefs_ functions take no handle and work
    // on one record for the process, so each test starts by calling ql_prefs_init or load;
    // otherwise it would see what the test before it left in memory.
    void SetUp() override { fresh_store(); }
    void TearDown() override { fs::remove_all(dir_); }

    // Also called in the middle of a test, once per table row, to drop the previous row's store.
    // It changes the disk and the environment; the record in memory keeps its values until the
    // next ql_prefs_init.
    void fresh_store()
    {
        if (!dir_.empty())
            fs::remove_all(dir_);
        // mkdtemp demands a writable string ending in six X characters and replaces them in place,
        // so the template is a std::string of its own and afterwards holds the real folder name.
        std::string tmpl = (fs::temp_directory_path() / "ql_prefs_test.XXXXXX").string();
        // A fatal assertion returns from the function it stands in, which is why this helper
        // returns void.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        // The final 1 overwrites an existing value, which matters from the second fresh_store in a
        // process on. Forked children inherit the variable, and that is how they come to share the
        // parent's store.
        setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    }

    // Worked out anew on each call, because fresh_store changes XDG_CONFIG_HOME during a test and
    // a remembered path would point into a deleted folder.
    std::string store_path() const { return pref_app_store_path(APP); }

    void write_store(const std::string &bytes)
    {
        // Loading does not create this folder, so a test that plants a store before any save has
        // to make it first.
        fs::create_directories(fs::path(store_path()).parent_path());
        // The stream is a temporary that is closed at the end of this statement, so the bytes are
        // in the file before a following ql_prefs_init reads it. Binary mode keeps NUL and other
        // odd bytes as given.
        std::ofstream(store_path(), std::ios::binary) << bytes;
    }

    // Shows what is on disk, independent of the record in memory. The checks are EXPECT rather
    // than ASSERT because the function returns a value; if the file is absent or unparsable, the
    // test is marked failed and the caller gets an empty object.
    QJsonObject read_store() const
    {
        QFile f(QString::fromStdString(store_path()));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << store_path();
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
        EXPECT_EQ(err.error, QJsonParseError::NoError);
        return doc.object();
    }

    // Loads a store holding this JSON, as a fresh start would.
    void load(const std::string &json)
    {
        write_store(json);
        // Stands in for a program start: the record is filled again from the store, and settings
        // the store lacks go back to their defaults even if an earlier case had changed them.
        ql_prefs_init();
    }

    // Empty until the first fresh_store, which takes that as the sign that there is no earlier
    // folder to remove.
    std::string dir_;
};

// Builds a store holding just a recent list of n records named /f0, /f1 and so on, with atime(i)
// as the time of record i. Two records with times 1000 and 1001 give {"recent_files": [{"name":
// "/f0", "atime": 1000},{"name": "/f1", "atime": 1001}]}. Times are printed unsigned, so
// 0x80000000 appears as 2147483648.
std::string recent_json(int n, const std::function<uint32_t(int)> &atime)
{
    std::string s = "{\"recent_files\": [";
    for (int i = 0; i < n; i++) {
        s += (i ? "," : "");
        s += "{\"name\": \"/f" + std::to_string(i) + "\", \"atime\": " + std::to_string(atime(i)) + "}";
    }
    return s + "]}";
}

// Returns 32 entries whatever the list holds, with "" for unused positions, so two snapshots can
// be compared whole. The bound must not grow past 32: index 32 yields a null pointer, from which a
// std::string cannot be built.
std::vector<std::string> recent_names()
{
    std::vector<std::string> v;
    for (int i = 0; i < 32; i++)
        v.emplace_back(ql_prefs_file_get_recent_at_index(i));
    return v;
}

TEST_F(Prefs, FreshStoreGivesDefaultsAndWritesNothing)
{
    ql_prefs_init();
    // Capturing begins after the load, so the comparison covers the dump's output alone.
    testing::internal::CaptureStderr();
    ql_prefs_debug_dump();
    // Colours are dumped as eight hex digits, so the default 0xB3FFB2 reads 00b3ffb2. The text is
    // compared exactly, which makes spacing, field order and the closing line part of what is
    // checked.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "PREFS DUMP\n"
              "  .tab_width            = 4\n"
              "  .show_linenos         = 0\n"
              "  .font_size            = 10\n"
              "  .color_add            = 00b3ffb2\n"
              "  .color_del            = 00ffd8d5\n"
              "  .color_change         = 0092ceee\n"
              "  .color_background     = 00bdc9d0\n"
              "  .ignore_case          = 0\n"
              "  .ignore_space_changes = 0\n"
              "  .ignore_all_space     = 0\n"
              "  .ignore_blank_lines   = 0\n"
              "DONE\n");
    EXPECT_EQ(ql_prefs_file_get_num_recent(), 0);
    EXPECT_STREQ(ql_prefs_get_last_left_file(), "");
    EXPECT_STREQ(ql_prefs_get_last_right_file(), "");
    EXPECT_FALSE(fs::exists(store_path()));
    // The parent is checked too, since a load that merely created the folder would still pass the
    // check on the file.
    EXPECT_FALSE(fs::exists(fs::path(store_path()).parent_path()));
}

TEST_F(Prefs, HighlightingWithinLinesIsOnUnlessTheStoreSaysOff)
{
    // The default is 1, so a missing key and a value of the wrong kind both read as 1, and a
    // stored number 0 is what turns the setting off.
    struct Case {
        const char *json;
        int32_t want;
    } cases[] = {
        {"{}", 1},                                   // a store written before the setting
        {"{\"font_size\": 12}", 1},
        {"{\"highlight_intraline\": 0}", 0},
        {"{\"highlight_intraline\": 1}", 1},
        {"{\"highlight_intraline\": \"no\"}", 1},  // not a number: the default
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        fresh_store();
        load(c.json);
        EXPECT_EQ(ql_prefs_get_highlight_intraline(), c.want);
    }
}

TEST_F(Prefs, AligningSimilarLinesIsOffUnlessTheStoreSaysOn)
{
    // The default here is 0. The "yes" row comes after a row that loaded 1, so it also shows that
    // a load goes back to the default instead of keeping the value already in memory.
    struct Case {
        const char *json;
        int32_t want;
    } cases[] = {
        {"{}", 0}, // a store written before the setting: the rows as ever
        {"{\"highlight_intraline\": 0}", 0},
        {"{\"align_similar_lines\": 1}", 1},
        {"{\"align_similar_lines\": \"yes\"}", 0}, // not a number: the default
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        fresh_store();
        load(c.json);
        EXPECT_EQ(ql_prefs_get_align_similar_lines(), c.want);
    }
}

TEST_F(Prefs, LineEndingsAndTheFixedEncodingLoadAndSave)
{
    // An encoding is accepted on load under the same limits as in the setter: a name with spaces
    // or a semicolon, a number, or the 42-byte name in the last row each leave it empty, meaning
    // no fixed encoding is stored.
    struct Case {
        const char *json;
        int32_t line_endings;
        const char *encoding;
    } cases[] = {
        {"{}", 0, ""}, // a store written before the settings
        {"{\"ignore_line_endings\": 1, \"encoding\": \"ISO-8859-15\"}", 1, "ISO-8859-15"},
        {"{\"ignore_line_endings\": \"yes\", \"encoding\": 7}", 0, ""},
        {"{\"encoding\": \"bad name; rm\"}", 0, ""},            // outside what the setter takes
        {"{\"encoding\": \"AN-ENCODING-NAME-LONGER-THAN-FORTY-BYTES-X\"}", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        fresh_store();
        load(c.json);
        EXPECT_EQ(ql_prefs_get_ignore_line_endings(), c.line_endings);
        EXPECT_STREQ(ql_prefs_get_encoding(), c.encoding);
    }
    // The last row left the encoding empty, so a refused name shows as the value staying empty.
    ql_prefs_set_encoding("bad name");
    EXPECT_STREQ(ql_prefs_get_encoding(), "");
    ql_prefs_set_encoding("SHIFT_JIS");
    ql_prefs_set_ignore_line_endings(1);
    // Loading again proves the two values came from the store and not merely from the setters'
    // effect in memory.
    ql_prefs_init();
    EXPECT_STREQ(ql_prefs_get_encoding(), "SHIFT_JIS");
    EXPECT_EQ(ql_prefs_get_ignore_line_endings(), 1);
}

TEST_F(Prefs, SplittingBigPairsLoadsOnUnlessStoredOff)
{
    // The "no" row follows one that loaded 0 and still expects 1, so a value of the wrong kind
    // gives the default and not the previous value.
    const struct {
        const char *json;
        int32_t want;
    } cases[] = {
        {"{}", 1}, // a store written before the setting
        {"{\"split_big_pairs\": 0}", 0},
        {"{\"split_big_pairs\": \"no\"}", 1},
        {"{\"split_big_pairs\": 1, \"a_newer_key\": 3}", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        fresh_store();
        load(c.json);
        EXPECT_EQ(ql_prefs_get_split_big_pairs(), c.want);
    }
    // No fresh_store comes between the loop and this save, on purpose of the check below: the file
    // still holds a_newer_key from the last row, and the save has to carry that unknown key along.
    // Reordering the rows would break this.
    ql_prefs_set_split_big_pairs(0);
    EXPECT_EQ(read_store().value("a_newer_key").toInteger(), 3) << "a key a newer version wrote stays";
    ql_prefs_init();
    EXPECT_EQ(ql_prefs_get_split_big_pairs(), 0);
}

TEST_F(Prefs, SettersKeepTheirRangesAndOnlyAcceptedValuesAreWritten)
{
    // One row is one call on a fresh record. The field what serves both as the trace label and as
    // the JSON key looked up after the save, so it must be spelled as in the store, not as in the
    // function name: ignore_space_changes goes with ql_prefs_set_ignore_whitespace_changes.
    struct Case {
        const char *what;
        void (*set)(int32_t);
        int32_t (*get)();
        int32_t value;
        bool accepted;
    };
    // Tab widths run from 1 to 16 and font sizes from 4 to 36, both ends included, and values just
    // outside are refused. On/off settings are kept as given, so 2 and -7 come back unchanged.
    // Colours use all 32 bits: 0xFF123456 is held and stored as the signed number -15584170.
    const Case cases[] = {
        {"tab_width", ql_prefs_set_tab_width, ql_prefs_get_tab_width, 0, false},
        {"tab_width", ql_prefs_set_tab_width, ql_prefs_get_tab_width, -1, false},
        {"tab_width", ql_prefs_set_tab_width, ql_prefs_get_tab_width, 17, false},
        {"tab_width", ql_prefs_set_tab_width, ql_prefs_get_tab_width, 1, true},
        {"tab_width", ql_prefs_set_tab_width, ql_prefs_get_tab_width, 16, true},
        {"font_size", ql_prefs_set_font_size, ql_prefs_get_font_size, 3, false},
        {"font_size", ql_prefs_set_font_size, ql_prefs_get_font_size, 37, false},
        {"font_size", ql_prefs_set_font_size, ql_prefs_get_font_size, 4, true},
        {"font_size", ql_prefs_set_font_size, ql_prefs_get_font_size, 36, true},
        {"show_linenos", ql_prefs_set_show_linenos, ql_prefs_get_show_linenos, 2, true},
        {"color_add", ql_prefs_set_color_add, ql_prefs_get_color_add, int32_t(0xFF123456), true},
        {"color_del", ql_prefs_set_color_del, ql_prefs_get_color_del, 0x010203, true},
        {"color_change", ql_prefs_set_color_change, ql_prefs_get_color_change, 0, true},
        {"color_background", ql_prefs_set_color_background, ql_prefs_get_color_background, 0x7F000000, true},
        {"ignore_case", ql_prefs_set_ignore_case, ql_prefs_get_ignore_case, 1, true},
        {"ignore_space_changes", ql_prefs_set_ignore_whitespace_changes,
         ql_prefs_get_ignore_whitespace_changes, 1, true},
        {"ignore_all_space", ql_prefs_set_ignore_all_whitespace, ql_prefs_get_ignore_all_whitespace, -7, true},
        {"ignore_blank_lines", ql_prefs_set_ignore_blank_lines, ql_prefs_get_ignore_blank_lines, 1, true},
        {"highlight_intraline", ql_prefs_set_highlight_intraline, ql_prefs_get_highlight_intraline, 0, true},
        {"align_similar_lines", ql_prefs_set_align_similar_lines, ql_prefs_get_align_similar_lines, 1, true},
        {"show_identical", ql_prefs_set_show_identical, ql_prefs_get_show_identical, 0, true},
        {"reload_on_change", ql_prefs_set_reload_on_change, ql_prefs_get_reload_on_change, 0, true},
        {"split_big_pairs", ql_prefs_set_split_big_pairs, ql_prefs_get_split_big_pairs, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.what) + " = " + std::to_string(c.value));
        fresh_store();
        ql_prefs_init();
        // A refused value must leave the setting as it was, so the old value is noted before the
        // call.
        const int32_t before = c.get();
        c.set(c.value);
        EXPECT_EQ(c.get(), c.accepted ? c.value : before);
        // Neither fresh_store nor ql_prefs_init creates the file, so its existence tells whether
        // the setter saved: an accepted value is written at once, a refused one causes no write.
        // The assertion is fatal to keep read_store from opening a file that is not there.
        ASSERT_EQ(fs::exists(store_path()), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(read_store().value(c.what).toInteger(), c.value);
        }
    }
}

TEST_F(Prefs, EverySaveWritesAllKeysWithTheirKinds)
{
    ql_prefs_init();
    // Setting a last file changes the record, and the path reaches the store with a later save.
    // The colour setter on the next line provides that save, so the order of the two calls
    // matters.
    ql_prefs_set_last_left_file("/l");
    ql_prefs_set_color_background(0x123456);

    // Read as raw text because parsing would discard the indentation that is checked here.
    std::ifstream in(store_path());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\n    \"tab_width\": 4"), std::string::npos) << "indented for people:\n" << text;

    const QJsonObject o = read_store();
    // The size together with the contains checks below means the store holds exactly the listed
    // keys, with none missing and none added.
    EXPECT_EQ(o.size(), N_KEYS);
    for (const char *key : ALL_KEYS)
        EXPECT_TRUE(o.contains(key)) << key;
    for (int i = 0; i < 12; i++)
        EXPECT_TRUE(o.value(ALL_KEYS[i]).isDouble()) << ALL_KEYS[i];
    EXPECT_EQ(o.value("color_background").toInteger(), 0x123456);
    EXPECT_EQ(o.value("font_size").toInteger(), 10);
    EXPECT_TRUE(o.value("recent_files").isArray());
    EXPECT_TRUE(o.value("recent_files").toArray().isEmpty());
    EXPECT_EQ(o.value("last_left").toString(), "/l");
    EXPECT_EQ(o.value("last_right").toString(), "");
}

TEST_F(Prefs, EverythingSurvivesARestartWhole)
{
    // 1501 bytes in all; it has to come back untruncated both as a last file and as a recent
    // entry.
    const std::string long_path = "/" + std::string(1500, 'p');
    // The bytes c3 a9 are one accented letter in UTF-8, so this path can be stored as an ordinary
    // JSON string and must return byte for byte.
    const std::string utf8_path = "/tmp/caf\xc3\xa9.txt";
    ql_prefs_init();
    EXPECT_EQ(ql_prefs_get_show_identical(), 1); // the folder window lists everything at first
    ql_prefs_set_show_identical(0);
    ql_prefs_set_tab_width(8);
    ql_prefs_set_show_linenos(1);
    ql_prefs_set_font_size(14);
    // As a signed 32-bit number this is -1, the value expected after the reload below.
    ql_prefs_set_color_add(int32_t(0xFFFFFFFF));
    ql_prefs_set_ignore_blank_lines(1);
    ql_prefs_set_scroll_together(1);
    ql_prefs_set_align_similar_lines(1);
    ql_prefs_set_reload_on_change(0);
    EXPECT_EQ(ql_prefs_get_split_big_pairs(), 1) << "on by default";
    ql_prefs_set_split_big_pairs(0);
    // Both last files are set before the recent entries are added, because the saves made by
    // adding them are what write the last files out.
    ql_prefs_set_last_left_file(long_path.c_str());
    ql_prefs_set_last_right_file(utf8_path.c_str());
    ql_prefs_file_add_recent(long_path.c_str());
    ql_prefs_file_add_recent(utf8_path.c_str());

    ql_prefs_init();
    EXPECT_EQ(ql_prefs_get_tab_width(), 8);
    EXPECT_EQ(ql_prefs_get_show_linenos(), 1);
    EXPECT_EQ(ql_prefs_get_font_size(), 14);
    EXPECT_EQ(ql_prefs_get_color_add(), -1);
    EXPECT_EQ(ql_prefs_get_ignore_blank_lines(), 1);
    EXPECT_EQ(ql_prefs_get_scroll_together(), 1);
    EXPECT_EQ(ql_prefs_get_align_similar_lines(), 1);
    EXPECT_EQ(ql_prefs_get_show_identical(), 0);
    EXPECT_EQ(ql_prefs_get_reload_on_change(), 0);
    EXPECT_EQ(ql_prefs_get_split_big_pairs(), 0);
    // Comparing with a std::string compares the characters. With a plain C string on both sides
    // EXPECT_EQ would compare addresses, which is why other checks use EXPECT_STREQ.
    EXPECT_EQ(ql_prefs_get_last_left_file(), long_path);
    EXPECT_EQ(ql_prefs_get_last_right_file(), utf8_path);
    ASSERT_EQ(ql_prefs_file_get_num_recent(), 2);
    EXPECT_EQ(ql_prefs_file_get_recent_at_index(0), long_path);
    EXPECT_EQ(ql_prefs_file_get_recent_at_index(1), utf8_path);
}

TEST_F(Prefs, StoredScalarsOfOddKindsOrRangesKeepTheDefault)
{
    struct Case {
        const char *json;
        int32_t tab_width, font_size, color_add;
        const char *last_left;
    };
    // A number counts if it is whole and fits a signed 32-bit value: 12.0 loads as 12, while 12.5,
    // "12", true and null do not load, nor does 4294967296, which is 2 to the 32nd. A colour of -1
    // fits and is taken. Tab width and font size must also lie in the setters' ranges, so 0 and 17
    // or 3 and 37 give 4 and 10. One bad value does not spoil its neighbours.
    const Case cases[] = {
        {R"({"font_size": 12})", 4, 12, 0xB3FFB2, ""},
        {R"({"font_size": 12.0, "tab_width": 16})", 16, 12, 0xB3FFB2, ""},
        {R"({"font_size": "12"})", 4, 10, 0xB3FFB2, ""},
        {R"({"font_size": 12.5})", 4, 10, 0xB3FFB2, ""},
        {R"({"font_size": true, "tab_width": null})", 4, 10, 0xB3FFB2, ""},
        {R"({"color_add": 4294967296})", 4, 10, 0xB3FFB2, ""},
        {R"({"color_add": -1})", 4, 10, -1, ""},
        {R"({"color_add": [1]})", 4, 10, 0xB3FFB2, ""},
        {R"({"tab_width": 0, "font_size": 3})", 4, 10, 0xB3FFB2, ""},
        {R"({"tab_width": 17, "font_size": 37})", 4, 10, 0xB3FFB2, ""},
        {R"({"tab_width": 1, "font_size": 4})", 1, 4, 0xB3FFB2, ""},
        {R"({"tab_width": 16, "font_size": 36})", 16, 36, 0xB3FFB2, ""},
        {R"({"last_left": 5})", 4, 10, 0xB3FFB2, ""},
        {R"({"last_left": "/x/y", "other": {"a": 1}})", 4, 10, 0xB3FFB2, "/x/y"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        fresh_store();
        load(c.json);
        EXPECT_EQ(ql_prefs_get_tab_width(), c.tab_width);
        EXPECT_EQ(ql_prefs_get_font_size(), c.font_size);
        EXPECT_EQ(ql_prefs_get_color_add(), c.color_add);
        EXPECT_STREQ(ql_prefs_get_last_left_file(), c.last_left);
        // No row stores show_linenos, so it has to stay at its default whatever else was loaded.
        EXPECT_EQ(ql_prefs_get_show_linenos(), 0);
    }
}

TEST_F(Prefs, DamagedStoreGivesDefaultsSilentlyAndIsReplacedWhole)
{
    // The cut-off third entry and the array in the fourth contain readable settings, yet nothing
    // is salvaged from them: the top level has to be one complete object. The last entry gives its
    // length explicitly, since building the string from the literal alone would stop at the NUL
    // byte.
    const std::string damaged[] = {
        "",
        "not json at all",
        R"({"font_size": 12, "tab_width": 8)",
        R"([{"font_size": 12}])",
        R"("font_size")",
        std::string("\xff\xfe\x00\x01{\"font_size\": 12}", 20),
    };
    for (const std::string &bytes : damaged) {
        SCOPED_TRACE(bytes);
        fresh_store();
        testing::internal::CaptureStderr();
        load(bytes);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(ql_prefs_get_font_size(), 10);
        EXPECT_EQ(ql_prefs_get_tab_width(), 4);
        EXPECT_EQ(ql_prefs_file_get_num_recent(), 0);

        // The first save after a failed load writes a full set of keys over the damaged file, the
        // new value among them and the rest at their defaults.
        ql_prefs_set_font_size(20);
        const QJsonObject o = read_store();
        EXPECT_EQ(o.size(), N_KEYS);
        EXPECT_EQ(o.value("font_size").toInteger(), 20);
    }
}

TEST_F(Prefs, StoredRecentListsOfEveryShape)
{
    // Plain strings load with the load time and are written back as records
    // by the next save of the list (a save of another setting leaves the
    // list as it is stored).
    const uint32_t before = static_cast<uint32_t>(std::time(nullptr));
    load(R"({"recent_files": ["/a", "/b"]})");
    const uint32_t after = static_cast<uint32_t>(std::time(nullptr));
    EXPECT_EQ(recent_names()[0], "/a");
    EXPECT_EQ(ql_prefs_file_get_num_recent(), 2);
    ql_prefs_set_show_linenos(1);
    // toString on an object gives an empty string, so getting "/b" shows that the element is still
    // a plain string on disk.
    EXPECT_EQ(read_store().value("recent_files").toArray()[1].toString(), "/b");
    // Adding an empty path puts nothing in the list but does save it, so the test can force the
    // list to be rewritten without changing its contents.
    ql_prefs_file_add_recent("");
    QJsonArray stored = read_store().value("recent_files").toArray();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[1].toObject().value("name").toString(), "/b");
    const auto t = static_cast<uint32_t>(stored[1].toObject().value("atime").toInteger());
    EXPECT_GE(t, before);
    EXPECT_LE(t, after);

    // Forty records: the first 32 load and only those are stored again.
    fresh_store();
    // Record i has time 1000 + i, so the last one kept, at position 31, has time 1031. Its
    // reappearance after the save shows that stored times are preserved and not replaced by the
    // load time.
    load(recent_json(40, [](int i) { return uint32_t(1000 + i); }));
    EXPECT_EQ(ql_prefs_file_get_num_recent(), 32);
    EXPECT_EQ(recent_names()[31], "/f31");
    ql_prefs_file_add_recent("");
    stored = read_store().value("recent_files").toArray();
    ASSERT_EQ(stored.size(), 32);
    EXPECT_EQ(stored[31].toObject().value("name").toString(), "/f31");
    EXPECT_EQ(stored[31].toObject().value("atime").toInteger(), 1031);

    // Elements that hold no usable path are skipped and the rest kept in
    // their order: other kinds, no name, an empty one, one with a NUL (it
    // would read as another file), one listed before.
    fresh_store();
    // Three of the twelve elements survive: /a, /e and /f. The second "/a" is dropped as a
    // duplicate and the first keeps its time 5. An unusable time does not cost an entry its place,
    // so /f stays although its atime is a string.
    load(R"({"recent_files": [{"name": "/a", "atime": 5}, 7, {"atime": 9}, {"name": 3}, {"name": ""}, "",
                              {"name": "/etc/passwd\u0000x"}, "/b\u0000", {"name": "/e"}, "/a",
                              {"name": "/f", "atime": "x"}, ["/g"]]})");
    EXPECT_EQ(ql_prefs_file_get_num_recent(), 3);
    EXPECT_EQ(recent_names()[1], "/e");
    EXPECT_EQ(recent_names()[2], "/f");
    EXPECT_EQ(recent_names()[3], "");
    ql_prefs_file_add_recent("/new");
    EXPECT_EQ(recent_names()[3], "/new");
    stored = read_store().value("recent_files").toArray();
    ASSERT_EQ(stored.size(), 4);
    EXPECT_EQ(stored[0].toObject().value("atime").toInteger(), 5);
    EXPECT_EQ(stored[1].toObject().value("name").toString(), "/e");
    // The time noted at the start of the test is still a valid lower bound, because this load
    // happened later.
    EXPECT_GE(stored[1].toObject().value("atime").toInteger(), before); // no time: the load time

    // Bad elements do not count against the 32 the list holds.
    fresh_store();
    // Each round adds an empty string and a good path, each followed by a comma, and the final 7
    // closes the list properly. The list has to read past 32 bad elements to collect /f0 to /f31.
    std::string padded = "{\"recent_files\": [";
    for (int i = 0; i < 40; i++)
        padded += "\"\", \"/f" + std::to_string(i) + "\",";
    load(padded + "7]}");
    EXPECT_EQ(ql_prefs_file_get_num_recent(), 32);
    EXPECT_EQ(recent_names()[31], "/f31");

    // Not an array at all: an empty list.
    fresh_store();
    load(R"({"recent_files": "/a"})");
    EXPECT_EQ(ql_prefs_file_get_num_recent(), 0);
}

TEST_F(Prefs, AddingRecentFiles)
{
    ql_prefs_init();
    ql_prefs_file_add_recent("/a");
    ql_prefs_file_add_recent("/b");
    // Adding a name again refreshes its use but neither duplicates nor moves it, so /a stays at 0
    // and /b at 1.
    ql_prefs_file_add_recent("/a");
    ql_prefs_file_add_recent("/b");
    EXPECT_EQ(ql_prefs_file_get_num_recent(), 2);
    EXPECT_STREQ(ql_prefs_file_get_recent_at_index(0), "/a");
    EXPECT_STREQ(ql_prefs_file_get_recent_at_index(1), "/b");
    // A position inside the 32 slots that holds nothing gives an empty string; a position outside
    // them gives null. Callers have to tell the two apart.
    EXPECT_STREQ(ql_prefs_file_get_recent_at_index(5), "");
    EXPECT_EQ(ql_prefs_file_get_recent_at_index(32), nullptr);
    EXPECT_EQ(ql_prefs_file_get_recent_at_index(-1), nullptr);
    // Names are compared byte for byte, not as files.
    ql_prefs_file_add_recent("/a/");
    EXPECT_EQ(ql_prefs_file_get_num_recent(), 3);
}

TEST_F(Prefs, TheOrderOfUseNeverHangsOnTheClocksSecond)
{
    // Stored entries of one second keep the list's own order: neither is
    // used after the other.
    load(R"({"recent_files": [{"name": "/x", "atime": 7}, {"name": "/y", "atime": 7},
                              {"name": "/z", "atime": 9}]})");
    EXPECT_FALSE(ql_prefs_file_recent_used_after(0, 1));
    EXPECT_FALSE(ql_prefs_file_recent_used_after(1, 0));
    // Position 2 was stored with time 9 against 7, so across different seconds the stored times
    // decide.
    EXPECT_TRUE(ql_prefs_file_recent_used_after(2, 0));
    // Used in this run: the later use is after, within one second or across
    // two alike.
    ql_prefs_file_add_recent("/y");
    // Both additions may fall within the same second, so the time alone cannot show that /x at
    // position 0 came after /y at position 1. The record has to keep the order of use within the
    // run as well.
    ql_prefs_file_add_recent("/x");
    EXPECT_TRUE(ql_prefs_file_recent_used_after(0, 1));
    EXPECT_FALSE(ql_prefs_file_recent_used_after(1, 0));
    EXPECT_TRUE(ql_prefs_file_recent_used_after(1, 2));
    ql_prefs_file_add_recent("/y");
    EXPECT_TRUE(ql_prefs_file_recent_used_after(1, 0));
    EXPECT_FALSE(ql_prefs_file_recent_used_after(0, 1));
    // A position outside 0 to 31 on either side gives false rather than an error.
    EXPECT_FALSE(ql_prefs_file_recent_used_after(-1, 0));
    EXPECT_FALSE(ql_prefs_file_recent_used_after(0, 32));
}

TEST_F(Prefs, AFullListReplacesTheOldestInPlaceLowestPositionOnTies)
{
    // Oldest time 100 at positions 5 and 9 (and a time that is only old when
    // compared as a signed number at position 2).
    load(recent_json(32, [](int i) -> uint32_t {
        return i == 5 || i == 9 ? 100u : i == 2 ? 0x80000000u : 1000u + i;
    }));
    std::vector<std::string> expect = recent_names();
    ql_prefs_file_add_recent("/new1");
    expect[5] = "/new1";
    EXPECT_EQ(recent_names(), expect);
    ql_prefs_file_add_recent("/new2");
    expect[9] = "/new2";
    EXPECT_EQ(recent_names(), expect);
    ql_prefs_file_add_recent("/new3");
    expect[0] = "/new3";
    EXPECT_EQ(recent_names(), expect);
    EXPECT_EQ(ql_prefs_file_get_num_recent(), 32);
}

TEST_F(Prefs, AnEmptyPathChangesNothingButStillSaves)
{
    ql_prefs_init();
    // No file exists before this call, so finding all keys afterwards proves that the save took
    // place.
    ql_prefs_file_add_recent("");
    EXPECT_EQ(ql_prefs_file_get_num_recent(), 0);
    EXPECT_EQ(read_store().size(), N_KEYS);
}

TEST_F(Prefs, DefaultsLeaveRecentAndLastFiles)
{
    ql_prefs_init();
    ql_prefs_file_add_recent("/a");
    ql_prefs_set_last_left_file("/l");
    ql_prefs_set_last_right_file("/r");
    ql_prefs_set_tab_width(9);
    // Resets the settings, as the tab width going from 9 to 4 shows, but keeps the user's file
    // history in the record.
    ql_prefs_set_defaults();
    EXPECT_EQ(ql_prefs_get_tab_width(), 4);
    EXPECT_STREQ(ql_prefs_file_get_recent_at_index(0), "/a");
    EXPECT_STREQ(ql_prefs_get_last_left_file(), "/l");
    EXPECT_STREQ(ql_prefs_get_last_right_file(), "/r");
}

// A path that is not UTF-8 is stored whole, as base64 beside its readable
// form, which is what a reader that knows nothing of the bytes takes; bytes
// that no longer match the readable form (another program changed it) are
// not used, and a path no file can have is kept only for the run.
TEST_F(Prefs, PathsThatAreNotUtf8AreStoredWholeAndReadAsBefore)
{
    load(R"({"last_left": "/old"})");
    // The bytes ff c3 before the dot do not form valid UTF-8, so a JSON string cannot carry this
    // path unchanged.
    const std::string bad = "/bad\xff\xc3.txt";
    // Each of the two bad bytes is read as the replacement character U+FFFD, which takes the three
    // bytes ef bf bd in UTF-8.
    const std::string readable = "/bad\xef\xbf\xbd\xef\xbf\xbd.txt";
    // 5001 bytes, past the 4096 that Linux allows for a path.
    const std::string too_long = "/" + std::string(5000, 'x');
    ql_prefs_set_last_left_file(bad.c_str());
    ql_prefs_set_last_right_file(too_long.c_str());
    // This save also writes out the two last files set just above.
    ql_prefs_file_add_recent("/good");
    testing::internal::CaptureStderr();
    ql_prefs_file_add_recent(bad.c_str());
    ql_prefs_file_add_recent(too_long.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The record counts /good, the undecodable path and the overlong one, while the store checked
    // below has two entries, since the overlong one is not written.
    EXPECT_EQ(ql_prefs_file_get_num_recent(), 3);
    EXPECT_EQ(ql_prefs_get_last_right_file(), too_long);

    QJsonObject o = read_store();
    EXPECT_EQ(o.value("last_left").toString().toStdString(), readable);
    EXPECT_EQ(o.value("last_left_bytes").toString(), "L2JhZP/DLnR4dA==");
    EXPECT_EQ(o.value("last_right").toString(), "") << "as the store held it";
    const QJsonArray stored = o.value("recent_files").toArray();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[1].toObject().value("name").toString().toStdString(), readable);
    EXPECT_EQ(stored[1].toObject().value("name_bytes").toString(), "L2JhZP/DLnR4dA==");

    // The reload takes the exact bytes from the base64 fields, and the overlong path, which was
    // never stored, is gone.
    ql_prefs_init();
    EXPECT_EQ(ql_prefs_get_last_left_file(), bad);
    ASSERT_EQ(ql_prefs_file_get_num_recent(), 2);
    EXPECT_EQ(ql_prefs_file_get_recent_at_index(1), bad);

    // A UTF-8 path replaces the bytes too.
    ql_prefs_set_last_left_file("/plain");
    ql_prefs_file_add_recent("/plain");
    o = read_store();
    EXPECT_EQ(o.value("last_left").toString(), "/plain");
    EXPECT_FALSE(o.contains("last_left_bytes"));

    // Bytes that are not what the string reads as, or not base64.
    struct Case {
        const char *json;
        std::string left, recent;
    };
    // In the first row the base64 belongs to the undecodable path used above, whose readable form
    // is not "/new", so the readable name wins. In the second, an asterisk lies outside the base64
    // alphabet, so the name is used again. In the third the names contain a NUL, and having bytes
    // beside the name does not make the entry usable.
    const Case cases[] = {
        {R"({"last_left": "/new", "last_left_bytes": "L2JhZP/DLnR4dA==",
             "recent_files": [{"name": "/new", "name_bytes": "L2JhZP/DLnR4dA=="}]})", "/new", "/new"},
        {R"({"last_left": "/x", "last_left_bytes": "L3g*",
             "recent_files": [{"name": "/x", "name_bytes": "L3g"}]})", "/x", "/x"},
        {R"({"last_left": "/a\u0000b", "recent_files": [{"name": "\u0000\ufffd", "name_bytes": "AP8="}]})", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        fresh_store();
        load(c.json);
        EXPECT_EQ(ql_prefs_get_last_left_file(), c.left);
        EXPECT_EQ(ql_prefs_file_get_recent_at_index(0), c.recent);
    }
}

// Two instances on one store: a change made in one writes only its own key,
// so a setting the other changed meanwhile stays as the other made it. The
// other instance is a child process with its own record.
TEST_F(Prefs, TwoInstancesOnOneStoreKeepEachOthersChanges)
{
    ql_prefs_init();
    ql_prefs_set_show_linenos(1);
    // Runs a change in a child and waits for it, so the child's save is complete before the parent
    // goes on. The result is true only if the child ended normally with status 0.
    const auto other = [](const std::function<void()> &change) {
        const pid_t child = fork();
        if (child == 0) {
            // The child starts with a copy of the parent's record; loading again makes it behave
            // like a separately started instance.
            ql_prefs_init();
            change();
            // _exit ends the child without exit handlers or flushing copied stdio buffers, and
            // without returning into the test, where TearDown would delete the folder the parent
            // still uses.
            _exit(0);
        }
        int status = 0;
        // Testing child > 0 first matters: after a failed fork, waitpid(-1) would wait for any
        // child at all.
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    ASSERT_TRUE(other([] { ql_prefs_set_font_size(20); }));
    ql_prefs_set_tab_width(8); // this instance still has font size 10
    QJsonObject o = read_store();
    EXPECT_EQ(o.value("font_size").toInteger(), 20);
    EXPECT_EQ(o.value("tab_width").toInteger(), 8);
    EXPECT_EQ(o.value("show_linenos").toInteger(), 1);
    EXPECT_EQ(o.size(), N_KEYS);

    // The last files reach the store with the save after they are set.
    ASSERT_TRUE(other([] {
        ql_prefs_set_last_left_file("/theirs");
        ql_prefs_set_last_right_file("/theirs2");
        ql_prefs_file_add_recent("/theirs");
    }));
    // This instance's record still lacks the paths the child set. Saving a colour must not write
    // those stale values back, so /theirs has to remain.
    ql_prefs_set_color_add(0x010203);
    o = read_store();
    EXPECT_EQ(o.value("last_left").toString(), "/theirs");
    EXPECT_EQ(o.value("font_size").toInteger(), 20);
    EXPECT_EQ(o.value("color_add").toInteger(), 0x010203);
    ql_prefs_set_last_left_file("/mine");
    ql_prefs_file_add_recent("/mine");
    o = read_store();
    EXPECT_EQ(o.value("last_left").toString(), "/mine");
    // Only last_left was set here, so last_right keeps the other instance's path although both are
    // last files.
    EXPECT_EQ(o.value("last_right").toString(), "/theirs2");

    // The recent list keeps what both added; an entry this instance pushed
    // out of a full list stays out, the least recently used goes first.
    const auto stored_names = [this] {
        std::vector<std::string> v;
        for (const QJsonValue &e : read_store().value("recent_files").toArray())
            v.push_back(e.toObject().value("name").toString().toStdString());
        return v;
    };
    // This instance's entries come first in the merged list, followed by those found only in the
    // store.
    EXPECT_EQ(stored_names(), (std::vector<std::string>{"/mine", "/theirs"}));
    fresh_store();
    load(recent_json(32, [](int i) { return uint32_t(1000 + i); }));
    ASSERT_TRUE(other([] { ql_prefs_file_add_recent("/theirs"); })); // in place of /f0
    // Both instances drop /f0, each in its own copy. Merging gives /mine, /f1 to /f31 and /theirs,
    // 33 names for 32 places, so the oldest, /f1 with time 1001, goes as well. /f0 is absent from
    // the file and does not come back.
    ql_prefs_file_add_recent("/mine");                                // in place of /f0 here
    std::vector<std::string> want = recent_names();
    want.erase(want.begin() + 1); // /f1 was the oldest left
    want.push_back("/theirs");    // theirs after this instance's own
    EXPECT_EQ(stored_names(), want);
    ql_prefs_init();
    EXPECT_EQ(recent_names(), want);
}

TEST_F(Prefs, ASaveKilledMidwayLeavesAValidStore)
{
    // A big store makes every write take a while, so kills land inside writes.
    const std::string base = "/" + std::string(3000, 'd') + "/";
    ql_prefs_init();
    // 32 paths of about 3000 bytes bring the file to roughly 96 kilobytes.
    for (int i = 0; i < 32; i++)
        ql_prefs_file_add_recent((base + std::to_string(i)).c_str());

    for (int round = 0; round < 20; round++) {
        // The pipe lets the child report that it is in the middle of saving, so the kill need not
        // rely on a sleep.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            for (int32_t n = 0;; n++) {
                // Cycles through 1 to 16, which stays in the accepted range, so each pass really
                // does save.
                ql_prefs_set_tab_width(1 + n % 16);
                // Signals after the second save in round 0 and after the sixth in round 4, so the
                // kills vary in timing. The loop goes on saving after the signal, until the
                // process is killed.
                if (n == round % 5 + 1)
                    (void)!write(ready[1], "x", 1);
            }
        }
        // With the parent's copy of the write end closed, the read below returns 0 if the child
        // dies early, and the assertion fails instead of the test hanging.
        close(ready[1]);
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        // SIGKILL cannot be caught, so the child gets no chance to finish its write or clean up.
        kill(child, SIGKILL);
        int status = 0;
        // Once the child has been reaped nothing else writes the store, so what is read next is
        // its final state.
        ASSERT_EQ(waitpid(child, &status, 0), child);

        SCOPED_TRACE(round);
        const QJsonObject o = read_store();
        // A complete set of keys and all 32 recent entries mean the file is one whole save and not
        // a truncated mixture.
        ASSERT_EQ(o.size(), N_KEYS);
        ASSERT_EQ(o.value("recent_files").toArray().size(), 32);
        ql_prefs_init();
        EXPECT_EQ(ql_prefs_file_get_num_recent(), 32);
        // The store can still be written after the kill (no lock left behind).
        ql_prefs_set_font_size(11 + round);
        EXPECT_EQ(read_store().value("font_size").toInteger(), 11 + round);
    }
}

} // namespace
