/*
 * Tests that SetTime sends the local wall-clock time as if it were UTC seconds, shows exactly one
 * message box on the outcome, and then removes itself with deleteLater. Most tests use a Rig that
 * parents SetTime to a window and attaches it to a SimBus over a SimInstrument. TimeZone pins the
 * C library's zone for the length of a test, and BoxCatcher records the boxes that would be shown.
 * The last tests wire SetTime to a real Worker, either with no client or with FakeModbusClient, to
 * check answers that are refused or that belong to another request.
 */
#include "BoxCatcher.h"
#include "device/SetTime.h"
#include "link/ModbusPelkPdu.h"
#include "link/Worker.h"
#include "tests/link/PelkTestBytes.h"
#include "tests/support/FakeModbusClient.h"
#include "tests/support/sim/SimBus.h"
#include "tests/support/sim/SimInstrument.h"

#include <QPointer>
#include <QtTest>

#include <ctime>

using namespace PelkTestBytes;
using Fault = SimInstrument::Fault;

Q_DECLARE_METATYPE(SimInstrument::Fault)

namespace {

// One clock request over the bus fake, as the main window wires it.
struct Rig
{
    SimInstrument sim;
    SimBus bus{&sim};
    QWidget window;
    // QPointer becomes null when SetTime deletes itself, which deletedLater and ~Rig rely on.
    QPointer<SetTime> setTime = new SetTime(&window);
    QStringList busErrors;

    Rig()
    {
        bus.attach(setTime.data());
        // Collects every error text the bus reports, so failureBox can expect it as the box text.
        QObject::connect(&bus, &SimBus::onResponse, [this](qulonglong, QString err, ModbusPelkPdu *) {
            if (!err.isEmpty())
                busErrors << err;
        });
    }

    // If SetTime already removed itself the pointer is null and this delete does nothing.
    ~Rig() { delete setTime; }

    // Returns true only if SetTime was still alive before the deferred-delete flush and gone after
    // it; deleting it at once, or never, both fail.
    bool deletedLater()
    {
        if (!setTime)
            return false; // gone too early
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return setTime.isNull();
    }
};

class TimeZone
{
public:
    // Sets TZ for the object's lifetime and puts back the earlier value, or its absence, on
    // destruction.
    explicit TimeZone(const char *zone) : m_wasSet(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // tzset makes the C library's local-time conversions use the new TZ straight away.
        tzset();
    }
    ~TimeZone()
    {
        if (m_wasSet)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        // Called again so local time follows the restored zone in later tests.
        tzset();
    }

private:
    bool m_wasSet;
    QByteArray m_old;
};

} // namespace

class TestSetTime : public QObject
{
    Q_OBJECT

private slots:
    void sendsLocalWallClock_data();
    void sendsLocalWallClock();
    void sendsTheClockNow();
    void successBox();
    void failureBox_data();
    void failureBox();
    void refusedAtOnce();
    void otherAnswersShowNoBox();
    void answerToAnotherRequestIsNoSuccess_data();
    void answerToAnotherRequestIsNoSuccess();
};

void TestSetTime::sendsLocalWallClock_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<quint32>("seconds");

    // The wall-clock fields are sent as if they were UTC, whatever the zone.
    QTest::newRow("UTC+10") << QByteArray("VLA-10") << QDate(2025, 12, 14) << QTime(13, 15) << quint32(1765718100);
    // In POSIX TZ strings the sign is reversed, so VLA-10 is UTC+10 and EST5 is UTC-5. Both zones
    // still expect 1765718100, which is 13:15 on that date read as UTC.
    QTest::newRow("UTC-5") << QByteArray("EST5") << QDate(2025, 12, 14) << QTime(13, 15) << quint32(1765718100);
    // In July this rule is on summer time, yet the expected value is still noon read as UTC.
    QTest::newRow("summer time") << QByteArray("CET-1CEST,M3.5.0,M10.5.0/3") << QDate(2025, 7, 1) << QTime(12, 0)
                                 << quint32(1751371200);
    // 1970-01-02 00:00:01 read as UTC is 86400 + 1 = 86401 seconds; the real UTC+10 instant would
    // be 10 hours earlier.
    QTest::newRow("just after 1970") << QByteArray("VLA-10") << QDate(1970, 1, 2) << QTime(0, 0, 1)
                                     << quint32(86401);
}

