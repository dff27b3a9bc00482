// The poll loop against the simulated instrument over TCP: what each cycle
// shows, how archive steps take turns with the cycles, and how the loop
// pauses while the link is down and resumes after re-identification.
#include "WindowRig.h"

#include "link/ModbusPelkPdu.h"
#include "link/Utils.h"
#include "ui/MainTableRow.h"
#include "ui/StretchLabel.h"

#include <QCheckBox>

class TestMainWindowPoll : public QObject
{
    Q_OBJECT

private slots:
    void windowFollowsInstrument();
    void archiveStepsTakeTurnsWithCycles();
    void failedStepsDoNotStopPolling();
    void failedLoadRunsAgainAtNextStep_data();
    void failedLoadRunsAgainAtNextStep();
    void pausesWhileLinkIsDown();
    void resumesAfterServerComesBack();
    void runActionsFollowRunState_data();
    void runActionsFollowRunState();
    void cleanupTestCase();

private:
    std::unique_ptr<WindowRig> runRig;
};

namespace {

// The request codes the instrument received from `from` on, reduced to the
// poll cycles ("Z" live values, "L" last instantaneous), the archive steps
// ("A") and the identification ("I").
QString trafficFrom(const SimInstrument &sim, int from)
{
    QString codes;
    for (int i = from; i < sim.requests.size(); ++i) {
        const QByteArray data = sim.requests.at(i).data();
        if (data.size() < 3)
            continue;
        switch (quint8(data.at(2))) {
        case MbPelkPdu::GetZeroLevel:
            codes += QLatin1Char('Z');
            break;
        case MbPelkPdu::GetLastInstantaneous:
            codes += QLatin1Char('L');
            break;
        case MbPelkPdu::GetArchData:
            codes += QLatin1Char('A');
            break;
        case MbPelkPdu::GetCRC:
            codes += QLatin1Char('I');
            break;
        default:
            break;
        }
    }
    return codes;
}

QStringList checkedValves(Valves *valves)
{
    QStringList boxes;
    for (QCheckBox *box : valves->findChildren<QCheckBox *>()) {
        if (box->isChecked())
            boxes << box->text();
    }
    return boxes;
}

QString caption(MainTable *table, int row)
{
    return table->rows.at(row)->label->text();
}

void setAllLastReadings(SimInstrument &sim, quint32 time, const QVector<SimInstants::LastValue> &values)
{
    for (int index = 0; index <= 4; ++index)
        sim.instants.lastReadings[index] = {time, values};
}

} // namespace

void TestMainWindowPoll::windowFollowsInstrument()
{
    WindowRig rig;
    rig.sim.instants.drift = false;
    rig.window->show();
    rig.connectAndWait();
    const QString serial = qApp->property("DeviceSn").toString();
    RIG_TRY_COMPARE(rig.window->windowTitle(),
                    QStringLiteral("Ксилон -> Люмо SN:%1 (Текущий режим: 1: Анализ)").arg(serial));
    QCOMPARE(rig.timeLabel()->text(), Utils::unixTimeToString(rig.sim.live.clock));

    rig.sim.live.clock = 1767225599;
    rig.sim.live.currentMode = 3;
    rig.sim.live.errorWord = 0x3E;
    rig.sim.valves.open = 0x82;
    for (SimInstants::Item &item : rig.sim.instants.items) {
        if (item.id == 8)
            item.value = 31.5f;
    }
    setAllLastReadings(rig.sim, rig.sim.live.clock - 60, {{2, 0.000123}, {3, 1234.5}, {21, 2.5}});
    rig.waitCycles(2);

    QCOMPARE(rig.timeLabel()->text(), QStringLiteral("31.12.2025 23:59:59"));
    QCOMPARE(rig.window->windowTitle(),
             QStringLiteral("Ксилон -> Люмо SN:%1 (Текущий режим: 3: Продувка)").arg(serial));
    QCOMPARE(rig.modes()->getCurrentModeName(), QStringLiteral("3: Продувка"));
    QVERIFY(!rig.errors()->isHidden());
    QCOMPARE(rig.errors()->count(), 4);
    QCOMPARE(rig.errors()->itemText(0), QStringLiteral("ADC: Связь с модулем - ошибка 2"));
    QCOMPARE(rig.errors()->itemText(3), QStringLiteral("LUA: Зависание скрипта"));
    QCOMPARE(checkedValves(rig.valves()), (QStringList{"2", "8"}));
    QCOMPARE(caption(rig.table(), 0), QStringLiteral("Концентрация меркаптановой серы:\n0.000123 мг/куб.м"));
    QCOMPARE(caption(rig.table(), 1),
             QStringLiteral("Концентрация одоранта:\n1.23e+03 мг/куб.м\nИнтенсивность запаха:\n2.5 балл(0-5)"));
    QCOMPARE(rig.table()->statusWidgets.last()->property("text").toString(), QStringLiteral("Температура: 31.5°C"));

    // And back: a mode that the menu does not list, no errors, other valves.
    rig.sim.live.currentMode = 9;
    rig.sim.live.errorWord = 0;
    rig.sim.valves.open = 0x05;
    rig.waitCycles(2);
    QCOMPARE(rig.window->windowTitle(), QStringLiteral("Ксилон -> Люмо SN:%1 (Текущий режим: )").arg(serial));
    QVERIFY(rig.errors()->isHidden());
    QCOMPARE(rig.errors()->count(), 0);
    QCOMPARE(checkedValves(rig.valves()), (QStringList{"1", "3"}));
    QVERIFY(rig.boxes.boxes.isEmpty());
}

