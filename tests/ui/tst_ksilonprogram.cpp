// The real program against the simulator program: started in a scratch
// working directory whose settings point at the simulator, it connects when
// the dialog's Connect button is pressed (by the preloaded test helper),
// fills the instrument's archive file, and ends through its Exit action;
// then the program's actions driven as a user would, step by step.
#include <QtTest>

#include <QSqlDatabase>
#include <QSqlQuery>

class TestKsilonProgram : public QObject
{
    Q_OBJECT

private slots:
    void connectsAndFillsArchive();
    void actionsEndToEnd();
};

namespace {

qint64 archiveRows(const QString &file)
{
    qint64 rows = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QSqlQuery query(db);
        if (db.open() && query.exec(QStringLiteral("SELECT COUNT(*) FROM \"instarch\"")) && query.next())
            rows = query.value(0).toLongLong();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
    return rows;
}

// The simulator program on a free TCP port, and a working directory whose
// settings point at it.
struct ProgramRig
{
    QTemporaryDir workDir;
    QProcess sim;
    QProcess program;
    QString err; // what the program printed so far

    bool start(const QString &steps)
    {
        if (!workDir.isValid())
            return false;
        sim.start(QStringLiteral(KSILON_SIM), {"--tcp", "0", "--model", QString::fromUtf8("Люмо"), "--serial", "7654321"});
        if (!sim.waitForStarted())
            return false;
        QElapsedTimer timer;
        timer.start();
        while (!sim.canReadLine() && timer.elapsed() < 20000)
            sim.waitForReadyRead(100);
        const QString listening = QString::fromLatin1(sim.readLine()).trimmed();
        if (!listening.startsWith(QStringLiteral("tcp: 127.0.0.1:")))
            return false;
        QFile cfg(workDir.filePath(QStringLiteral("Ksilon.cfg")));
        if (!cfg.open(QIODevice::WriteOnly))
            return false;
        cfg.write(QStringLiteral("connectType=1\nipAddress1=127\nipAddress2=0\nipAddress3=0\nipAddress4=1\n"
                                 "ipPort=%1\nlanguage=0\n")
                      .arg(listening.section(QLatin1Char(':'), -1))
                      .toLatin1());
        cfg.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LD_PRELOAD", MODAL_CLOSER);
        env.insert("ASAN_OPTIONS", "verify_asan_link_order=0");
        env.insert("KSILON_TEST_PRESS_CONNECT", "1");
        env.insert("KSILON_TEST_QUIT_FILE", workDir.filePath(QStringLiteral("quit")));
        env.insert("KSILON_TEST_STEPS", steps);
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(workDir.path());
        program.start(QStringLiteral(KSILON_PROGRAM), QStringList());
        return program.waitForStarted();
    }

    bool printed(const QString &line)
    {
        err += QString::fromUtf8(program.readAllStandardError());
        return err.split(QLatin1Char('\n')).contains(line);
    }

    QStringList lines(const QString &prefix) const
    {
        return err.split(QLatin1Char('\n')).filter(QRegularExpression(QLatin1Char('^') + prefix));
    }

    // Ends the program through its Exit action.
    bool quit()
    {
        QFile file(workDir.filePath(QStringLiteral("quit")));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.close();
        const bool finished = program.waitForFinished(30000);
        err += QString::fromUtf8(program.readAllStandardError());
        return finished && program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
    }

    ~ProgramRig()
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(10000);
        }
        sim.terminate();
        sim.waitForFinished(10000);
    }
};

} // namespace

