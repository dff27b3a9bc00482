#include "link/MetrologyDriver.h"
#include "link/ModbusConnect.h"

#include <QApplication>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (metrologyDriver.load() != 0)
        return -1;

    // Stand-in until the main window is built: a status line and the
    // connection, so the instrument can already be reached.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Ksilon"));
    window.resize(800, 600);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    auto *statusBar = new QStatusBar(&window);
    layout->addWidget(statusBar);

    auto *connection = new ModbusConnect(&window);
    QObject::connect(connection, &ModbusConnect::sendToStatusLine, statusBar,
                     [statusBar](const QString &message) { statusBar->showMessage(message); });
    window.show();
    emit connection->openDialogConnect();
    return app.exec();
}