void TestMainWindowPoll::archiveStepsTakeTurnsWithCycles()
{
    WindowRig rig;
    rig.connectAndWait();
    const QString serial = qApp->property("DeviceSn").toString();
    rig.waitCycles(1);
    const qint64 rowsBefore = rig.storedRows(serial, QStringLiteral("instarch"));
    const int from = rig.sim.requests.size();
    rig.waitCycles(6);

    // Each cycle (live values, then one last-instantaneous request) is
    // followed by one archive step before the next cycle begins.
    const QString traffic = trafficFrom(rig.sim, from);
    const QRegularExpression turns(QStringLiteral("^A*(Z+LA+)+Z*L?$"));
    QVERIFY2(turns.match(traffic).hasMatch(), qPrintable(traffic));
    QVERIFY2(traffic.count(QLatin1Char('L')) >= 6, qPrintable(traffic));
    RIG_TRY(rig.storedRows(serial, QStringLiteral("instarch")) > rowsBefore);
    QVERIFY(rig.storedRows(serial, QStringLiteral("instant")) > 0);
    QVERIFY(rig.boxes.boxes.isEmpty());
}

void TestMainWindowPoll::failedStepsDoNotStopPolling()
{
    WindowRig rig;
    rig.connectAndWait();
    rig.waitCycles(1);

    // Refused by the instrument: the link stays up, the loop goes on.
    rig.sim.setFault(SimInstrument::Fault::Exception, 1, MbPelkPdu::GetZeroLevel);
    rig.waitCycles(2);
    rig.sim.setFault(SimInstrument::Fault::Exception, 1, MbPelkPdu::GetArchData);
    const int archiveSteps = rig.count(MbPelkPdu::GetArchData);
    rig.waitCycles(2);
    QVERIFY(rig.count(MbPelkPdu::GetArchData) >= archiveSteps + 2);
    QCOMPARE(rig.identifications, 1);

    // Unanswered, the first time and the client's three retries: the
    // time-out drops the link; polling goes on after the instrument is
    // identified again.
    rig.sim.setFault(SimInstrument::Fault::NoAnswer, 4, MbPelkPdu::GetLastInstantaneous);
    RIG_TRY_COMPARE(rig.identifications, 2);
    rig.waitCycles(2);
}

void TestMainWindowPoll::failedLoadRunsAgainAtNextStep_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("subCode");

    QTest::newRow("instants") << int(MbPelkPdu::GetInstants) << -1;
    QTest::newRow("options") << int(MbPelkPdu::SubRequest) << int(MbPelkPdu::GetOptions);
    QTest::newRow("settings") << int(MbPelkPdu::GetSettings) << -1;
}