void TestSetTime::sendsLocalWallClock()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QFETCH(quint32, seconds);

    const TimeZone tz(zone.constData());
    BoxCatcher boxes;
    Rig rig;
    rig.setTime->start(QDateTime(date, time, Qt::LocalTime));

    QCOMPARE(rig.sim.requests.size(), 1);
    // The payload is the fixed three-byte prefix, then the seconds as u32, then a zero u32.
    QCOMPARE(rig.sim.requests.first().data().toHex(), hex("0D000E").toHex() + (u32(seconds) + u32(0)).toHex());
    // The simulated clock shows that the instrument took the value.
    QCOMPARE(rig.sim.live.clock, seconds);
    QVERIFY(rig.deletedLater());
}

void TestSetTime::sendsTheClockNow()
{
    const TimeZone tz("VLA-10");
    BoxCatcher boxes;
    Rig rig;
    const QDateTime before = QDateTime::currentDateTime();
    rig.setTime->start();
    const QDateTime after = QDateTime::currentDateTime();

    const qint64 sent = rig.sim.live.clock;
    // Epoch seconds plus the UTC offset is the local wall clock read as UTC; in VLA-10 the offset
    // is 36000, so the bound is 10 hours past the true epoch seconds.
    QVERIFY(sent >= before.toSecsSinceEpoch() + before.offsetFromUtc());
    QVERIFY(sent <= after.toSecsSinceEpoch() + after.offsetFromUtc());
    QVERIFY(rig.deletedLater());
}

void TestSetTime::successBox()
{
    BoxCatcher boxes;
    Rig rig;
    rig.setTime->start();

    QCOMPARE(boxes.boxes.size(), 1);
    const BoxCatcher::Box box = boxes.boxes.first();
    QCOMPARE(box.icon, QMessageBox::Information);
    QCOMPARE(box.title, QString("Синхронизация времени."));
    QCOMPARE(box.text, QString("Синхронизация выполнена успешно"));
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // The box is parented to the window that owns SetTime.
    QCOMPARE(box.parent, &rig.window);
    QVERIFY(rig.deletedLater());
}

void TestSetTime::failureBox_data()
{
    QTest::addColumn<SimInstrument::Fault>("fault");
    QTest::addColumn<QString>("text"); // empty: the bus's error text

    QTest::newRow("exception") << Fault::Exception << QString();
    QTest::newRow("no answer") << Fault::NoAnswer << QString();
    // An answer without error that is not the clock setting's own.
    QTest::newRow("answer of another request")
        << Fault::WrongPelkCode << QString::fromUtf8("Ответ прибора не на запрос установки времени.");
}

void TestSetTime::failureBox()
{
    QFETCH(SimInstrument::Fault, fault);
    QFETCH(QString, text);

    BoxCatcher boxes;
    Rig rig;
    rig.sim.setFault(fault);
    // Records the clock before the request to check that a refused request leaves it unchanged.
    const quint32 clock = rig.sim.live.clock;
    rig.setTime->start();

    // The clock is checked only for rows where the bus reports an error; the wrong-code row makes
    // no claim about it.
    if (text.isEmpty())
        QCOMPARE(rig.sim.live.clock, clock);
    QCOMPARE(boxes.boxes.size(), 1);
    const BoxCatcher::Box box = boxes.boxes.first();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, QString("Ошибка синхронизации времени!"));
    QCOMPARE(box.text, text.isEmpty() ? rig.busErrors.value(0) : text);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.parent, &rig.window);
    QVERIFY(rig.deletedLater());
}

void TestSetTime::refusedAtOnce()
{
    // The worker with no client answers within the send itself.
    BoxCatcher boxes;
    Worker worker;
    // No parent here, so only deleteLater can remove SetTime.
    QPointer<SetTime> setTime = new SetTime(nullptr);
    connect(setTime, &SetTime::sendRequest, &worker, &Worker::sendRequest);
    connect(&worker, &Worker::onResponse, setTime, &SetTime::onResponse);
    setTime->start();

    // The box already exists when start() returns, because the worker answered within the send.
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes.first().icon, QMessageBox::Critical);
    QCOMPARE(boxes.boxes.first().title, QString("Ошибка синхронизации времени!"));
    QCOMPARE(boxes.boxes.first().text, QString("Worker::sendRequest:Modbus клиент не определён."));
    // The immediate answer does not delete SetTime at once; it goes only when deferred deletes are
    // flushed.
    QVERIFY(setTime);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!setTime);
}

