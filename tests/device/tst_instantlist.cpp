// The instant list on the bus fake: the load and poll chains, how each
// answer kind is applied, the snapshot queue and malformed answers.
#include "InstantRig.h"
#include "link/LeWriter.h"
#include "link/MbPelkPdu.h"

#include <QtTest>

using ArchParams = QVector<SimInstants::ArchParam>;

// Registered so that Fault and ArchParams can be QTest data columns.
Q_DECLARE_METATYPE(SimInstrument::Fault)
Q_DECLARE_METATYPE(ArchParams)

namespace {

// Prefix of the error with which every malformed answer ends its chain.
const QString BadAnswer = QString::fromUtf8("Неверный ответ прибора: ");

// Each item as "id:inArchInstant/canal/inArchCalibr limitFlags".
QStringList itemStates(const InstantList &list)
{
    // Walks the items in key order, so the strings do not depend on the order the answers brought
    // the items in.
    QStringList states;
    for (auto it = list.cbegin(); it != list.cend(); ++it)
        states << QStringLiteral("%1:%2/%3/%4 %5")
                      .arg(it.key())
                      .arg(it->inArchInstant)
                      .arg(it->canal)
                      .arg(it->inArchCalibr)
                      .arg(it->limitFlags);
    return states;
}

// A valid live-value answer for feeding the list by hand.
ModbusPelkPdu zeroLevelAnswer()
{
    // Three zero bytes and 65 more zero bytes under the GetZeroLevel code, passed through
    // QModbusResponse as the bus would deliver it; laterAnswersIgnored feeds it to onResponse by
    // hand.
    LeWriter w;
    w.writeU8(0);
    w.writeU8(0);
    w.writeU8(0);
    w.writeBytes(QByteArray(65, '\0'));
    ModbusPelkPdu pdu;
    pdu.pelkCode = MbPelkPdu::GetZeroLevel;
    pdu.payload = w.data();
    pdu.initData();
    return ModbusPelkPdu(QModbusResponse(pdu));
}

} // namespace

class TestInstantList : public QObject
{
    Q_OBJECT

private slots:
    void loadChain_data();
    void loadChain();
    void pollChain_data();
    void pollChain();
    void lastInstantaneousIndexRotates();
    void newLoadReplacesRunningChain();

    void instantsApplied();
    void archStructMarksKnownIdsOnly_data();
    void archStructMarksKnownIdsOnly();
    void zeroLevelApplied();
    void lastInstantaneousApplied();
    void lastInstantaneousWithoutReading();
    void instantName();

    void snapshotQueueKeepsTen();
    void loadStartsFromEmptyList();

    void busErrorEndsChain_data();
    void busErrorEndsChain();
    void reloadRunsFailedLoadAgain_data();
    void reloadRunsFailedLoadAgain();
    void laterAnswersIgnored();
    void loadAgainReadsTheListWithItsNextCycle();
    void readAgainHoldsWhatTheInstrumentListsNow_data();
    void readAgainHoldsWhatTheInstrumentListsNow();
    void malformedAnswer_data();
    void malformedAnswer();
    void endlessMore_data();
    void endlessMore();
};

void TestInstantList::loadChain_data()
{
    // Requests read as code/page or code/type/page: 4 is GetInstants, 5 is GetArchStruct for
    // archive type 0 or 5.
    QTest::addColumn<int>("instants");
    QTest::addColumn<int>("instantArchive");
    QTest::addColumn<int>("calibrationArchive");
    QTest::addColumn<QStringList>("expected");

    // 8 instants and 11 structure records fill a page.
    QTest::newRow("empty instrument") << 0 << 0 << 0 << QStringList{"4/0", "5/0/0", "5/5/1"};
    QTest::newRow("one page each") << 8 << 11 << 11 << QStringList{"4/0", "5/0/0", "5/5/1"};
    // 9 instants take pages 0 and 1; each structure type still fits on one page.
    QTest::newRow("further instants page") << 9 << 3 << 2 << QStringList{"4/0", "4/1", "5/0/0", "5/5/1"};
    // 23 type-0 records take 11 + 11 + 1 over pages 0 to 2; 12 type-5 records take pages 1 and 2,
    // since type-5 pages start at 1.
    QTest::newRow("further structure pages")
        << 3 << 23 << 12 << QStringList{"4/0", "5/0/0", "5/0/1", "5/0/2", "5/5/1", "5/5/2"};
}

void TestInstantList::loadChain()
{
    QFETCH(int, instants);
    QFETCH(int, instantArchive);
    QFETCH(int, calibrationArchive);
    QFETCH(QStringList, expected);

    InstantRig rig;
    rig.instrument.instants.items = simItems(instants);
    // Records are {id, channel}: ids 1..n on channel 1 in type 0 and on channel 0 in type 5.
    for (int i = 0; i < instantArchive; ++i)
        rig.instrument.instants.archStruct[0].append({i + 1, 1});
    for (int i = 0; i < calibrationArchive; ++i)
        rig.instrument.instants.archStruct[5].append({i + 1, 0});

    rig.list.load();
    QCOMPARE(rig.requests(), expected);
    // archStruct is signalled once the structures are in, before the load completes with an empty
    // error.
    QCOMPARE(rig.events, (QStringList{"archStruct", "load:"}));
    QCOMPARE(rig.list.size(), instants);
}