void TestMainWindowPoll::failedLoadRunsAgainAtNextStep()
{
    QFETCH(int, code);
    QFETCH(int, subCode);

    WindowRig rig;
    const auto requests = [&rig, code, subCode] { return rig.count(MbPelkPdu::RequestCode(code), subCode); };
    struct Load
    {
        MbPelkPdu::RequestCode code;
        int subCode;
    };
    const Load loads[] = {{MbPelkPdu::GetInstants, -1},
                          {MbPelkPdu::SubRequest, MbPelkPdu::GetOptions},
                          {MbPelkPdu::GetSettings, -1}};

    // When the instrument gets each attempt, and how many poll cycles it
    // had seen by then.
    struct Attempt
    {
        qint64 at;
        int cycles;
    };
    QElapsedTimer clock;
    clock.start();
    QVector<Attempt> attempts;
    QObject::connect(&rig.server, &SimTcpServer::requestHandled, rig.window.get(), [&] {
        if (requests() > attempts.size())
            attempts.append({clock.elapsed(), rig.count(MbPelkPdu::GetZeroLevel)});
    });

    // Refused every time, the link staying up: tried again at each poll step
    // (the first retry may follow the set-up's attempt at once).
    rig.sim.setFault(SimInstrument::Fault::Exception, -1, code, subCode);
    rig.connectAndWait();
    RIG_TRY(attempts.size() >= 5);
    for (int i = 2; i < attempts.size(); ++i) {
        const Attempt &last = attempts.at(i - 1), &next = attempts.at(i);
        // The instant list's load takes the place of its cycle, paced as one.
        if (code == MbPelkPdu::GetInstants)
            QVERIFY2(next.at - last.at >= 400, qPrintable(QString::number(next.at - last.at)));
        else
            QVERIFY(next.cycles > last.cycles);
    }
    QCOMPARE(rig.identifications, 1);
    // Without its instant list the window does not poll; with it, it does.
    if (code == MbPelkPdu::GetInstants)
        QCOMPARE(rig.count(MbPelkPdu::GetZeroLevel), 0);
    else
        QVERIFY(rig.count(MbPelkPdu::GetZeroLevel) > 0);

    // Each list on its own: the two that loaded are not asked again.
    QVector<int> others;
    for (const Load &load : loads)
        others << rig.count(load.code, load.subCode);

    // Answered again: loaded once more, then polling goes on without it.
    rig.sim.clearFault();
    rig.waitCycles(2);
    const int settled = requests();
    rig.waitCycles(2);
    QCOMPARE(requests(), settled);
    if (code == MbPelkPdu::GetInstants)
        RIG_TRY(rig.storedRows(qApp->property("DeviceSn").toString(), QStringLiteral("instant")) > 0);
    for (int i = 0; i < 3; ++i) {
        if (loads[i].code != code || loads[i].subCode != subCode)
            QCOMPARE(rig.count(loads[i].code, loads[i].subCode), others.at(i));
    }
    QCOMPARE(rig.identifications, 1);
}

void TestMainWindowPoll::pausesWhileLinkIsDown()
{
    WindowRig rig;
    rig.connectAndWait();
    rig.waitCycles(1);
    // The next open attempt comes later than a pending cycle would start.
    rig.link->setTimings(RigResponseTimeoutMs, 700);

    const int from = rig.sim.requests.size();
    rig.server.dropAll();
    RIG_TRY_COMPARE(rig.identifications, 2);
    rig.waitCycles(3);

    // Nothing between the drop and the identification; then the list is
    // read again (not shown here), and the cycles and archive steps take
    // turns as before.
    const QString traffic = trafficFrom(rig.sim, from);
    QVERIFY2(QRegularExpression(QStringLiteral("^IA(Z+LA+)+Z*L?$")).match(traffic).hasMatch(), qPrintable(traffic));
}

