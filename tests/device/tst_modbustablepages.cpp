// The register map cut into write pages: whole, in address order, and
// refused whole when a page number no longer fits its byte.
#include "device/ModbusTablePages.h"

#include <QtTest>

class TestModbusTablePages : public QObject
{
    Q_OBJECT

private slots:
    void split_data();
    void split();
};

void TestModbusTablePages::split_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("pages"); // -1: refused

    const int perPage = MbPelkPdu::ReqSetModbusTable::MaxCount;
    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("one entry") << 1 << 1;
    QTest::newRow("one full page") << perPage << 1;
    QTest::newRow("one entry over a page") << perPage + 1 << 2;
    QTest::newRow("256 full pages") << 256 * perPage << 256;
    QTest::newRow("one entry over 256 pages") << 256 * perPage + 1 << -1;
    QTest::newRow("every address") << 65536 << -1;
}

void TestModbusTablePages::split()
{
    QFETCH(int, entries);
    QFETCH(int, pages);

    QMap<unsigned short, ModbusParam> map;
    for (int i = 0; i < entries; ++i) {
        // Addresses in another order than the one they are inserted in.
        const quint16 key = quint16((i * 40503u) & 0xFFFF);
        map.insert(key, {key, quint16(i), quint16(i >> 8)});
    }
    QCOMPARE(map.size(), entries);

    QVector<MbPelkPdu::ReqSetModbusTable> split(3); // what it held before goes
    const bool ok = ModbusTablePages::split(map, &split);

    QCOMPARE(ok, pages >= 0);
    QCOMPARE(split.size(), qMax(pages, 0));
    QMap<unsigned short, ModbusParam> joined;
    int lastKey = -1;
    for (int page = 0; page < split.size(); ++page) {
        QCOMPARE(int(split.at(page).page), page);
        QVERIFY(split.at(page).params.size() <= MbPelkPdu::ReqSetModbusTable::MaxCount);
        QVERIFY(!split.at(page).params.isEmpty());
        for (auto it = split.at(page).params.cbegin(); it != split.at(page).params.cend(); ++it) {
            QVERIFY(int(it.key()) > lastKey);
            lastKey = it.key();
            joined.insert(it.key(), it.value());
        }
    }
    if (ok)
        QVERIFY(joined == map);
}

QTEST_MAIN(TestModbusTablePages)
#include "tst_modbustablepages.moc"