void TestInstantList::pollChain_data()
{
    // Poll chain: GetZeroLevel (12) pages, then one GetLastInstantaneous (19) request.
    QTest::addColumn<int>("liveRows");
    QTest::addColumn<QStringList>("expected");

    // 38 rows fill a live-value page.
    QTest::newRow("no rows") << 0 << QStringList{"12/0", "19/0"};
    QTest::newRow("one page") << 38 << QStringList{"12/0", "19/0"};
    // 77 rows take 38 + 38 + 1 over pages 0 to 2.
    QTest::newRow("three pages") << 77 << QStringList{"12/0", "12/1", "12/2", "19/0"};
}

void TestInstantList::pollChain()
{
    QFETCH(int, liveRows);
    QFETCH(QStringList, expected);

    InstantRig rig;
    rig.unpaced();
    rig.instrument.instants.items = simItems(liveRows);
    // A list that was never loaded goes straight to polling on reload.
    rig.list.reload();
    QCOMPARE(rig.requests(), expected);
    QCOMPARE(rig.events, QStringList{"load:"});
    // Each live page leaves one snapshot in history, so there is one fewer snapshot than there are
    // requests.
    QCOMPARE(rig.list.history.size(), expected.size() - 1);
}

void TestInstantList::lastInstantaneousIndexRotates()
{
    InstantRig rig;
    rig.unpaced();
    rig.list.load();
    for (int i = 0; i < 7; ++i)
        rig.list.reload();
    rig.list.load();
    rig.list.reload();

    QStringList indexes;
    for (const QString &request : rig.requests())
        if (request.startsWith("19/"))
            indexes << request.mid(3);
    // Seven cycles after a load give 0 to 4, then 0 and 1: the index runs over five values, and a
    // new load sets it back to 0.
    QCOMPARE(indexes, (QStringList{"0", "1", "2", "3", "4", "0", "1", "0"}));
}

void TestInstantList::newLoadReplacesRunningChain()
{
    InstantRig rig;
    // Answers come later from the event loop, so the second load starts while the first request is
    // still out.
    rig.bus.deferred = true;
    rig.list.load();
    rig.list.load();
    QTRY_COMPARE(rig.loads.size(), 1);
    // Lets any late answer of the first chain arrive before the checks.
    QTest::qWait(20);
    // Both loads sent page 0, but only one chain went on and only one load was signalled: the
    // first chain's answer moves nothing.
    QCOMPARE(rig.requests(), (QStringList{"4/0", "4/0", "5/0/0", "5/5/1"}));
    QCOMPARE(rig.events, (QStringList{"archStruct", "load:"}));
}

void TestInstantList::instantsApplied()
{
    InstantRig rig;
    // live is {clock, mode, run state, error word}, as the checks below read it.
    rig.instrument.live = {1800000000u, -77, 5, 0x0F};
    SimInstants::Item item = simItem(-3, 12.5f);
    item.name = QString(80, QLatin1Char('n')); // fills the field: no NUL
    item.valueInt = -1234567890123LL;
    item.lowLimit = -1.5f;
    item.highLimit = 99.25f;
    item.limitFlags = 0x81;
    // Ids 10..18 plus -3: ten items over two pages of eight.
    rig.instrument.instants.items = simItems(9, 10);
    rig.instrument.instants.items.append(item);
    rig.list.errCode = 0xABCD;

    rig.list.load();
    QCOMPARE(rig.loads, QStringList{""});
    QCOMPARE(rig.list.keys().size(), 10);
    QCOMPARE(rig.list.deviceTime, 1800000000u);
    QCOMPARE(rig.list.currentMode, -77LL);
    QCOMPARE(rig.list.runState, qint8(5));
    QCOMPARE(rig.list.errCode, quint64(0xABCD)); // only live pages bring it

    const InstantItem got = rig.list.value(-3);
    QCOMPARE(got.id, -3LL);
    QCOMPARE(got.name, item.name);
    QCOMPARE(got.curTime, item.time);
    QCOMPARE(got.value, 12.5f);
    QCOMPARE(got.valueInt, -1234567890123LL);
    QCOMPARE(got.lowLimit, -1.5f);
    QCOMPARE(got.highLimit, 99.25f);
    QCOMPARE(got.limitFlags, quint8(0x81));
    QCOMPARE(got.inArchInstant, quint8(0));
    // Items from simItems are named after their id.
    QCOMPARE(rig.list.value(18).name, QString::fromUtf8("Параметр 18"));
}