void TestMainWindowPoll::resumesAfterServerComesBack()
{
    WindowRig rig;
    rig.connectAndWait();
    rig.waitCycles(1);
    const quint16 port = rig.server.port();

    // Every answer the program gets; a request that cannot go out while the
    // link is down gets one too (an error).
    int answers = 0;
    QObject::connect(rig.link, &ModbusConnect::onResponse, rig.window.get(), [&answers] { ++answers; });
    bool lost = false;
    QObject::connect(rig.link, &ModbusConnect::linkLost, rig.window.get(), [&lost] { lost = true; });
    // A loop that polls on while the link is down starts the next cycle's
    // wait inside each failed request's handler, and so never comes back to
    // this test: stop the run with the reason instead of hanging.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        qFatal("The poll loop ran on while the link was down: the wait through the down time never returned.");
    });
    watchdog.start(10000);

    rig.server.close();
    const int from = rig.sim.requests.size();
    // The request in flight fails and the open attempts fail; then, for
    // several poll intervals, the window sends nothing.
    RIG_TRY(lost);
    QTest::qWait(800);
    const int settled = answers;
    QTest::qWait(4 * InstantList::PollIntervalMs);
    watchdog.stop();
    QVERIFY2(answers == settled,
             qPrintable(QStringLiteral("%1 requests while the link was down").arg(answers - settled)));
    QVERIFY(!rig.dialog()->isVisible());

    QVERIFY(rig.server.listen(port));
    RIG_TRY_COMPARE(rig.identifications, 2);
    rig.waitCycles(3);
    const QString traffic = trafficFrom(rig.sim, from);
    QVERIFY2(QRegularExpression(QStringLiteral("^IA(Z+LA+)+Z*L?$")).match(traffic).hasMatch(), qPrintable(traffic));
}

void TestMainWindowPoll::runActionsFollowRunState_data()
{
    QTest::addColumn<bool>("control");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("runState");
    QTest::addColumn<bool>("autoEnabled");
    QTest::addColumn<bool>("onceEnabled");
    QTest::addColumn<bool>("stopEnabled");

    QTest::newRow("control, stopped") << true << 1 << 0 << true << true << false;
    QTest::newRow("control, running (1)") << true << 0 << 1 << false << false << true;
    QTest::newRow("control, running (5)") << true << 0 << 5 << false << false << true;
    QTest::newRow("control, not known") << true << 0 << -1 << false << false << false;
    QTest::newRow("control, 2 after stopped") << true << 0 << 2 << true << true << false;
    QTest::newRow("control, 2 after running") << true << 1 << 2 << false << false << true;
    for (int state : {0, 1, 5, -1, 2})
        QTest::addRow("no control, %d", state) << false << 0 << state << false << false << false;
}

void TestMainWindowPoll::runActionsFollowRunState()
{
    QFETCH(bool, control);
    QFETCH(int, before);
    QFETCH(int, runState);
    QFETCH(bool, autoEnabled);
    QFETCH(bool, onceEnabled);
    QFETCH(bool, stopEnabled);

    // One connected window serves every row.
    if (!runRig) {
        runRig = std::make_unique<WindowRig>();
        runRig->connectAndWait();
    }
    WindowRig &rig = *runRig;
    QVERIFY(QDir::setCurrent(rig.dir.path()));

    // Without control every other right is granted, and the run actions
    // start enabled as an earlier state left them: only the poll's handling
    // of the run state may disable them.
    rig.window->onNewAccessRights(AccessRights(control ? 0x10 : 0xFF & ~0x10));
    rig.sim.live.runState = qint8(before);
    rig.waitCycles(1);
    if (!control) {
        for (const char *name : {"actionAuto", "actionRunOnce", "actionStop"})
            rig.action(name)->setEnabled(true);
    }
    rig.sim.live.runState = qint8(runState);
    rig.waitCycles(2);

    QCOMPARE(rig.action("actionAuto")->isEnabled(), autoEnabled);
    QCOMPARE(rig.action("actionRunOnce")->isEnabled(), onceEnabled);
    QCOMPARE(rig.action("actionStop")->isEnabled(), stopEnabled);
    QCOMPARE(rig.identifications, 1);
}

void TestMainWindowPoll::cleanupTestCase()
{
    runRig.reset();
}

QTEST_MAIN(TestMainWindowPoll)
#include "tst_mainwindowpoll.moc"
