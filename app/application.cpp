// Placeholder until the windows exist: an empty window titled "Quillon".
#include "application.h"

#include <QApplication>
#include <QWidget>

int ql_application_main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle("Quillon");
    w.show();
    return app.exec();
}
