// The instant list over Modbus TCP to the simulated instrument: the load,
// then poll cycles started again from each end of cycle, as the main window
// does.
#include "InstantRig.h"
#include "tests/support/sim/SimTcpLink.h"

#include <QElapsedTimer>
#include <QtTest>

class TestInstantEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void loadThenPoll();
};

void TestInstantEndToEnd::loadThenPoll()
{
    SimInstrument instrument;
    instrument.fillDemo();
    SimTcpLink link(&instrument);
    QVERIFY(link.open(1000));
    Worker &worker = link.worker;
    InstantList list;
    connect(&list, &InstantList::sendRequest, &worker, &Worker::sendRequest);
    connect(&worker, &Worker::onResponse, &list, &InstantList::onResponse);

    const int cycles = 6;
    QStringList loads;
    int archStruct = 0;
    // Each start is the pacing clock's reading the cycle was started at: the
    // test process put aside between that reading and the request must not
    // shorten a gap.
    QElapsedTimer clock;
    clock.start();
    qint64 lastReading = 0;
    list.setPollClock([&] { return lastReading = clock.elapsed(); });
    QList<qint64> starts;
    connect(&list, &InstantList::onLoadArchStruct, this, [&] { ++archStruct; });
    connect(&list, &InstantList::sendRequest, this, [&](QModbusRequest request, quint64 *) {
        if (describeRequest(request) == "12/0")
            starts << lastReading;
    });
    connect(&list, &InstantList::onLoad, this, [&](QString err) {
        loads << err;
        if (loads.size() <= cycles && err.isEmpty())
            list.reload();
    });

    list.load();
    QTRY_COMPARE_WITH_TIMEOUT(loads.size(), cycles + 1, 20000);
    for (const QString &err : loads)
        QCOMPARE(err, QString());
    QCOMPARE(archStruct, 1);

    // The demo instrument: 10 instants on two pages, its archive structures
    // and readings at indexes 0 and 1.
    QCOMPARE(list.size(), 10);
    QCOMPARE(list.value(3).name, QString::fromUtf8("Концентрация одоранта, мг/м³"));
    QCOMPARE(list.value(3).canal, quint8(1));
    QCOMPARE(list.value(3).inArchCalibr, quint8(1));
    QCOMPARE(list.value(3).lastInstValue, 16.32);
    QCOMPARE(list.value(4).valueInt, qint64(instrument.valves.open));
    QCOMPARE(list.deviceTime, instrument.live.clock);
    QCOMPARE(list.history.size(), cycles);
    QCOMPARE(instrument.countOf(MbPelkPdu::GetInstants), 2);
    QCOMPARE(instrument.countOf(MbPelkPdu::GetLastInstantaneous), cycles);

    QCOMPARE(starts.size(), cycles);
    for (int i = 1; i < starts.size(); ++i)
        QVERIFY2(starts.at(i) - starts.at(i - 1) >= InstantList::PollIntervalMs,
                 qPrintable(QString::number(starts.at(i) - starts.at(i - 1))));
}

QTEST_GUILESS_MAIN(TestInstantEndToEnd)
#include "tst_instantendtoend.moc"
