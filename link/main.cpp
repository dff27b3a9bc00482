/*
 * Loads the metrology driver and exits with -1 if that returns nonzero; otherwise it shows the
 * main window and runs the event loop.
 */
#include "link/MetrologyDriver.h"
#include "ui/mainwindow.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (metrologyDriver.load() != 0)
        return -1;

    MainWindow window;
    window.show();
    return app.exec();
}