void TestInstantList::archStructMarksKnownIdsOnly_data()
{
    QTest::addColumn<int>("pageType"); // the type the answer says it describes
    QTest::addColumn<int>("canal");
    QTest::addColumn<int>("instantFlag");
    QTest::addColumn<int>("calibrationFlag");

    // -1 leaves the answers alone: id 2 gets channel 3 from type 0 and both flags, and the
    // calibration page sets no channel.
    QTest::newRow("as asked") << -1 << 3 << 1 << 1;
    // Both pages claim type 5: only the calibration flag is set, and no channel.
    QTest::newRow("pages of type 5 only") << 5 << 0 << 0 << 1;
    // The page says what it describes: the second one, asked as type 5, sets the channel last.
    QTest::newRow("pages of type 0 only") << 0 << 7 << 1 << 0;
    // A page claiming a type other than 0 or 5 marks nothing.
    QTest::newRow("pages of another type") << 2 << 0 << 0 << 0;
}

void TestInstantList::archStructMarksKnownIdsOnly()
{
    QFETCH(int, pageType);
    QFETCH(int, canal);
    QFETCH(int, instantFlag);
    QFETCH(int, calibrationFlag);

    InstantRig rig;
    rig.instrument.instants.items = simItems(2, 1);
    // Ids 99 and 98 are not in the list, and the structure pages must not add them.
    rig.instrument.instants.archStruct[0] = {{2, 3}, {99, 4}};
    rig.instrument.instants.archStruct[5] = {{98, 1}, {2, 7}};
    if (pageType >= 0) {
        // Overwrites the first payload byte, which names the type a structure page describes.
        rig.instrument.instants.tamper = [pageType](MbPelkPdu::RequestCode code, QByteArray &payload) {
            if (code == MbPelkPdu::GetArchStruct)
                payload[0] = char(pageType);
        };
    }
    rig.list.load();
    QCOMPARE(rig.loads, QStringList{""});
    // Only the listed ids 1 and 2 remain.
    QCOMPARE(rig.list.keys(), (QList<long long>{1, 2}));
    const InstantItem item = rig.list.value(2);
    QCOMPARE(int(item.canal), canal);
    QCOMPARE(int(item.inArchInstant), instantFlag);
    QCOMPARE(int(item.inArchCalibr), calibrationFlag);
    // Item 1 is in neither structure.
    QCOMPARE(int(rig.list.value(1).inArchInstant), 0);
}

void TestInstantList::zeroLevelApplied()
{
    InstantRig rig;
    rig.unpaced();
    rig.instrument.instants.items = simItems(3, 1);
    rig.list.load();
    InstantItem before = rig.list.value(2);
    before.canal = 6; // what the load found stays
    // Written back into the map, so the poll can be shown to keep the channel.
    rig.list[2] = before;

    SimInstants &sim = rig.instrument.instants;
    sim.items[1].time = 1900000000;
    sim.items[1].value = -4.75f;
    sim.items[1].valueInt = 77;
    sim.items[1].lowLimit = 1000; // not in live pages
    SimInstants::Item unknown = simItem(500, 3.25f);
    // listed = false: id 500 comes in live pages but not in the instants list.
    unknown.listed = false;
    sim.items.append(unknown);
    sim.adcIndex = 7;
    for (int i = 0; i < 10; ++i)
        sim.adcRing[i] = 0.25f * i;
    sim.adcCounter = 0xBEEF;
    // The error word, with bits 0 and 63 set, comes only from the live page.
    rig.instrument.live = {1900000005u, 12, 1, 0x8000000000000001ULL};

    rig.list.reload();
    QCOMPARE(rig.loads, (QStringList{"", ""}));
    QCOMPARE(rig.list.size(), 3);
    QCOMPARE(rig.list.deviceTime, 1900000005u);
    QCOMPARE(rig.list.currentMode, 12LL);
    QCOMPARE(rig.list.runState, qint8(1));
    QCOMPARE(rig.list.errCode, 0x8000000000000001ULL);

    const InstantItem item = rig.list.value(2);
    QCOMPARE(item.curTime, 1900000000u);
    QCOMPARE(item.value, -4.75f);
    QCOMPARE(item.valueInt, 77LL);
    // Live pages carry time, value and integer value; the limit, channel and name stay as the load
    // set them.
    QCOMPARE(item.lowLimit, before.lowLimit);
    QCOMPARE(item.canal, quint8(6));
    QCOMPARE(item.name, before.name);

    QCOMPARE(rig.list.history.size(), 1);
    const InstantsForGraphItem *snapshot = rig.list.history.first();
    // The snapshot time is the host clock at the answer, checked to within a minute.
    QVERIFY(qAbs(snapshot->time - QDateTime::currentMSecsSinceEpoch()) < 60000);
    QCOMPARE(snapshot->adcIndex, quint8(7));
    QCOMPARE(snapshot->adcRing[9], 2.25f);
    QCOMPARE(snapshot->adcCounter, quint16(0xBEEF));
    QCOMPARE(snapshot->errCode, 0x8000000000000001ULL);
    // Rows hold all four live rows, including id 500, which the list does not have.
    QCOMPARE(snapshot->rows.size(), 4);
    QCOMPARE(snapshot->rows.at(1).id, 2LL);
    QCOMPARE(snapshot->rows.at(1).value, -4.75f);
    QCOMPARE(snapshot->rows.at(3).id, 500LL); // kept though the list has no 500
    QCOMPARE(snapshot->rows.at(3).curTime, unknown.time);
    QCOMPARE(snapshot->rows.at(3).value, 3.25f);
    QCOMPARE(snapshot->rows.at(3).valueInt, 5000LL);
    QVERIFY(!rig.list.contains(500));
}

