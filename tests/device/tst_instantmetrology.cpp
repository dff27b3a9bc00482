// Which values of the instant list go through the metrology library: loaded
// here with a stand-in that doubles every value it converts.
#include "InstantRig.h"
#include "link/MetrologyDriver.h"
#include "modbus/modbuscrc.h"

#include <QtTest>

class TestInstantMetrology : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void conversion_data();
    void conversion();
};

void TestInstantMetrology::initTestCase()
{
    // The library file is read whole so that its CRC can go to load together with the path; a
    // result of 0 is taken as success.
    QFile file(TESMAR_SCALED_LIBRARY);
    QVERIFY2(file.open(QIODevice::ReadOnly), TESMAR_SCALED_LIBRARY);
    const quint16 crc = ModbusCrc::compute(file.readAll());
    QCOMPARE(metrologyDriver.load(TESMAR_SCALED_LIBRARY, crc), 0);
    // 1.5 coming back as 3.0 shows the doubling library is the one in use before any row runs.
    QCOMPARE(metrologyDriver.ParamFromModbus(1.5f), 3.0f);
}

void TestInstantMetrology::conversion_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("factor");

    // A factor of 2.0 marks a field expected to pass through the library, 1.0 one expected to
    // arrive as the instrument sent it.
    QTest::newRow("value from the instant list") << "load value" << 2.0;
    QTest::newRow("value from a live page") << "live value" << 2.0;
    QTest::newRow("snapshot value") << "snapshot value" << 2.0;
    QTest::newRow("low limit") << "lowLimit" << 1.0;
    QTest::newRow("high limit") << "highLimit" << 1.0;
    QTest::newRow("last instantaneous value") << "lastInstValue" << 1.0;
}

void TestInstantMetrology::conversion()
{
    QFETCH(QString, field);
    QFETCH(double, factor);

    InstantRig rig;
    rig.unpaced();
    // One item with id 7 and value 1.25, limits 0.75 and 9.5, and a last reading of 4.5 for the
    // same id.
    SimInstants::Item item = simItem(7, 1.25f);
    item.lowLimit = 0.75f;
    item.highLimit = 9.5f;
    rig.instrument.instants.items = {item};
    rig.instrument.instants.lastReadings[0] = {100, {{7, 4.5}}};

    rig.list.load();
    const InstantItem loaded = rig.list.value(7);
    // Changing the simulated value before reload shows which fields the polled list takes afresh:
    // 3.5 must come back as 7.0.
    rig.instrument.instants.items[0].value = 3.5f;
    rig.list.reload();
    QCOMPARE(rig.loads, (QStringList{"", ""}));
    const InstantItem polled = rig.list.value(7);

    // Each field pairs the value the instrument sent with the value the list holds; for highLimit,
    // 9.5 times 1.0 must stay 9.5.
    const QMap<QString, QPair<double, double>> sentAndGot = {
        {"load value", {1.25, loaded.value}},
        {"live value", {3.5, polled.value}},
        {"snapshot value", {3.5, rig.list.history.last()->rows.first().value}},
        {"lowLimit", {0.75, polled.lowLimit}},
        {"highLimit", {9.5, polled.highLimit}},
        {"lastInstValue", {4.5, polled.lastInstValue}},
    };
    QVERIFY(sentAndGot.contains(field));
    QCOMPARE(sentAndGot.value(field).second, sentAndGot.value(field).first * factor);
}

QTEST_MAIN(TestInstantMetrology)
#include "tst_instantmetrology.moc"
