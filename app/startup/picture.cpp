// Picture mode: the drawn window written to a PNG file.
#include "picture.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QMainWindow>
#include <QMessageBox>
#include <QHeaderView>
#include <QPixmap>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <string_view>

#include "MyFolderModel.h"
#include "MyFolderWindow.h"
#include "MyPickFilesResponder.h"
#include "interface.h"
#include "plain_text.h"
#include "safe_file.h"

namespace {

// The alert has no one to read it here: it goes to standard error.
void report_alert(const ql_interface &ui)
{
    const QMessageBox *box = ui.pickFilesResponder->alert();
    if (!box)
        return;
    std::fprintf(stderr, "qlview: %s: %s\n", box->text().toUtf8().constData(),
                 box->informativeText().toUtf8().constData());
}

// The folder window once its scan is complete, every folder open and tall
// enough to show every row (within what one picture can hold).
QImage folder_picture(ql_interface &ui)
{
    MyFolderWindow *fw = ui.folderWindow.get();
    fw->waitForScan();
    fw->expandEverything();
    QCoreApplication::processEvents();
    if (fw->alert())
        std::fprintf(stderr, "qlview: %s: %s\n", fw->alert()->text().toUtf8().constData(),
                     fw->alert()->informativeText().toUtf8().constData());
    QTreeView *view = fw->view();
    const int rows = static_cast<int>(fw->model()->listingOrder().size());
    const int row_height = std::max(1, view->sizeHintForRow(0));
    const int chrome = fw->height() - view->viewport()->height();
    const int wanted = chrome + view->header()->height() + (rows + 1) * row_height;
    fw->resize(std::max(fw->width(), 1000), std::clamp(wanted, 300, 16000));
    for (int i = 0; i < 2; i++) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    QImage image = fw->grab().toImage();
    image.setText(QStringLiteral("Title"), ql_plain_text(fw->titleText()));
    return image;
}

} // namespace

int ql_picture_write(ql_interface &ui, const char *path)
{
    // The picture is of the comparison, once it is complete.
    ui.pickFilesResponder->waitForComparison();
    // Two rounds: the first draw pass lays the content out and hands the
    // selected texts over; what it asked to redraw follows in the second.
    for (int i = 0; i < 2; i++) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    report_alert(ui);

    const bool diff = ui.comparisonShown();
    QImage image;
    if (!diff && ui.folderComparisonShown()) {
        image = folder_picture(ui);
    } else {
        QWidget *target = diff ? ui.contentArea : static_cast<QWidget *>(ui.pickWindow.get());
        image = target->grab().toImage();
        image.setText(QStringLiteral("Title"), diff ? ql_plain_text(ui.pickFilesResponder->titleText())
                                                    : ui.pickWindow->windowTitle());
    }

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        std::fprintf(stderr, "qlview: cannot make the picture for %s\n", ql_plain_text(path).toUtf8().constData());
        return 1;
    }
    // Written through the path's own bytes, so any name the shell can give
    // works; whole or not at all, and only ever as a regular file.
    const int err = ql_file_replace(path, std::string_view(png.constData(), static_cast<size_t>(png.size())), false);
    if (err != 0) {
        std::fprintf(stderr, "qlview: cannot write the picture to %s: %s\n", ql_plain_text(path).toUtf8().constData(),
                     ql_file_error_text(err).c_str());
        return 1;
    }
    return 0;
}