void TestInstantList::lastInstantaneousApplied()
{
    InstantRig rig;
    rig.unpaced();
    rig.instrument.instants.items = simItems(3, 1);
    // A reading at index 0: its time and id/value pairs; 404 is unknown and id 2 has no value.
    rig.instrument.instants.lastReadings[0] = {1750000000u, {{3, 2.5e-7}, {404, 1.0}, {1, -16.25}}};
    rig.list.load();
    rig.instrument.live.clock = 1750000100u;
    rig.list.reload();

    QCOMPARE(rig.loads, (QStringList{"", ""}));
    QCOMPARE(rig.list.deviceTime, 1750000100u);
    QCOMPARE(rig.list.value(3).lastInstTime, 1750000000u);
    QCOMPARE(rig.list.value(3).lastInstValue, 2.5e-7);
    QCOMPARE(rig.list.value(1).lastInstValue, -16.25);
    // An item without a value in the reading keeps lastInstTime 0.
    QCOMPARE(rig.list.value(2).lastInstTime, 0u);
    QVERIFY(!rig.list.contains(404));
}

void TestInstantList::lastInstantaneousWithoutReading()
{
    InstantRig rig;
    rig.unpaced();
    rig.instrument.instants.items = simItems(2, 1);
    rig.list.load();
    rig.instrument.live.clock = 1760000000u;
    rig.instrument.instants.lastReadings.clear();
    // A reading-less answer stops after its valid byte.
    rig.instrument.instants.tamper = [](MbPelkPdu::RequestCode code, QByteArray &payload) {
        if (code == MbPelkPdu::GetLastInstantaneous)
            QCOMPARE(payload.size(), 6);
    };
    rig.list.reload();
    QCOMPARE(rig.loads, (QStringList{"", ""}));
    QCOMPARE(rig.list.deviceTime, 1760000000u);
    QCOMPARE(rig.list.value(1).lastInstTime, 0u);
}

void TestInstantList::instantName()
{
    InstantRig rig;
    rig.instrument.instants.items = simItems(2, 41);
    rig.list.load();
    QCOMPARE(rig.list.instantName(42), QString::fromUtf8("Параметр 42"));
    const QString none = rig.list.instantName(7);
    // An unknown id gives an empty string, not a null one.
    QVERIFY(none.isEmpty() && !none.isNull());
}

void TestInstantList::snapshotQueueKeepsTen()
{
    InstantRig rig;
    rig.unpaced();
    // Eleven cycles mark their snapshots with the ADC counter; the limit drops the oldest, counter
    // 0.
    for (int cycle = 0; cycle < 11; ++cycle) {
        rig.instrument.instants.adcCounter = quint16(cycle);
        rig.list.reload();
    }
    QCOMPARE(rig.list.history.size(), InstantList::historyLimit);
    QCOMPARE(rig.list.history.first()->adcCounter, quint16(1));
    QCOMPARE(rig.list.history.last()->adcCounter, quint16(10));

    // A consumer takes from the front and owns what it takes.
    delete rig.list.history.takeFirst();
    // After one snapshot is taken, the next cycle fills up to the limit again and drops counter 1.
    rig.list.reload();
    QCOMPARE(rig.list.history.size(), InstantList::historyLimit);
    QCOMPARE(rig.list.history.first()->adcCounter, quint16(2));
    // The rest is deleted with the list (the leak checker watches).
}

void TestInstantList::loadStartsFromEmptyList()
{
    InstantRig rig;
    rig.instrument.instants.items = simItems(3, 1);
    rig.list.load();
    QCOMPARE(rig.list.keys(), (QList<long long>{1, 2, 3}));

    // The second load clears the first one's items rather than merging.
    rig.instrument.instants.items = simItems(2, 10);
    rig.list.load();
    QCOMPARE(rig.list.keys(), (QList<long long>{10, 11}));
}

void TestInstantList::busErrorEndsChain_data()
{
    // failingCode is refused with exception 4; poll picks reload over load.
    QTest::addColumn<int>("failingCode");
    QTest::addColumn<bool>("poll");
    QTest::addColumn<QStringList>("expected");

    // The chain ends at the refused request: nothing after it is sent.
    QTest::newRow("instants") << int(MbPelkPdu::GetInstants) << false << QStringList{"4/0"};
    QTest::newRow("structure") << int(MbPelkPdu::GetArchStruct) << false << QStringList{"4/0", "5/0/0"};
    QTest::newRow("live values") << int(MbPelkPdu::GetZeroLevel) << true << QStringList{"12/0"};
    QTest::newRow("last instantaneous")
        << int(MbPelkPdu::GetLastInstantaneous) << true << QStringList{"12/0", "19/0"};
}

