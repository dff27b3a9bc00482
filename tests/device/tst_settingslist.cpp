/*
 * Tests that SettingsList asks a simulated instrument for its settings with one request and copies
 * contractHour and startRegimeId from the answer to its own request id. Answers to requests that
 * other components send on the same bus leave its values alone. A failed load, from an exception,
 * silence, a short payload or a wrong request code, logs a warning, sets loadState to Failed and
 * keeps the last good values until a later load succeeds.
 */
#include "device/SettingsList.h"
#include "link/ModbusPelkPdu.h"
#include "tests/link/PelkTestBytes.h"
#include "tests/support/sim/SimBus.h"
#include "tests/support/sim/SimInstrument.h"

#include <QtTest>

using namespace PelkTestBytes;
using Fault = SimInstrument::Fault;

Q_DECLARE_METATYPE(SimInstrument::Fault)

namespace {

struct Rig
{
    SimInstrument sim;
    // Declared after sim because it is built with sim's address.
    SimBus bus{&sim};
    SettingsList settings;

    Rig()
    {
        bus.attach(&settings);
    }
};

} // namespace

class TestSettingsList : public QObject
{
    Q_OBJECT

private slots:
    void loads_data();
    void loads();
    void failedLoadKeepsValues_data();
    void failedLoadKeepsValues();
    void ignoresOtherAnswers();
};

void TestSettingsList::loads_data()
{
    QTest::addColumn<qint64>("contractHour");
    QTest::addColumn<qint64>("reserved");
    QTest::addColumn<qint64>("startRegimeId");

    QTest::newRow("plain") << qint64(10) << qint64(0) << qint64(2);
    // These start mode ids need all 64 bits; the reserved values vary so that the fields read back
    // can be seen not to depend on them.
    QTest::newRow("64-bit start mode") << qint64(23) << qint64(-1) << Q_INT64_C(0x7FFFFFFF00000005);
    QTest::newRow("negative start mode") << qint64(0) << Q_INT64_C(0x1122334455667788) << qint64(-7);
}

void TestSettingsList::loads()
{
    QFETCH(qint64, contractHour);
    QFETCH(qint64, reserved);
    QFETCH(qint64, startRegimeId);

    Rig rig;
    // The reserved field is set only on the instrument; SettingsList is not checked for it.
    rig.sim.settings = {contractHour, reserved, startRegimeId};
    rig.settings.load();

    QCOMPARE(rig.sim.requests.size(), 1);
    QCOMPARE(rig.sim.requests.first().data().toHex(), pelk(10, u8(0)).toHex());
    // The stored request id must be the one the bus gave out, since answers are matched by it.
    QCOMPARE(rig.settings.reqId, rig.bus.lastReqId());
    QCOMPARE(rig.settings.contractHour, contractHour);
    QCOMPARE(rig.settings.startRegimeId, startRegimeId);
    QCOMPARE(rig.settings.loadState, LoadState::Done);
}

void TestSettingsList::failedLoadKeepsValues_data()
{
    QTest::addColumn<SimInstrument::Fault>("fault");

    QTest::newRow("exception") << Fault::Exception;
    QTest::newRow("no answer") << Fault::NoAnswer;
    QTest::newRow("short payload") << Fault::ShortPayload;
    QTest::newRow("wrong request code") << Fault::WrongPelkCode;
}

void TestSettingsList::failedLoadKeepsValues()
{
    QFETCH(SimInstrument::Fault, fault);

    // Good values from a load first.
    Rig rig;
    // 0x100000004 has bit 32 set, so a 32-bit read would give only 4.
    rig.sim.settings = {3, 0, Q_INT64_C(0x100000004)};
    rig.settings.load();
    QCOMPARE(rig.settings.contractHour, qint64(3));

    rig.sim.settings = {12, 0, 5};
    rig.sim.setFault(fault);
    // Registered before the load, because the warning is logged during it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^SettingsList::onResponse: err: .+")));
    rig.settings.load();

    QCOMPARE(rig.settings.loadState, LoadState::Failed);
    QCOMPARE(rig.settings.contractHour, qint64(3));
    QCOMPARE(rig.settings.startRegimeId, Q_INT64_C(0x100000004));

    // The next load that succeeds takes the instrument's values.
    rig.sim.clearFault();
    rig.settings.load();
    QCOMPARE(rig.settings.loadState, LoadState::Done);
    QCOMPARE(rig.settings.contractHour, qint64(12));
    QCOMPARE(rig.settings.startRegimeId, qint64(5));
}

void TestSettingsList::ignoresOtherAnswers()
{
    Rig rig;
    rig.sim.settings = {12, 0, 5};
    quint64 otherReqId = 0;
    // Another component's settings request: its answer is not ours.
    rig.bus.sendRequest(QModbusRequest(QModbusPdu::FunctionCode(0x41), pelk(10, u8(0))), &otherReqId);
    // Before any load of its own the value stays at 0, even though an answer to the same kind of
    // request has passed over the bus.
    QCOMPARE(rig.settings.contractHour, qint64(0));

    rig.settings.load();
    QCOMPARE(rig.settings.contractHour, qint64(12));
    rig.sim.settings = {20, 0, 6};
    rig.bus.sendRequest(QModbusRequest(QModbusPdu::FunctionCode(0x41), pelk(10, u8(0))), &otherReqId);
    // After a load, a later answer to another component's request with new values leaves the
    // stored ones unchanged.
    QCOMPARE(rig.settings.contractHour, qint64(12));
    QCOMPARE(rig.settings.startRegimeId, qint64(5));
}

QTEST_GUILESS_MAIN(TestSettingsList)
#include "tst_settingslist.moc"
