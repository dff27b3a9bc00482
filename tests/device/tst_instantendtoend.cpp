// The instant list over Modbus TCP to the simulated instrument: the load,
// then poll cycles started again from each end of cycle, as the main window
// does.
#include "InstantRig.h"
#include "PollLoop.h"
#include "tests/support/sim/SimTcpLink.h"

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

    int archStruct = 0;
    connect(&list, &InstantList::onLoadArchStruct, this, [&] { ++archStruct; });
    const int cycles = 6;
    PollLoop loop(&list, cycles);

    list.load();
    QVERIFY2(QTest::qWaitFor([&] { return loop.done(); }, 20000), qPrintable(loop.ends.join(QLatin1Char('|'))));
    QVERIFY2(loop.fault().isEmpty(), qPrintable(loop.fault()));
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
}

QTEST_GUILESS_MAIN(TestInstantEndToEnd)
#include "tst_instantendtoend.moc"
