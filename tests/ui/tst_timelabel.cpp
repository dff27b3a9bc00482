/*
 * Checks that TimeLabel shows a 32-bit device time as day.month.year and hours:minutes:seconds,
 * read as UTC. A time of 0 must show the dashed placeholder, as a new label does. The rows cover
 * the first second, the largest 32-bit value without wrapping, and the return to unset.
 */
#include "ui/TimeLabel.h"

#include <QtTest>

class TestTimeLabel : public QObject
{
    Q_OBJECT

private slots:
    void startsUnset();
    void showsDeviceClock_data();
    void showsDeviceClock();
};

void TestTimeLabel::startsUnset()
{
    TimeLabel label;
    QCOMPARE(label.text(), QStringLiteral("--.--.---- --:--:--"));
    QVERIFY(!label.parent());
}

void TestTimeLabel::showsDeviceClock_data()
{
    QTest::addColumn<quint32>("time");
    QTest::addColumn<QString>("text");
    // The device clock is its own wall clock counted as UTC: no zone shift.
    QTest::newRow("a device time") << quint32(1765718100) << QStringLiteral("14.12.2025 13:15:00");
    QTest::newRow("first second") << quint32(1) << QStringLiteral("01.01.1970 00:00:01");
    QTest::newRow("last u32 second") << quint32(0xFFFFFFFF) << QStringLiteral("07.02.2106 06:28:15");
    QTest::newRow("back to unset") << quint32(0) << QStringLiteral("--.--.---- --:--:--");
}

void TestTimeLabel::showsDeviceClock()
{
    QFETCH(quint32, time);
    QFETCH(QString, text);
    TimeLabel label;
    // A nonzero time is set first, so each row checks that an earlier text is replaced. The zero
    // row checks that an unset time brings back the dashes.
    label.setTime(1000);
    label.setTime(time);
    QCOMPARE(label.text(), text);
}

QTEST_MAIN(TestTimeLabel)
#include "tst_timelabel.moc"