void TestInstantList::busErrorEndsChain()
{
    QFETCH(int, failingCode);
    QFETCH(bool, poll);
    QFETCH(QStringList, expected);

    InstantRig rig;
    rig.unpaced();
    rig.instrument.exceptionCode = 4;
    rig.instrument.setFault(SimInstrument::Fault::Exception, 1, failingCode);
    if (poll)
        rig.list.reload();
    else
        rig.list.load();
    QCOMPARE(rig.requests(), expected);
    QCOMPARE(rig.loads.size(), 1);
    QVERIFY2(rig.loads.first().contains("Modbus exception: 0x4"), qPrintable(rig.loads.first()));
    // No failed chain signals archStruct.
    QCOMPARE(rig.archStructSignals, 0);
}

void TestInstantList::reloadRunsFailedLoadAgain_data()
{
    QTest::addColumn<SimInstrument::Fault>("fault");
    QTest::addColumn<int>("failingCode");

    QTest::newRow("instants refused") << SimInstrument::Fault::Exception << int(MbPelkPdu::GetInstants);
    // Fault kinds: a refusal, a short payload, and an answer under another code.
    QTest::newRow("instants short") << SimInstrument::Fault::ShortPayload << int(MbPelkPdu::GetInstants);
    QTest::newRow("structure refused") << SimInstrument::Fault::Exception << int(MbPelkPdu::GetArchStruct);
    QTest::newRow("structure with another code")
        << SimInstrument::Fault::WrongPelkCode << int(MbPelkPdu::GetArchStruct);
}

void TestInstantList::reloadRunsFailedLoadAgain()
{
    QFETCH(SimInstrument::Fault, fault);
    QFETCH(int, failingCode);

    InstantRig rig;
    rig.unpaced();
    rig.instrument.instants.items = simItems(3, 1);
    rig.instrument.setFault(fault, 1, failingCode);
    rig.list.load();
    QCOMPARE(rig.loads.size(), 1);
    QVERIFY(!rig.loads.first().isEmpty());

    // The next poll cycle is the load again, whole.
    rig.instrument.requests.clear();
    rig.list.reload();
    // The whole load runs again, not a poll.
    QCOMPARE(rig.requests(), (QStringList{"4/0", "5/0/0", "5/5/1"}));
    QCOMPARE(rig.events.mid(rig.events.size() - 2), (QStringList{"archStruct", "load:"}));
    QCOMPARE(rig.list.keys(), (QList<long long>{1, 2, 3}));

    // Once it has completed, cycles poll; a failed cycle stays a cycle.
    rig.instrument.requests.clear();
    rig.instrument.setFault(SimInstrument::Fault::Exception, 1, MbPelkPdu::GetZeroLevel);
    rig.list.reload();
    rig.list.reload();
    // One 12/0 alone, then 12/0 and 19/0: the refused cycle did not turn the next reload into a
    // load.
    QCOMPARE(rig.requests(), (QStringList{"12/0", "12/0", "19/0"}));
}

void TestInstantList::loadAgainReadsTheListWithItsNextCycle()
{
    InstantRig rig;
    rig.unpaced();
    rig.instrument.instants.items = simItems(3, 1);
    // loadState runs NotStarted, then Running, then Done or Failed.
    QCOMPARE(rig.list.loadState, LoadState::NotStarted);
    rig.list.load();
    QCOMPARE(rig.list.loadState, LoadState::Done);

    // The instrument changed a limit; what the list holds stands no more.
    rig.instrument.instants.items[1].lowLimit = 42.0f;
    // loadAgain only marks the list; nothing is sent until the next reload.
    rig.list.loadAgain();
    QCOMPARE(rig.list.loadState, LoadState::NotStarted);

    // The next cycle reads the list; meanwhile it keeps its items.
    rig.bus.deferred = true;
    rig.instrument.requests.clear();
    rig.list.reload();
    // Running while the answers are deferred; the old items stay until the new read is done.
    QCOMPARE(rig.list.loadState, LoadState::Running);
    QCOMPARE(rig.list.keys(), (QList<long long>{1, 2, 3}));
    QTRY_COMPARE(rig.list.loadState, LoadState::Done);
    QCOMPARE(rig.requests(), (QStringList{"4/0", "5/0/0", "5/5/1"}));
    // The new low limit came in with the reread.
    QCOMPARE(rig.list.value(2).lowLimit, 42.0f);

    // A load that stops is not done; it runs again with the next cycle.
    rig.instrument.setFault(SimInstrument::Fault::Exception, 1, MbPelkPdu::GetArchStruct);
    rig.list.loadAgain();
    rig.list.reload();
    // A refused structure page leaves Failed; the following reload runs the load again, to Done.
    QTRY_COMPARE(rig.list.loadState, LoadState::Failed);
    rig.list.reload();
    QTRY_COMPARE(rig.list.loadState, LoadState::Done);
    // Polls do not touch it.
    rig.list.reload();
    // Once it is done, reload polls again, so the last request is 19/0.
    QTRY_COMPARE(rig.requests().last(), QStringLiteral("19/0"));
    QCOMPARE(rig.list.loadState, LoadState::Done);
}

