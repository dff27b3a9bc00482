/*
 * Checks that Utils::unixTimeToString renders a 32-bit seconds count as day.month.year
 * hours:minutes:seconds in UTC, whatever the local zone, and shows zero as a dashed placeholder.
 */
#include "link/Utils.h"

#include <QtTest>

#include <ctime>

class TestUtils : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void unixTimeToString_data();
    void unixTimeToString();
};

void TestUtils::initTestCase()
{
    // A zone far from UTC, so that any local-time conversion shows.
    qputenv("TZ", "VLA-10"); // POSIX form: UTC+10, needs no zone database
    tzset();
    // If the zone did not take effect, local time and UTC would agree and a stray local conversion
    // would pass unseen.
    QVERIFY(QDateTime::fromSecsSinceEpoch(0).offsetFromUtc() != 0);
}

void TestUtils::unixTimeToString_data()
{
    QTest::addColumn<quint32>("time");
    QTest::addColumn<QString>("text");

    QTest::newRow("unset") << quint32(0) << QStringLiteral("--.--.---- --:--:--");
    QTest::newRow("one second") << quint32(1) << QStringLiteral("01.01.1970 00:00:01");
    QTest::newRow("device time") << quint32(1765718100) << QStringLiteral("14.12.2025 13:15:00");
    // The largest value must count as unsigned rather than wrap to a negative time.
    QTest::newRow("largest") << quint32(0xFFFFFFFF) << QStringLiteral("07.02.2106 06:28:15");
}

void TestUtils::unixTimeToString()
{
    QFETCH(quint32, time);
    QFETCH(QString, text);
    QCOMPARE(Utils::unixTimeToString(time), text);
}

QTEST_APPLESS_MAIN(TestUtils)
#include "tst_utils.moc"