void TestSetTime::otherAnswersShowNoBox()
{
    BoxCatcher boxes;
    Rig rig;
    // A stray error answer with request id 0, before any request, must show no box.
    rig.setTime->onResponse(0, QStringLiteral("Worker::onDeviceResponse: reply == NULL"), nullptr);
    // Answers are delayed, so the other request is still pending when the clock request goes out.
    rig.bus.deferred = true;
    // Another component's request fails while the clock request waits.
    rig.sim.setFault(Fault::Exception, 1, MbPelkPdu::GetSettings);
    quint64 otherReqId = 0;
    // The fault set above hits this request, so its error reaches busErrors but not SetTime.
    rig.bus.sendRequest(QModbusRequest(QModbusPdu::FunctionCode(0x41), pelk(10, u8(0))), &otherReqId);
    rig.setTime->start();

    // Spins the event loop for up to 5 seconds until the delayed answers have arrived.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, 5000);
    QCOMPARE(rig.busErrors.size(), 1);
    QCOMPARE(boxes.boxes.first().title, QString("Синхронизация времени."));
    // The event processing in QTRY may already have run the deferred delete.
    QVERIFY(rig.setTime.isNull() || rig.deletedLater());
}

void TestSetTime::answerToAnotherRequestIsNoSuccess_data()
{
    QTest::addColumn<QByteArray>("answer"); // function code and data, hex
    QTest::addColumn<QString>("text");      // the critical box's text

    // A regular expression: the worker's text starts with a number and a colon, so parentheses and
    // dots are escaped and %1 is filled in per row.
    const QString worker = QString::fromUtf8("^\\d+:Ответ прибора с адресом 1 не на этот запрос: %1 "
                                             "\\(answer to another request\\)$");
    // A live-value page, as a late answer to an earlier poll request would be.
    QTest::newRow("a live-value answer") << QByteArray("41060004AA")
                                         << worker.arg(QString::fromUtf8("код запроса 4, ожидался 14\\."));
    QTest::newRow("a mode command's answer") << QByteArray("410500090D")
                                             << worker.arg(QString::fromUtf8("код запроса 9, ожидался 14\\."));
    QTest::newRow("no request code") << QByteArray("410400")
                                     << worker.arg(QString::fromUtf8("код запроса 255, ожидался 14\\."));
    // SetTime's own answer, so an empty text and the success box.
    QTest::newRow("own answer") << QByteArray("4105000E") << QString();
}

// The clock request answered with what is no answer to it, through the
// worker as the main window wires it: an error box, never the success box.
void TestSetTime::answerToAnotherRequestIsNoSuccess()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, text);

    BoxCatcher boxes;
    FakeModbusClient client;
    // The client must be connected before the worker is given it.
    QVERIFY(client.connectDevice());
    Worker worker;
    // Address 1 matches the address named in the expected error text.
    worker.init(&client, 1);
    QPointer<SetTime> setTime = new SetTime(nullptr);
    connect(setTime, &SetTime::sendRequest, &worker, &Worker::sendRequest);
    connect(&worker, &Worker::onResponse, setTime, &SetTime::onResponse);
    setTime->start();
    // The single queued request is answered by its index 0 with the raw bytes of the row.
    QCOMPARE(client.queue.size(), 1);
    client.answerBytes(0, QByteArray::fromHex(answer));

    QCOMPARE(boxes.boxes.size(), 1);
    const BoxCatcher::Box box = boxes.boxes.first();
    if (text.isEmpty()) {
        QCOMPARE(box.icon, QMessageBox::Information);
    } else {
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.title, QString::fromUtf8("Ошибка синхронизации времени!"));
        QVERIFY2(QRegularExpression(text).match(box.text).hasMatch(), qPrintable(box.text));
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!setTime);
}

QTEST_MAIN(TestSetTime)
#include "tst_settime.moc"
