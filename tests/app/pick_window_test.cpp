// The file-choosing window as a user meets it: it fits the screen whatever
// the names, its messages follow what is typed and tell folders from files,
// Return after Choose… compares, and relative names are stored resolved.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "MyPathComboBox.h"
#include "MyPickFilesResponder.h"
#include "app_test_util.h"
#include "diff.h"
#include "interface.h"
#include "ql_prefs.h"

namespace {

class PickWindowTest : public qlapp_test::WindowsTest {
protected:
    void start(std::vector<std::string> args) override
    {
        WindowsTest::start(std::move(args));
        ui->pickFilesResponder->openPanel = [this] { return panelAnswer; };
    }
    std::string message(QLabel *label) const { return label->text().toStdString(); }

    std::vector<std::string> panelAnswer;
};

// The window and every control of it lie on the screen, for names of any
// length in the fields, their messages and the recent list.
TEST_F(PickWindowTest, TheWindowFitsTheScreenWhateverTheNames)
{
    for (size_t length : {169u, 400u, 3840u}) {
        SCOPED_TRACE(length);
        std::string deep = dir.path().toStdString();
        while (deep.size() + 60 < length) {
            deep += "/" + std::string(50, 'd');
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(deep)));
        }
        const std::string name = deep.substr(dir.path().size() + 1) + "/" + std::string(length - deep.size() - 1, 'f');
        const std::string l = file(name, "a\n");
        ASSERT_EQ(l.size(), length);
        ql_prefs_init();
        ql_prefs_file_add_recent(l.c_str()); // in the list too
        ql_prefs_set_last_left_file(l.c_str());
        ql_prefs_set_last_right_file(l.c_str());
        ql_prefs_file_add_recent("");
        start({});
        QMainWindow *w = ui->pickWindow.get();
        ASSERT_TRUE(w->isVisible());
        EXPECT_EQ(ui->leftFileName->path(), l);
        QApplication::processEvents();
        const QRect screen = w->screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(w->frameGeometry())) << w->frameGeometry().width() << " on " << screen.width();
        for (QWidget *c : std::initializer_list<QWidget *>{ui->compareButton, ui->leftChooseButton,
                                                           ui->rightChooseButton, ui->leftFileStats}) {
            const QRect r(c->mapToGlobal(QPoint(0, 0)), c->size());
            EXPECT_TRUE(screen.contains(r)) << c->objectName().toStdString() << " " << r.x() << "+" << r.width();
        }
        // Chosen again with the window open, it stays on the screen.
        panelAnswer = {l};
        ui->rightChooseButton->click();
        QApplication::processEvents();
        EXPECT_TRUE(screen.contains(w->frameGeometry()));
        ui.reset();
    }
}

// The message follows the field's text as it is typed, and a folder is
// called one (its size is the file system's, not its contents').
TEST_F(PickWindowTest, TheMessageFollowsWhatIsTypedAndNamesFolders)
{
    const std::string f = file("typed.txt", "1234");
    start({});
    QLineEdit *edit = ui->leftFileName->lineEdit();
    edit->clear();
    const std::string folder = dir.path().toStdString();
    QTest::keyClicks(edit, QString::fromStdString(folder));
    EXPECT_EQ(message(ui->leftFileStats), "Folder " + folder + ".");
    // The system's text for the error, in the user's language.
    const std::string missing = std::string("Unable to stat file (") + std::strerror(ENOENT) + ").";
    QTest::keyClicks(edit, "/typed.tx");
    EXPECT_EQ(message(ui->leftFileStats), missing);
    QTest::keyClicks(edit, "t");
    EXPECT_EQ(message(ui->leftFileStats), "File " + f + " is 4 bytes.");
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(message(ui->leftFileStats), missing);
    EXPECT_EQ(message(ui->rightFileStats), missing) << "its own field only";
}

// After a file is chosen with Choose…, Return compares (the focus is where
// Return compares, or on the other field while that is still empty).
TEST_F(PickWindowTest, ReturnAfterChooseCompares)
{
    const std::string l = file("l.txt", "a\n");
    const std::string r = file("r.txt", "b\n");
    start({});
    ui->leftFileName->setPath("");
    ui->rightFileName->setPath("");
    panelAnswer = {l};
    ui->leftChooseButton->click();
    EXPECT_EQ(ui->pickWindow->focusWidget(), ui->rightFileName) << "the empty field is next";
    panelAnswer = {r};
    ui->rightChooseButton->click();
    QWidget *focus = ui->pickWindow->focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_FALSE(ui->diffWindow->isVisible());
    QTest::keyClick(focus, Qt::Key_Return);
    settle();
    EXPECT_TRUE(ui->diffWindow->isVisible());
    EXPECT_EQ(g_file.f1_path, l);
    EXPECT_EQ(g_file.f2_path, r);
}

// A name relative to the working folder is compared and stored as the file
// it names from there, existing or not; other names stay as they are.
TEST_F(PickWindowTest, RelativeNamesAreStoredResolved)
{
    const std::string l = file("rel.txt", "a\n");
    const std::string cwd = QDir::currentPath().toStdString();
    ASSERT_EQ(chdir(dir.path().toUtf8().constData()), 0);
    const std::string here = QDir::currentPath().toStdString();
    start({});
    ui->leftFileName->setPath("./rel.txt");
    ui->rightFileName->setPath("missing.txt");
    ui->compareButton->click();
    settle();
    EXPECT_EQ(ui->leftFileName->path(), l);
    EXPECT_EQ(ui->rightFileName->path(), here + "/missing.txt");
    EXPECT_EQ(g_file.f1_path, l);
    EXPECT_STREQ(ql_prefs_get_last_left_file(), l.c_str());
    EXPECT_STREQ(ql_prefs_get_last_right_file(), (here + "/missing.txt").c_str());
    ASSERT_EQ(ql_prefs_file_get_num_recent(), 2);
    EXPECT_STREQ(ql_prefs_file_get_recent_at_index(0), l.c_str());
    EXPECT_STREQ(ql_prefs_file_get_recent_at_index(1), (here + "/missing.txt").c_str());
    EXPECT_EQ(message(ui->leftFileStats), "File " + l + " is 2 bytes.");
    ASSERT_EQ(chdir(cwd.c_str()), 0);
}

} // namespace
