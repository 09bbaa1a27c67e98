// Helpers of the tests that drive the real windows.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "interface.h"

namespace qlapp_test {

// Runs the real start-up with these arguments (the program name is put in
// front) and builds the interface in place of the event loop.
std::unique_ptr<ql_interface> start(std::vector<std::string> args);

// Each test in a fresh folder, with its own preference store, before any
// comparison.
class WindowsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override { ui.reset(); }

    // Writes a file of the folder; answers its path.
    std::string file(const std::string &name, const std::string &content);
    // The real start-up with these arguments.
    virtual void start(std::vector<std::string> args) { ui = qlapp_test::start(std::move(args)); }
    // A start comparing files of these texts.
    void startWith(const std::string &left, const std::string &right)
    {
        start({file("left.txt", left), file("right.txt", right)});
    }

    // Comparisons run in the background: waits until the one on its way is
    // on display.
    void settle();
    // Chooses a Compare-menu item the way a user does: the menu is
    // validated, then the item is triggered; then waits unless told not to.
    void choose(MyCompareMenuController::Action action, bool wait = true);

    QTemporaryDir dir;
    std::unique_ptr<ql_interface> ui;
};

} // namespace qlapp_test