void TestInstantList::readAgainHoldsWhatTheInstrumentListsNow_data()
{
    // Before the read: items 1, 2, 3 (limit flags = id); 1 and 2 in the
    // instant archive on channels 1 and 2, 2 in the calibration archive.
    QTest::addColumn<QVector<qint64>>("listed"); // what the instrument lists then
    QTest::addColumn<ArchParams>("instantArchive");
    QTest::addColumn<ArchParams>("calibrationArchive");
    QTest::addColumn<int>("stopsAt"); // request code refused once, or 0
    // What the instrument lists once the stopped read has failed: the read
    // that completes must not keep what only the stopped one listed.
    QTest::addColumn<QVector<qint64>>("listedAfterStop");
    QTest::addColumn<QStringList>("expected");

    // Starting structures: ids 1 and 2 on channels 1 and 2 in type 0, and id 2 in type 5.
    const ArchParams sameInstant{{1, 1}, {2, 2}};
    const ArchParams sameCalibration{{2, 0}};
    // States as id:instant/channel/calibration limitFlags.
    const QStringList before{"1:1/1/0 1", "2:1/2/1 2", "3:0/0/0 3"};

    const QVector<qint64> all{1, 2, 3};
    QTest::newRow("unchanged") << all << sameInstant << sameCalibration << 0 << all << before;
    // The structures still name it: it is gone all the same.
    QTest::newRow("no longer listed") << QVector<qint64>{1, 3} << sameInstant << sameCalibration << 0
                                      << QVector<qint64>{1, 3} << QStringList{"1:1/1/0 1", "3:0/0/0 3"};
    QTest::newRow("none listed") << QVector<qint64>{} << sameInstant << sameCalibration << 0 << QVector<qint64>{}
                                 << QStringList{};
    // Id 2 drops out of both archives, so its flags and channel fall back to 0.
    QTest::newRow("out of both archives") << all << ArchParams{{1, 1}} << ArchParams{} << 0 << all
                                          << QStringList{"1:1/1/0 1", "2:0/0/0 2", "3:0/0/0 3"};
    // Id 2 moves to channel 4, and id 3 joins the calibration archive.
    QTest::newRow("another channel, into calibration")
        << all << ArchParams{{1, 1}, {2, 4}} << ArchParams{{2, 0}, {3, 0}} << 0 << all
        << QStringList{"1:1/1/0 1", "2:1/4/1 2", "3:0/0/1 3"};
    // Id 4 is unlisted at the first load, is listed now, and is placed on channel 3.
    QTest::newRow("a new one") << QVector<qint64>{1, 2, 3, 4} << ArchParams{{1, 1}, {2, 2}, {4, 3}}
                               << sameCalibration << 0 << QVector<qint64>{1, 2, 3, 4}
                               << QStringList{"1:1/1/0 1", "2:1/2/1 2", "3:0/0/0 3", "4:1/3/0 4"};
    // A read that stops leaves the list as it was; the next cycle reads it whole.
    QTest::newRow("stops at the structures") << QVector<qint64>{1, 3} << ArchParams{{1, 5}} << ArchParams{} << 5
                                             << QVector<qint64>{1, 3} << QStringList{"1:1/5/0 1", "3:0/0/0 3"};
    // The instants request (code 4) is refused once; the next read completes.
    QTest::newRow("stops at the items") << QVector<qint64>{1, 3} << sameInstant << sameCalibration << 4
                                        << QVector<qint64>{1, 3} << QStringList{"1:1/1/0 1", "3:0/0/0 3"};
    // The stopped read had listed 2 before it failed.
    QTest::newRow("stopped read listed one the next does not")
        << all << sameInstant << sameCalibration << 5 << QVector<qint64>{1, 3}
        << QStringList{"1:1/1/0 1", "3:0/0/0 3"};
}

