// The real program against the simulator program: started in a scratch
// working directory whose settings point at the simulator, it connects when
// the dialog's Connect button is pressed (by the preloaded test helper),
// fills the instrument's archive file, and ends through its Exit action.
#include <QtTest>

#include <QSqlDatabase>
#include <QSqlQuery>

class TestKsilonProgram : public QObject
{
    Q_OBJECT

private slots:
    void connectsAndFillsArchive();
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

QTEST_GUILESS_MAIN(TestKsilonProgram)
#include "tst_ksilonprogram.moc"
