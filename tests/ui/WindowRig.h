#pragma once

// The real main window in a scratch working directory, connected over TCP
// (or a serial line on a pseudo-terminal) to a simulated instrument in the
// same process.
#include "archive/BaseDev.h"
#include "device/ErrorsLine.h"
#include "device/ModesList.h"
#include "device/Valves.h"
#include "link/DialogModbusConnect.h"
#include "link/ModbusConnect.h"
#include "tests/device/BoxCatcher.h"
#include "tests/support/sim/SimInstrument.h"
#include "tests/support/sim/SimRtuServer.h"
#include "tests/support/sim/SimTcpServer.h"
#include "ui/MainTable.h"
#include "ui/TimeLabel.h"
#include "ui/mainwindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLayout>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Waits (on the wall clock: the window's poll wait nests event loops, which
// would stretch QTRY's step count) until `expr` holds, then checks it.
#define RIG_TRY(expr)                                                                                                  \
    do {                                                                                                               \
        QElapsedTimer rigTimer_;                                                                                       \
        rigTimer_.start();                                                                                             \
        while (!(expr) && rigTimer_.elapsed() < RigWaitMs)                                                             \
            QTest::qWait(10);                                                                                          \
        if (!(expr))                                                                                                   \
            QFAIL("RIG_TRY(" #expr ")");                                                                               \
    } while (false)

#define RIG_TRY_COMPARE(actual, expected)                                                                              \
    do {                                                                                                               \
        QElapsedTimer rigTimer_;                                                                                       \
        rigTimer_.start();                                                                                             \
        while (!((actual) == (expected)) && rigTimer_.elapsed() < RigWaitMs)                                           \
            QTest::qWait(10);                                                                                          \
        QCOMPARE(actual, expected);                                                                                    \
    } while (false)

// The simulator in the same thread answers at once, but a busy machine may
// hold the test up for a good part of a second; still short enough for the
// tests whose requests must time out.
constexpr int RigResponseTimeoutMs = 1000;
constexpr int RigRetryMs = 50;
// A poll cycle starts every 500 ms; an identification takes a few retries.
constexpr int RigWaitMs = 15000;

struct WindowRig
{
    // Every box is answered, so that none holds the test up; a test that
    // does not declare it expects boxes fails when one was shown.
    BoxCatcher boxes;
    bool boxesExpected = false;
    QTemporaryDir dir;
    QString previousDir = QDir::currentPath();
    SimInstrument sim;
    SimTcpServer server{&sim};
    // Set when the window talks Modbus RTU instead.
    std::unique_ptr<SimRtuServer> rtu;
    std::unique_ptr<MainWindow> window;
    ModbusConnect *link = nullptr;
    int identifications = 0;

    enum class Line { Tcp, Rtu };

    explicit WindowRig(const QString &model = QStringLiteral("Люмо"), quint64 serial = 1234567,
                       Line line = Line::Tcp)
    {
        sim.fillDemo();
        sim.model = model;
        sim.serial = serial;
        QVERIFY(dir.isValid());
        QVERIFY(QDir::setCurrent(dir.path()));
        if (line == Line::Rtu) {
            rtu = std::make_unique<SimRtuServer>(&sim, 1);
            QVERIFY2(rtu->open(), qPrintable(rtu->errorString()));
            writeRtuSettings(rtu->portName());
        } else {
            QVERIFY(server.listen());
            writeSettings(server.port());
        }
        window = std::make_unique<MainWindow>();
        link = window->findChild<ModbusConnect *>(QStringLiteral("ModbusConnect"));
        QVERIFY(link);
        link->setTimings(RigResponseTimeoutMs, RigRetryMs);
        QObject::connect(link, &ModbusConnect::onConnect, [this] { ++identifications; });
    }

    ~WindowRig()
    {
        window.reset();
        if (!boxesExpected && !boxes.boxes.isEmpty()) {
            const BoxCatcher::Box &box = boxes.boxes.first();
            const QString shown = QStringLiteral("%1 unexpected message box(es), the first \"%2\": %3")
                                      .arg(boxes.boxes.size())
                                      .arg(box.title, box.text);
            QTest::qFail(qPrintable(shown), __FILE__, __LINE__);
        }
        // The next rig's database takes the default connection afresh.
        QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
        QDir::setCurrent(previousDir);
    }

    // The settings file that the connection reads: Modbus TCP to the simulator.
    static void writeSettings(quint16 port)
    {
        QFile file(QStringLiteral("Ksilon.cfg"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("connectType=1\nipAddress1=127\nipAddress2=0\nipAddress3=0\nipAddress4=1\n"
                                  "ipPort=%1\nlanguage=0\n")
                       .arg(port)
                       .toLatin1());
    }

    // Modbus RTU at address 1 on the serial port `path`.
    static void writeRtuSettings(const QString &path)
    {
        QFile file(QStringLiteral("Ksilon.cfg"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("connectType=0\nserialPort=%1\nmodbusAddress=1\nbitRate=115200\nlanguage=0\n")
                       .arg(path)
                       .toUtf8());
    }

    // The test looks at the message boxes itself.
    void expectBoxes() { boxesExpected = true; }

    DialogModbusConnect *dialog() const { return window->findChild<DialogModbusConnect *>(); }

    // Presses Connect in the connection dialog, as the user does.
    void pressConnect()
    {
        if (rtu) {
            // The pseudo-terminal is not in the list of the computer's ports:
            // picked as the user would pick an added one.
            auto *ports = dialog()->findChild<QComboBox *>(QStringLiteral("comboBoxComPort"));
            QVERIFY(ports);
            if (ports->findText(rtu->portName()) < 0)
                ports->addItem(rtu->portName());
            ports->setCurrentText(rtu->portName());
        }
        auto *button = dialog()->findChild<QAbstractButton *>(QStringLiteral("pushButtonConnect"));
        QVERIFY(button);
        button->click();
    }

    // Connects and waits until the instrument is identified and set up.
    void connectAndWait(int count = 1)
    {
        pressConnect();
        RIG_TRY(identifications >= count);
    }

    // Connects and waits until the set-up's loads are done and polling runs.
    void connectAndPoll()
    {
        connectAndWait();
        waitCycles(1);
    }

    template <typename T>
    T *child(const char *name) const
    {
        return window->findChild<T *>(QLatin1String(name));
    }

    QAction *action(const char *name) const { return child<QAction>(name); }
    ModesList *modes() const { return child<ModesList>("menuMode"); }
    Valves *valves() const { return child<Valves>("valves"); }
    ErrorsLine *errors() const { return child<ErrorsLine>("comboBoxErrors"); }

    // The table that stands in the window (a replaced one may await deletion).
    MainTable *table() const
    {
        QLayout *layout = window->centralWidget()->layout();
        return qobject_cast<MainTable *>(layout->itemAt(layout->count() - 1)->widget());
    }

    TimeLabel *timeLabel() const { return window->statusBar()->findChild<TimeLabel *>(); }

    int count(MbPelkPdu::RequestCode code, int subCode = -1) const { return sim.countOf(code, subCode); }

    // Waits until `cycles` whole poll cycles have run after the call.
    void waitCycles(int cycles)
    {
        const int before = count(MbPelkPdu::GetLastInstantaneous);
        RIG_TRY(count(MbPelkPdu::GetLastInstantaneous) >= before + cycles + 1);
    }

    // Rows of a table of an instrument's archive file (by the serial number
    // text that it was identified with), read on a connection of the test's
    // own; those that `where` holds for, when it is given.
    qint64 storedRows(const QString &serial, const QString &table, const QString &where = QString()) const
    {
        qint64 rows = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rig"));
            db.setDatabaseName(dir.filePath(QStringLiteral("Data/dev%1.db").arg(serial)));
            if (db.open()) {
                QSqlQuery query(db);
                QString sql = QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table);
                if (!where.isEmpty())
                    sql += QStringLiteral(" WHERE ") + where;
                if (query.exec(sql) && query.next())
                    rows = query.value(0).toLongLong();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("rig"));
        return rows;
    }
};
