#include "link/MetrologyDriver.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (metrologyDriver.load() != 0)
        return -1;

    // Empty stand-in until the main window is built.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Ksilon"));
    window.resize(800, 600);
    window.show();
    return app.exec();
}