void TestInstantList::readAgainHoldsWhatTheInstrumentListsNow()
{
    QFETCH(QVector<qint64>, listed);
    QFETCH(ArchParams, instantArchive);
    QFETCH(ArchParams, calibrationArchive);
    QFETCH(int, stopsAt);
    QFETCH(QVector<qint64>, listedAfterStop);
    QFETCH(QStringList, expected);

    InstantRig rig;
    rig.unpaced();
    // One item a page, so that a read runs over several answers.
    rig.instrument.instants.instantsPerPage = 1;
    rig.instrument.instants.archStructPerPage = 1;
    rig.instrument.instants.items = simItems(4, 1);
    // Item 4 is not listed at the first load.
    rig.instrument.instants.items[3].listed = false;
    rig.instrument.instants.archStruct[0] = {{1, 1}, {2, 2}};
    rig.instrument.instants.archStruct[5] = {{2, 0}};
    rig.list.load();
    const QStringList before = itemStates(rig.list);
    QCOMPARE(before, (QStringList{"1:1/1/0 1", "2:1/2/1 2", "3:0/0/0 3"}));

    for (SimInstants::Item &item : rig.instrument.instants.items)
        item.listed = listed.contains(item.id);
    rig.instrument.instants.archStruct[0] = instantArchive;
    rig.instrument.instants.archStruct[5] = calibrationArchive;
    if (stopsAt != 0)
        rig.instrument.setFault(SimInstrument::Fault::Exception, 1, stopsAt, -1, 1);
    rig.list.loadAgain();

    // While the read runs, the list keeps what it held.
    rig.bus.deferred = true;
    rig.list.reload();
    QCOMPARE(rig.list.loadState, LoadState::Running);
    QCOMPARE(itemStates(rig.list), before);
    // Waits for the read to end, whether it stops or completes.
    QTRY_VERIFY(rig.list.loadState != LoadState::Running);
    if (stopsAt != 0) {
        QCOMPARE(rig.list.loadState, LoadState::Failed);
        QCOMPARE(itemStates(rig.list), before);
        // Changes the listing between the stopped read and the next one, so a leftover from the
        // stopped read would show.
        for (SimInstants::Item &item : rig.instrument.instants.items)
            item.listed = listedAfterStop.contains(item.id);
        rig.list.reload();
        QTRY_VERIFY(rig.list.loadState != LoadState::Running);
    }
    QCOMPARE(rig.list.loadState, LoadState::Done);
    QCOMPARE(itemStates(rig.list), expected);
    QCOMPARE(rig.events.mid(rig.events.size() - 2), (QStringList{"archStruct", "load:"}));
}

void TestInstantList::laterAnswersIgnored()
{
    InstantRig rig;
    rig.unpaced();
    // The first request of the cycle is refused, which ends it.
    rig.instrument.setFault(SimInstrument::Fault::Exception, 1);
    rig.list.reload();
    QCOMPARE(rig.loads.size(), 1);

    // The failed request's number again, and an answer without a number.
    ModbusPelkPdu pdu = zeroLevelAnswer();
    // An answer under the failed request's id: the chain is over and takes nothing in.
    rig.list.onResponse(rig.bus.lastReqId(), QString(), &pdu);
    // Id 0 with an error text and no PDU, then id 0 with a good PDU: both are dropped.
    rig.list.onResponse(0, QStringLiteral("Worker::onDeviceResponse: reply == NULL"), nullptr);
    rig.list.onResponse(0, QString(), &pdu);
    // No second load signal, no new request and no snapshot.
    QCOMPARE(rig.loads.size(), 1);
    QCOMPARE(rig.requests().size(), 1);
    QVERIFY(rig.list.history.isEmpty());
}

void TestInstantList::malformedAnswer_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("cut");       // bytes taken off the end
    QTest::addColumn<int>("countAt");   // count byte raised by one (-1: none)
    QTest::addColumn<bool>("wrongCode");
    QTest::addColumn<QStringList>("expected");

    const int instants = MbPelkPdu::GetInstants;
    const int structure = MbPelkPdu::GetArchStruct;
    const int live = MbPelkPdu::GetZeroLevel;
    const int last = MbPelkPdu::GetLastInstantaneous;
    // Requests up to and including the bad answer; the chain sends nothing after it.
    const QStringList load{"4/0"};
    const QStringList poll{"12/0"};
    const QStringList pollLast{"12/0", "19/0"};

    QTest::newRow("instants short by one") << instants << 1 << -1 << false << load;
    // countAt is the count byte's offset: 1 for instants and live pages, 2 for structures, 30 for
    // last readings, so the count claims a row the payload lacks.
    QTest::newRow("instants count overruns") << instants << 0 << 1 << false << load;
    // 1000 bytes takes the whole payload off.
    QTest::newRow("instants without head") << instants << 1000 << -1 << false << load;
    QTest::newRow("instants wrong code") << instants << 0 << -1 << true << load;
    QTest::newRow("structure short by one") << structure << 1 << -1 << false << QStringList{"4/0", "5/0/0"};
    QTest::newRow("structure count overruns") << structure << 0 << 2 << false << QStringList{"4/0", "5/0/0"};
    QTest::newRow("live short by one") << live << 1 << -1 << false << poll;
    QTest::newRow("live count overruns") << live << 0 << 1 << false << poll;
    QTest::newRow("live head cut") << live << 30 << -1 << false << poll;
    QTest::newRow("live wrong code") << live << 0 << -1 << true << poll;
    QTest::newRow("last short by one") << last << 1 << -1 << false << pollLast;
    QTest::newRow("last count overruns") << last << 0 << 30 << false << pollLast;
    QTest::newRow("last head cut") << last << 40 << -1 << false << pollLast;
    // 59 bytes take the payload back past its valid byte.
    QTest::newRow("last cut before valid byte") << last << 59 << -1 << false << pollLast;
    QTest::newRow("last wrong code") << last << 0 << -1 << true << pollLast;
}

