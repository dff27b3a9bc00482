// The pacing of poll cycles: start to start at least 500 ms, a wait that
// blocks instead of spinning, a monotonic pacing clock, and a load that
// comes during the wait taking precedence.
#include "InstantRig.h"
#include "link/MbPelkPdu.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QtTest>

namespace {

// Holds every request until the test lets the instrument answer it.
struct HoldingBus
{
    SimInstrument *instrument = nullptr;
    InstantList *list = nullptr;
    quint64 counter = 0;
    QList<QPair<quint64, QModbusRequest>> held;

    void attach(InstantList *target, SimInstrument *sim)
    {
        list = target;
        instrument = sim;
        QObject::connect(list, &InstantList::sendRequest, [this](QModbusRequest request, quint64 *pReqId) {
            *pReqId = ++counter;
            held.append({counter, request});
        });
    }

    void answerAll()
    {
        while (!held.isEmpty()) {
            const auto next = held.takeFirst();
            const SimInstrument::Outcome outcome = instrument->handle(next.second);
            ModbusPelkPdu pdu(*outcome.response);
            list->onResponse(next.first, QString(), &pdu);
        }
    }
};

} // namespace

class TestInstantPoll : public QObject
{
    Q_OBJECT

private slots:
    void cyclesStartApart();
    void waitBlocksAndServesEvents();
    void pacingFollowsMonotonicClockOnly();
    void loadDuringWaitWins();
    void reloadDuringWaitRunsOneCycle();
};

void TestInstantPoll::cyclesStartApart()
{
    InstantRig rig;
    // The pacing runs on real elapsed time; each start is taken as the clock
    // reading the cycle was started at, so that the test process being put
    // aside between that reading and the request cannot shorten a gap.
    QElapsedTimer clock;
    qint64 lastReading = 0;
    clock.start();
    rig.list.setPollClock([&] { return lastReading = clock.elapsed(); });
    QList<qint64> starts;
    connect(&rig.list, &InstantList::sendRequest, this, [&](QModbusRequest request, quint64 *) {
        if (describeRequest(request) == "12/0")
            starts << lastReading;
    });
    rig.list.reload();
    rig.list.reload();
    rig.list.reload();

    QCOMPARE(starts.size(), 3);
    // The first cycle waits one interval from the first call too.
    QVERIFY2(starts.at(0) >= InstantList::PollIntervalMs, qPrintable(QString::number(starts.at(0))));
    for (int i = 1; i < starts.size(); ++i)
        QVERIFY2(starts.at(i) - starts.at(i - 1) >= InstantList::PollIntervalMs,
                 qPrintable(QString::number(starts.at(i) - starts.at(i - 1))));
    QCOMPARE(rig.loads, (QStringList{"", "", ""}));
}

void TestInstantPoll::waitBlocksAndServesEvents()
{
    InstantRig rig;
    rig.bus.deferred = true;
    QStringList order;
    connect(&rig.list, &InstantList::sendRequest, this, [&](QModbusRequest request, quint64 *) {
        order << describeRequest(request);
    });

    // Another component on the same bus, and a timer, both due during the wait.
    quint64 neighbourPending = 0;
    connect(&rig.bus, &SimBus::onResponse, this, [&](qulonglong id, QString, ModbusPelkPdu *) {
        if (id != 0 && id == neighbourPending) {
            neighbourPending = 0;
            order << "neighbour answered";
        }
    });
    QTimer::singleShot(50, this, [&] { order << "timer"; });
    QTimer::singleShot(120, this, [&] {
        MbPelkPdu::ReqGetCRC request;
        rig.bus.sendRequest(QModbusRequest(MbPelkPdu::toPdu(request)), &neighbourPending);
    });

    // Event loop passes while the cycle waits: a spinning wait makes
    // thousands in half a second, a blocking one about one per event.
    int passes = 0;
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    const auto countAwake = connect(dispatcher, &QAbstractEventDispatcher::awake, this, [&] { ++passes; });
    const auto countBlock = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [&] { ++passes; });
    rig.list.reload();
    disconnect(countAwake);
    disconnect(countBlock);

    QVERIFY2(passes < 100, qPrintable(QString::number(passes)));
    QCOMPARE(order, (QStringList{"timer", "neighbour answered", "12/0"}));
    QTRY_COMPARE(rig.loads.size(), 1);
}

void TestInstantPoll::pacingFollowsMonotonicClockOnly()
{
    // Real time passing, more than an interval of it (all that the
    // computer's clock can show), does not end the wait; only the pacing
    // clock does.
    InstantRig rig;
    qint64 pacingNow = 1000;
    rig.list.setPollClock([&] { return pacingNow; });
    const int advanceAt = InstantList::PollIntervalMs + 200;
    QStringList sentBeforeAdvance{"not run"};
    QTimer::singleShot(advanceAt, this, [&] {
        sentBeforeAdvance = rig.requests();
        pacingNow += InstantList::PollIntervalMs;
    });
    QElapsedTimer real;
    real.start();
    rig.list.reload();

    QCOMPARE(sentBeforeAdvance, QStringList());
    QVERIFY(real.elapsed() >= advanceAt);
    QCOMPARE(rig.requests(), (QStringList{"12/0", "19/0"}));
}

void TestInstantPoll::loadDuringWaitWins()
{
    SimInstrument instrument;
    instrument.instants.items = simItems(3, 1);
    InstantList list;
    HoldingBus bus;
    bus.attach(&list, &instrument);
    QStringList events;
    connect(&list, &InstantList::onLoad, this, [&](QString err) { events << "load:" + err; });
    connect(&list, &InstantList::onLoadArchStruct, this, [&] { events << "archStruct"; });

    qint64 pacingNow = 0;
    list.setPollClock([&] { return pacingNow; });
    QTimer::singleShot(30, this, [&] { list.load(); });
    QTimer::singleShot(60, this, [&] { pacingNow += 10 * InstantList::PollIntervalMs; });
    list.reload();
    // The poll cycle stood down: only the load's first request is out, and
    // it is still the one the list waits for.
    QCOMPARE(bus.held.size(), 1);
    QCOMPARE(describeRequest(bus.held.first().second), QString("4/0"));

    bus.answerAll();
    QStringList sent;
    for (const QModbusRequest &request : instrument.requests)
        sent << describeRequest(request);
    QCOMPARE(sent, (QStringList{"4/0", "5/0/0", "5/5/1"}));
    QCOMPARE(events, (QStringList{"archStruct", "load:"}));
    QCOMPARE(list.size(), 3);
}

void TestInstantPoll::reloadDuringWaitRunsOneCycle()
{
    InstantRig rig;
    qint64 pacingNow = 0;
    rig.list.setPollClock([&] { return pacingNow; });
    QTimer::singleShot(30, this, [&] { rig.list.reload(); });
    QTimer::singleShot(60, this, [&] { pacingNow += InstantList::PollIntervalMs; });
    rig.list.reload();
    QTest::qWait(150);
    QCOMPARE(rig.requests(), (QStringList{"12/0", "19/0"}));
    QCOMPARE(rig.loads, QStringList{""});
}

QTEST_GUILESS_MAIN(TestInstantPoll)
#include "tst_instantpoll.moc"
