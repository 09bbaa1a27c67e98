// The preference store: kinds kept through the file, pending values,
// lossless number conversion and UTF-8 checking.
#include "pref_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class PrefStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "ql_store_test.XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string dir_;
};

pref_value_t str(const char *s)
{
    pref_value_t v;
    EXPECT_TRUE(pref_string_create(s, &v)) << s;
    return v;
}

TEST_F(PrefStore, LivesInTheUsersConfigFolderUnderTheIdentifier)
{
    EXPECT_EQ(pref_app_store_path("org.example.a"), dir_ + "/quillon/org.example.a.json");
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(pref_app_store_path("org.example.a"), "/home/someone/.config/quillon/org.example.a.json");
}

TEST_F(PrefStore, ValuesKeepTheirKindsThroughTheFile)
{
    const char *app = "org.example.kinds";
    pref_value_t rec = pref_dictionary_create();
    pref_dictionary_add(&rec, "name", str("/a b/\xc3\xa9"));
    pref_dictionary_add(&rec, "atime", pref_number_create(4000000000));
    pref_value_t list = pref_array_create();
    pref_array_append(&list, rec);
    pref_array_append(&list, str("plain"));
    const pref_value_t n = pref_number_create(-5);
    const pref_value_t s = str("12");
    pref_set_app_value("n", &n, app);
    pref_set_app_value("s", &s, app);
    pref_set_app_value("list", &list, app);

    // Pending values are seen at once but reach the file only on synchronising.
    EXPECT_EQ(pref_copy_app_value("s", app)->string, "12");
    EXPECT_FALSE(fs::exists(pref_app_store_path(app)));
    EXPECT_TRUE(pref_app_synchronize(app));

    int32_t i32 = 0;
    EXPECT_TRUE(pref_number_get_int32(*pref_copy_app_value("n", app), &i32));
    EXPECT_EQ(i32, -5);
    const auto s2 = pref_copy_app_value("s", app);
    ASSERT_TRUE(s2);
    EXPECT_EQ(s2->kind, PREF_STRING);
    EXPECT_FALSE(pref_number_get_int32(*s2, &i32)); // a string is no number

    const auto l2 = pref_copy_app_value("list", app);
    ASSERT_TRUE(l2);
    ASSERT_EQ(l2->kind, PREF_ARRAY);
    ASSERT_EQ(l2->array.size(), 2u);
    EXPECT_EQ(l2->array[1].kind, PREF_STRING);
    const pref_value_t *name = pref_dictionary_get(l2->array[0], "name");
    const pref_value_t *atime = pref_dictionary_get(l2->array[0], "atime");
    ASSERT_TRUE(name && atime);
    EXPECT_EQ(name->string, "/a b/\xc3\xa9");
    long t = 0;
    EXPECT_TRUE(pref_number_get_long(*atime, &t));
    EXPECT_EQ(t, 4000000000L);
    EXPECT_FALSE(pref_copy_app_value("missing", app));
}

TEST_F(PrefStore, SynchronisingKeepsOtherKeysAndRemovesOnRequest)
{
    const char *app = "org.example.merge";
    fs::create_directories(dir_ + "/quillon");
    std::ofstream(pref_app_store_path(app)) << R"({"theirs": [1, true], "gone": 1})";
    const pref_value_t n = pref_number_create(1);
    pref_set_app_value("mine", &n, app);
    pref_set_app_value("gone", nullptr, app);
    EXPECT_FALSE(pref_copy_app_value("gone", app));
    ASSERT_TRUE(pref_app_synchronize(app));
    const auto theirs = pref_copy_app_value("theirs", app);
    ASSERT_TRUE(theirs);
    ASSERT_EQ(theirs->array.size(), 2u);
    EXPECT_EQ(theirs->array[1].kind, PREF_OTHER);
    EXPECT_TRUE(pref_copy_app_value("mine", app));
    EXPECT_FALSE(pref_copy_app_value("gone", app));
}

TEST(PrefNumber, ConversionsAreLossless)
{
    struct Case {
        double v;
        bool int32_ok;
        bool long_ok;
    };
    const Case cases[] = {
        {12, true, true},
        {-2147483648.0, true, true},
        {2147483647.0, true, true},
        {2147483648.0, false, true},
        {-2147483649.0, false, true},
        {12.5, false, false},
        {1e300, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.v);
        pref_value_t v;
        v.kind = PREF_NUMBER;
        v.number = c.v;
        int32_t i = 0;
        long l = 0;
        EXPECT_EQ(pref_number_get_int32(v, &i), c.int32_ok);
        EXPECT_EQ(pref_number_get_long(v, &l), c.long_ok);
    }
}

TEST(PrefString, OnlyValidUtf8IsAccepted)
{
    struct Case {
        const char *s;
        bool ok;
    };
    const Case cases[] = {
        {"", true},
        {"/plain/path", true},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", true},
        {"\xff", false},
        {"\xc3", false},            // cut short
        {"\xc0\xaf", false},        // overlong
        {"\xed\xa0\x80", false},    // surrogate
        {"\xf4\x90\x80\x80", false}, // beyond the last code point
        {"a\x80z", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.s);
        pref_value_t v;
        EXPECT_EQ(pref_string_create(c.s, &v), c.ok);
    }
}

} // namespace