void TestInstantList::malformedAnswer()
{
    QFETCH(int, code);
    QFETCH(int, cut);
    QFETCH(int, countAt);
    QFETCH(bool, wrongCode);
    QFETCH(QStringList, expected);

    InstantRig rig;
    rig.unpaced();
    rig.instrument.instants.items = simItems(3, 1);
    rig.instrument.instants.archStruct[0] = {{1, 4}};
    rig.instrument.instants.lastReadings[0] = {5, {{1, 1.0}, {2, 2.0}}};
    // Live and last answers come only in polls, so a load runs first and its records are cleared.
    if (code == MbPelkPdu::GetZeroLevel || code == MbPelkPdu::GetLastInstantaneous) {
        rig.list.load();
        rig.instrument.requests.clear();
        rig.loads.clear();
        rig.archStructSignals = 0;
    }
    // Copy of the items before the bad answer, to show that none of them changed.
    const QMap<long long, InstantItem> before = rig.list;
    // The bad live page carries other values than the load brought, so that
    // taking any of them in would show.
    if (code == MbPelkPdu::GetZeroLevel) {
        for (SimInstants::Item &item : rig.instrument.instants.items)
            item.value += 100.0f;
    }
    // deviceTime 42 against clock 4242 in the answers: a bad page that stored its clock would
    // change it.
    rig.list.deviceTime = 42;
    rig.instrument.live.clock = 4242;

    rig.instrument.instants.tamper = [=](MbPelkPdu::RequestCode answered, QByteArray &payload) {
        if (answered != code)
            return;
        if (countAt >= 0)
            payload[countAt] = char(quint8(payload.at(countAt)) + 1);
        // The count is raised first and the bytes cut after, on the chosen code's answers only.
        payload.chop(cut);
    };
    if (wrongCode)
        rig.instrument.setFault(SimInstrument::Fault::WrongPelkCode, 1, code);

    if (code == MbPelkPdu::GetInstants || code == MbPelkPdu::GetArchStruct)
        rig.list.load();
    else
        rig.list.reload();

    QCOMPARE(rig.requests(), expected);
    QCOMPARE(rig.loads.size(), 1);
    QVERIFY2(rig.loads.first().startsWith(BadAnswer), qPrintable(rig.loads.first()));
    QCOMPARE(rig.archStructSignals, 0);
    // A bad last-readings answer follows a good live page, which has left one snapshot.
    QVERIFY(rig.list.history.size() == (code == MbPelkPdu::GetLastInstantaneous ? 1 : 0));
    if (code == MbPelkPdu::GetArchStruct) {
        // Id 1 is in the type-0 structure, but the bad page must not mark it.
        QCOMPARE(rig.list.value(1).inArchInstant, quint8(0));
        return;
    }
    // In the last-readings case the good live page has already set the clock, so deviceTime is
    // checked only for the others.
    if (code != MbPelkPdu::GetLastInstantaneous)
        QCOMPARE(rig.list.deviceTime, 42u); // nothing of the bad page stored
    // Neither values nor last readings may change.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QCOMPARE(rig.list.value(it.key()).value, it->value);
        QCOMPARE(rig.list.value(it.key()).lastInstValue, it->lastInstValue);
    }
    QCOMPARE(rig.list.size(), before.size());
}

void TestInstantList::endlessMore_data()
{
    QTest::addColumn<int>("code");
    // moreAt is the offset of the byte saying another page follows; forcing it on every answer
    // means the chain never ends by itself.
    QTest::addColumn<int>("moreAt");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<int>("pages");

    // The chain asks 256 pages, 0 to 255, then fails with a bad-answer error.
    QTest::newRow("instants") << int(MbPelkPdu::GetInstants) << 2 << "4/0" << "4/255" << 256;
    QTest::newRow("structure") << int(MbPelkPdu::GetArchStruct) << 3 << "5/0/0" << "5/0/255" << 256;
    QTest::newRow("live values") << int(MbPelkPdu::GetZeroLevel) << 2 << "12/0" << "12/255" << 256;
}

void TestInstantList::endlessMore()
{
    QFETCH(int, code);
    QFETCH(int, moreAt);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(int, pages);

    InstantRig rig;
    rig.unpaced();
    rig.bus.deferred = true; // no recursion through 256 pages
    rig.instrument.instants.tamper = [=](MbPelkPdu::RequestCode answered, QByteArray &payload) {
        if (answered == code)
            payload[moreAt] = 1;
    };
    if (code == MbPelkPdu::GetZeroLevel)
        rig.list.reload();
    else
        rig.list.load();
    QTRY_COMPARE(rig.loads.size(), 1);
    // Leaves time for any request that might still follow.
    QTest::qWait(20);
    QVERIFY2(rig.loads.first().startsWith(BadAnswer), qPrintable(rig.loads.first()));

    QStringList stage;
    for (const QString &request : rig.requests())
        if (request.startsWith(QString::number(code) + "/"))
            stage << request;
    QCOMPARE(stage.size(), pages);
    QCOMPARE(stage.first(), first);
    QCOMPARE(stage.last(), last);
    QCOMPARE(rig.requests().last(), last); // nothing after it
    // Every live page made a snapshot, so history sits at its limit; the load stages make none.
    QCOMPARE(rig.list.history.size(), code == MbPelkPdu::GetZeroLevel ? InstantList::historyLimit : 0);
}

QTEST_GUILESS_MAIN(TestInstantList)
#include "tst_instantlist.moc"
