// Test entry of the engine tests: the preference store goes to a private
// folder, and the settings start from their defaults (tab width 4).
#include "ql_prefs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "ql-engine-prefs-XXXXXX").string();
    std::vector<char> dir(tmpl.begin(), tmpl.end());
    dir.push_back('\0');
    if (mkdtemp(dir.data()) == nullptr)
        return 2;
    setenv("XDG_CONFIG_HOME", dir.data(), 1);
    ql_prefs_set_defaults();
    testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(dir.data(), ec);
    return rc;
}