void TestKsilonProgram::connectsAndFillsArchive()
{
    QTemporaryDir workDir;
    QVERIFY(workDir.isValid());

    QProcess sim;
    sim.start(QStringLiteral(KSILON_SIM), {"--tcp", "0", "--model", QString::fromUtf8("Люмо"), "--serial", "7654321"});
    QVERIFY(sim.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(sim.canReadLine(), 20000);
    const QString listening = QString::fromLatin1(sim.readLine()).trimmed();
    QVERIFY2(listening.startsWith(QStringLiteral("tcp: 127.0.0.1:")), qPrintable(listening));
    const QString port = listening.section(QLatin1Char(':'), -1);

    QFile cfg(workDir.filePath(QStringLiteral("Ksilon.cfg")));
    QVERIFY(cfg.open(QIODevice::WriteOnly));
    cfg.write(QStringLiteral("connectType=1\nipAddress1=127\nipAddress2=0\nipAddress3=0\nipAddress4=1\n"
                             "ipPort=%1\nlanguage=0\n")
                  .arg(port)
                  .toLatin1());
    cfg.close();

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("LD_PRELOAD", MODAL_CLOSER);
    env.insert("ASAN_OPTIONS", "verify_asan_link_order=0");
    env.insert("KSILON_TEST_PRESS_CONNECT", "1");
    env.insert("KSILON_TEST_QUIT_FILE", workDir.filePath(QStringLiteral("quit")));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(workDir.path());
    program.start(QStringLiteral(KSILON_PROGRAM), QStringList());
    QVERIFY(program.waitForStarted());

    // The first connection attempt comes 5 s after Connect.
    const QString archive = workDir.filePath(QStringLiteral("Data/dev07654321.db"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(archive), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(archiveRows(archive) >= 30, 60000);

    QFile quit(workDir.filePath(QStringLiteral("quit")));
    QVERIFY(quit.open(QIODevice::WriteOnly));
    quit.close();
    QVERIFY(program.waitForFinished(30000));
    const QString err = QString::fromUtf8(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == 0, qPrintable(err));

    const QStringList lines = err.split(QLatin1Char('\n'));
    QCOMPARE(lines.filter(QRegularExpression("^SHOWN:")),
             (QStringList{QString::fromUtf8("SHOWN:DialogModbusConnect:Соединиться..."),
                          QString::fromUtf8("SHOWN:MainWindow:Ксилон")}));
    QVERIFY2(lines.contains(QStringLiteral("PRESSED:pushButtonConnect")), qPrintable(err));
    QVERIFY2(lines.contains(QStringLiteral("EXIT:actionExit")), qPrintable(err));
    QVERIFY2(lines.filter(QRegularExpression("^BOX:")).isEmpty(), qPrintable(err));

    sim.terminate();
    QVERIFY(sim.waitForFinished(10000));
}

void TestKsilonProgram::actionsEndToEnd()
{
    // Each run action waits until the polls show the state that enables it,
    // so each step proves that the one before reached the instrument; the
    // clock step waits until the status line shows the computer's date.
    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    const QStringList steps{
        "title=SN:",
        "trigger=actionGetAccess", "login=engineer:ksilon",
        "trigger=actionAuto", "trigger=actionStop", "trigger=actionRunOnce", "trigger=actionStop",
        "trigger=actionRunOnce",
        "trigger=actionSetTime", "status=" + today,
        "trigger=actionCharts", "sleep=4500", "points=DialogGraphs",
        "trigger=actionOptions", "rows=DialogOptions:tableWidgetModbus",
        "trigger=actionArchives", "set=DialogArchives:dateTimeEditBegin:2000-01-01T00:00:00",
        "set=DialogArchives:dateTimeEditEnd:2030-01-01T00:00:00", "click=DialogArchives:pushButtonGenerate",
        "rows=DialogArchives:tableView",
        "trigger=actionAbout", "trigger=actionAbout", "trigger=actionCharts", "trigger=actionGetAccess",
        "trigger=actionOptions", "trigger=actionArchives",
        "count=DialogAbout", "count=DialogGraphs", "count=DialogLogin", "count=DialogOptions", "count=DialogArchives",
    };
    ProgramRig rig;
    QVERIFY(rig.start(steps.join(QLatin1Char(';'))));
    QTRY_VERIFY_WITH_TIMEOUT(rig.printed(QStringLiteral("STEPS:done")), 120000);
    QVERIFY2(rig.quit(), qPrintable(rig.err));

    QCOMPARE(rig.lines(QStringLiteral("TRIGGERED:")).size(), 16);
    QCOMPARE(rig.lines(QStringLiteral("LOGIN:")), QStringList{"LOGIN:engineer"});
    // The password is never printed, whatever printed it.
    QVERIFY(!rig.err.contains(QStringLiteral("ksilon")));
    QVERIFY2(rig.lines(QStringLiteral("POINTS:DialogGraphs:")).size() == 1, qPrintable(rig.err));
    QVERIFY(rig.lines(QStringLiteral("POINTS:DialogGraphs:")).first().section(QLatin1Char(':'), 2).toInt() >= 9);
    QCOMPARE(rig.lines(QStringLiteral("COUNT:")),
             (QStringList{"COUNT:DialogAbout:1", "COUNT:DialogGraphs:1", "COUNT:DialogLogin:1", "COUNT:DialogOptions:1",
                          "COUNT:DialogArchives:1"}));
    // The options dialog loaded the register map; the archives dialog
    // showed a report of what the downloader stored.
    QCOMPARE(rig.lines(QStringLiteral("ROWS:DialogOptions:")).size(), 1);
    QCOMPARE(rig.lines(QStringLiteral("ROWS:DialogArchives:")).size(), 1);
    // Every dialog showed as a window of its own.
    for (const char *shown : {"SHOWN:DialogLogin:", "SHOWN:DialogGraphs:", "SHOWN:DialogAbout:", "SHOWN:DialogOptions:",
                              "SHOWN:DialogArchives:"})
        QVERIFY2(!rig.lines(QLatin1String(shown)).isEmpty(), shown);

    // The clock: confirmed, answered, and the polls show the computer's
    // date on the instrument's clock.
    QCOMPARE(rig.lines(QStringLiteral("BOX:")),
             (QStringList{QString::fromUtf8("BOX:Синхронизация времени прибора!|Синхронизировать время прибора со "
                                            "временем компьютера?"),
                          QString::fromUtf8("BOX:Синхронизация времени.|Синхронизация выполнена успешно")}));
    QVERIFY2(!rig.lines(QStringLiteral("STATUS:") + today).isEmpty(), qPrintable(rig.lines("STATUS:").join('\n')));
}

QTEST_GUILESS_MAIN(TestKsilonProgram)
#include "tst_ksilonprogram.moc"
