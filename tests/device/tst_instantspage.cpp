// The instant list page as the options dialog and the instant list read it:
// a whole page is taken field by field, anything else is refused whole.
#include "device/InstantsPage.h"
#include "link/ModbusPelkPdu.h"
#include "tests/link/PelkTestBytes.h"

#include <QtTest>

using namespace PelkTestBytes;

namespace {

// A page head of 1 + 1 + 1 + 4 + 8 + 1 + 1 = 17 bytes carrying the record count and the more flag;
// the later fields come back as deviceTime, currentMode and runState.
QByteArray head(int count, bool more)
{
    return u8(0) + u8(quint8(count)) + u8(more ? 1 : 0) + u32(1765718100) + i64(3) + u8(0) + u8(1);
}

// One record of 8 + 4 + 4 + 8 + 80 + 4 + 4 + 1 = 113 bytes, with the name in an 80-byte field.
QByteArray record(qint64 id, const char *name, float low, float high, quint8 flags)
{
    return i64(id) + u32(1765718000) + f32(2.5f) + i64(25) + field(name, 80) + f32(low) + f32(high) + u8(flags);
}

// Wraps the data as a response with the given function code, the form the decoder receives.
ModbusPelkPdu received(int functionCode, const QByteArray &data)
{
    return ModbusPelkPdu(QModbusResponse(QModbusPdu::FunctionCode(functionCode), data));
}

} // namespace

class TestInstantsPage : public QObject
{
    Q_OBJECT

private slots:
    void wholePage();
    void refused_data();
    void refused();
};

void TestInstantsPage::wholePage()
{
    // A byte more than the records take is not read.
    const ModbusPelkPdu pdu = received(
        0x41, pelk(4, head(2, true) + record(7, "Расход", -1.5f, 20.0f, 0x81) + record(123, "", 0, 0, 0) + u8(9)));
    InstantsPage page;
    // An empty string from decode means the page was accepted.
    QCOMPARE(InstantsPage::decode(&pdu, &page), QString());
    QVERIFY(page.more);
    QCOMPARE(page.deviceTime, quint32(1765718100));
    QCOMPARE(page.currentMode, qint64(3));
    QCOMPARE(page.runState, qint8(1));
    QCOMPARE(page.records.size(), 2);
    const InstantsPage::Record &first = page.records.at(0);
    QCOMPARE(first.id, qint64(7));
    QCOMPARE(first.curTime, quint32(1765718000));
    QCOMPARE(first.rawValue, 2.5f);
    QCOMPARE(first.valueInt, qint64(25));
    QCOMPARE(first.name, QStringLiteral("Расход"));
    QCOMPARE(first.lowLimit, -1.5f);
    QCOMPARE(first.highLimit, 20.0f);
    QCOMPARE(first.limitFlags, quint8(0x81));
    QCOMPARE(page.records.at(1).id, qint64(123));
    QCOMPARE(page.records.at(1).limitFlags, quint8(0));
}

void TestInstantsPage::refused_data()
{
    QTest::addColumn<int>("functionCode");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("said"); // a part of the error text

    // The required sizes follow from the 17-byte head and 113-byte records: two counted records
    // need 17 + 2 × 113 = 243 bytes, one needs 130, an empty page at least the 17 of the head, and
    // a head cut to 16 bytes is named by its size.
    const QByteArray one = record(7, "Расход", 1, 2, 1);
    QTest::newRow("another request's answer") << 0x41 << pelk(12, head(1, false) + one) << "код 12";
    // 0xC1 is 0x41 with the Modbus exception bit set, its single data byte the exception code.
    QTest::newRow("exception") << 0xC1 << QByteArray(1, char(4)) << "код";
    QTest::newRow("head cut short") << 0x41 << pelk(4, head(0, false).left(16)) << "16 байт";
    QTest::newRow("a record fewer than counted") << 0x41 << pelk(4, head(2, false) + one) << "не меньше 243";
    QTest::newRow("a record cut short") << 0x41 << pelk(4, head(1, false) + one.left(112)) << "не меньше 130";
    QTest::newRow("empty") << 0x41 << pelk(4, QByteArray()) << "не меньше 17";
}

void TestInstantsPage::refused()
{
    QFETCH(int, functionCode);
    QFETCH(QByteArray, data);
    QFETCH(QString, said);

    const ModbusPelkPdu pdu = received(functionCode, data);
    InstantsPage page;
    // A record placed beforehand must still be the only one after a refused decode, so a failed
    // decode neither clears nor appends.
    page.records.append(InstantsPage::Record());
    const QString err = InstantsPage::decode(&pdu, &page);
    QVERIFY2(err.contains(said), qPrintable(err));
    // Nothing of it is taken.
    QCOMPARE(page.records.size(), 1);
    QVERIFY(!page.more);

    // A missing PDU is refused as well, with an error text.
    QVERIFY(!InstantsPage::decode(nullptr, &page).isEmpty());
}

QTEST_MAIN(TestInstantsPage)
#include "tst_instantspage.moc"
