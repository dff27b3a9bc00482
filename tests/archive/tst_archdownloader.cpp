// The archive downloader against the simulated instrument on the bus fake,
// storing into a real archive file in a temporary working directory.
#include "archive/ArchDownLoader.h"
#include "archive/BaseDev.h"
#include "link/MbPelkPdu.h"
#include "link/ModbusBlob.h"
#include "tests/support/sim/SimBus.h"
#include "tests/support/sim/SimInstrument.h"
#include "tests/support/sim/SimTcpLink.h"

#include <QSqlQuery>
#include <QtEndian>
#include <QtTest>

#include <memory>

namespace {

// One request as a short text: "T@L" for a page of type T after id L,
// "gN" for the first chunk of chromatogram N's data; other chunks are "".
QString describe(const QModbusRequest &request)
{
    const QByteArray d = request.data();
    if (d.size() == 21 && quint8(d.at(2)) == 6)
        return QStringLiteral("%1@%2").arg(quint8(d.at(3))).arg(qFromLittleEndian<qint64>(d.constData() + 12));
    if (d.size() == 16 && quint8(d.at(2)) == 6 && d.at(3) == 7) {
        if (qFromLittleEndian<qint32>(d.constData() + 12) != 0)
            return QString();
        return QStringLiteral("g%1").arg(qFromLittleEndian<qint64>(d.constData() + 4));
    }
    return QStringLiteral("?");
}

void identify(const QVariant &deviceType)
{
    qApp->setProperty("DeviceSn", "1234567");
    qApp->setProperty("DeviceModel", QString::fromUtf8("ОДОРАНТ"));
    qApp->setProperty("DeviceVersion", 3);
    qApp->setProperty("DeviceSubVersion", 7);
    qApp->setProperty("DeviceDate", "14.12.2026");
    qApp->setProperty("DeviceType", deviceType);
}

int rows(const QString &table, const QString &where = QString())
{
    QSqlQuery query;
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM %1 %2").arg(table, where)) || !query.next())
        return -1;
    return query.value(0).toInt();
}

// The record times of an archive table in id order.
QList<qint64> storedTimes(const QString &table)
{
    QList<qint64> times;
    QSqlQuery query;
    if (!query.exec(QStringLiteral("SELECT TimeRec FROM %1 ORDER BY id").arg(table)))
        return {-1};
    while (query.next())
        times << query.value(0).toLongLong();
    return times;
}

// The record times of one of the simulator's analysis archives in id order.
QList<qint64> simTimes(const SimInstrument &sim, int type)
{
    QList<qint64> times;
    for (const SimArchives::Analiz &record : sim.archives.analiz.value(type))
        times << record.timeRec;
    return times;
}

QVariant grafData(qint64 id)
{
    QSqlQuery query;
    query.prepare(QStringLiteral("SELECT data FROM grafarch WHERE id = :id"));
    query.bindValue(QStringLiteral(":id"), id);
    if (!query.exec() || !query.next())
        return QStringLiteral("no header");
    return query.value(0);
}

// The simulated instrument on the bus fake, a downloader and its archive file
// in a fresh working directory.
struct Rig
{
    QTemporaryDir dir;
    QString oldDir = QDir::currentPath();
    SimInstrument sim;
    SimBus bus{&sim};
    std::unique_ptr<BaseDev> base;
    std::unique_ptr<ArchDownLoader> loader;
    QStringList loads;

    explicit Rig(const QVariant &deviceType)
    {
        QDir::setCurrent(dir.path());
        identify(deviceType);
        start();
    }

    // A new store and downloader on the same file, as at the next start.
    void start()
    {
        loader.reset();
        base.reset();
        base = std::make_unique<BaseDev>(nullptr);
        loader = std::make_unique<ArchDownLoader>(nullptr, base.get());
        bus.attach(loader.get());
        QObject::connect(&bus, &SimBus::onTimeoutError, loader.get(), &ArchDownLoader::onTimeoutError);
        QObject::connect(loader.get(), &ArchDownLoader::onLoad, [this](QString err) { loads << err; });
    }

    ~Rig()
    {
        loader.reset();
        base.reset();
        QDir::setCurrent(oldDir);
    }

    // Runs `count` steps; per step the requests it sent ("none" when none).
    QStringList run(int count)
    {
        QStringList steps;
        for (int i = 0; i < count; ++i) {
            const int sent = sim.requests.size();
            const int ended = loads.size();
            loader->continueDownLoad();
            if (!QTest::qWaitFor([&] { return loads.size() > ended; }, 2000))
                return steps << QStringLiteral("no end");
            QStringList step;
            for (int r = sent; r < sim.requests.size(); ++r) {
                const QString text = describe(sim.requests.at(r));
                if (!text.isEmpty())
                    step << text;
            }
            steps << (step.isEmpty() ? QStringLiteral("none") : step.join(','));
        }
        return steps;
    }

    // Which of the last `count` steps ended with a message.
    QList<bool> failed(int count) const
    {
        QList<bool> result;
        for (int i = loads.size() - count; i < loads.size(); ++i)
            result << !loads.at(i).isEmpty();
        return result;
    }
};

SimArchives::Plan smallPlan(int count)
{
    SimArchives::Plan plan;
    plan.count = count;
    plan.grafMaxSize = 10;
    return plan;
}

enum class PageFault {
    Exception,
    Timeout,
    TimeoutBetweenSteps,
    ShortAnswer,
    WrongCode,
    Refused,
    Stuck,
    Mislabelled,
    StoreFails
};

enum class LinkFault { LostLink, NeverSent, Timeout, AnotherRequest };

enum class BlockFault { ExceptionOnce, TimeoutOnce, ShortBlock, ShortChunk, WrongCode };

} // namespace

Q_DECLARE_METATYPE(PageFault)
Q_DECLARE_METATYPE(BlockFault)
Q_DECLARE_METATYPE(LinkFault)

class TestArchDownLoader : public QObject
{
    Q_OBJECT

private slots:
    void cycle_data();
    void cycle();
    void requestBytes();
    void moreKeepsType();
    void otherNumbersIgnored();
    void pageFailures_data();
    void pageFailures();
    void blockFailures_data();
    void blockFailures();
    void chromatogramFaults_data();
    void chromatogramFaults();
    void chromatogramLinkFaults_data();
    void chromatogramLinkFaults();
};

void TestArchDownLoader::cycle_data()
{
    QTest::addColumn<QVariant>("deviceType");
    QTest::addColumn<QStringList>("steps");

    // Three records of each kind (one page each), one chromatogram.
    QTest::newRow("0") << QVariant(0)
                       << QStringList{"0@0", "2@0", "1@0", "3@0", "4@0", "5@0", "6@0", "g1", "none", "8@0",
                                      "0@3", "2@3", "1@3", "3@3", "4@3", "5@3", "6@1", "none", "8@0", "0@3"};
    for (int type = 1; type <= 11; ++type)
        QTest::newRow(qPrintable(QString::number(type)))
            << QVariant(type) << QStringList{"0@0", "2@0", "1@0", "3@0", "4@0", "0@3", "2@3"};
    const QStringList instantOnly{"0@0", "0@3", "0@3", "0@3"};
    QTest::newRow("-1") << QVariant(-1) << instantOnly;
    QTest::newRow("12") << QVariant(12) << instantOnly;
    QTest::newRow("not identified") << QVariant() << instantOnly;
}

void TestArchDownLoader::cycle()
{
    QFETCH(QVariant, deviceType);
    QFETCH(QStringList, steps);
    Rig rig(deviceType);
    SimArchives::Plan plan = smallPlan(3);
    plan.counts = {{6, 1}};
    SimArchives::fill(rig.sim, plan);

    QCOMPARE(rig.run(steps.size()), steps);
    QCOMPARE(rig.loads, QStringList(QVector<QString>(steps.size()).toList()));
    QCOMPARE(rows("instarch"), 3);
    QCOMPARE(rows("verifyarch"), 0); // the verification answer is not stored
    if (deviceType == 0)
        QCOMPARE(grafData(1).toByteArray(), rig.sim.archives.grafs.first().data);
}

void TestArchDownLoader::requestBytes()
{
    Rig rig(2);
    SimArchives::Analiz record;
    record.id = 0x0102030405060708LL;
    rig.sim.archives.analiz[0] = {record};

    rig.run(6); // instant, hour, day, alarm, audit, instant again
    QCOMPARE(rig.sim.requests.size(), 6);
    // Length 23, code 6, type, param1 0, param2 all ones, last id, param3 0xFF.
    QCOMPARE(rig.sim.requests.at(0).data().toHex(), QByteArray("1700060000000000ffffffff0000000000000000ff"));
    QCOMPARE(rig.sim.requests.at(1).data().toHex(), QByteArray("1700060200000000ffffffff0000000000000000ff"));
    QCOMPARE(rig.sim.requests.at(5).data().toHex(), QByteArray("1700060000000000ffffffff0807060504030201ff"));
}

void TestArchDownLoader::moreKeepsType()
{
    Rig rig(1);
    SimArchives::fill(rig.sim, smallPlan(25));
    rig.sim.archives.pageSize = 10;

    QCOMPARE(rig.run(4), (QStringList{"0@0", "0@10", "0@20", "2@0"}));
    QCOMPARE(rig.loads, (QStringList{"", "", "", ""}));
    QCOMPARE(rows("instarch"), 25);
    QCOMPARE(rig.base->lastIds.value(ArchInstant), 25ULL);
}

void TestArchDownLoader::otherNumbersIgnored()
{
    Rig rig(1);
    SimArchives::fill(rig.sim, smallPlan(3));
    rig.bus.deferred = true;

    // Nothing pending: number 0 must not pass for "the request in flight".
    emit rig.loader->onResponse(0, QStringLiteral("late"), nullptr);
    QCOMPARE(rig.loads.size(), 0);

    rig.loader->continueDownLoad();
    const quint64 pending = rig.bus.lastReqId();
    QCOMPARE(rig.sim.requests.size(), 0); // not answered yet
    MbPelkPdu::ReqGetArchData request;
    request.type = ArchInstant;
    const SimInstrument::Outcome outcome = rig.sim.handle(QModbusRequest(MbPelkPdu::toPdu(request)));
    ModbusPelkPdu page(*outcome.response);
    emit rig.loader->onResponse(pending + 1, QString(), &page);
    emit rig.loader->onResponse(0, QString(), &page);
    QCOMPARE(rig.loads.size(), 0);
    QCOMPARE(rows("instarch"), 0);

    QTRY_COMPARE(rig.loads.size(), 1);
    QCOMPARE(rig.loads.first(), QString());
    QCOMPARE(rows("instarch"), 3);
    // The same answer again is no longer awaited.
    emit rig.loader->onResponse(pending, QString(), &page);
    QCOMPARE(rig.loads.size(), 1);
}

void TestArchDownLoader::pageFailures_data()
{
    QTest::addColumn<PageFault>("fault");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("firstFails");
    QTest::addColumn<int>("instantRows");
    QTest::addColumn<QString>("reason"); // part of the first step's message

    // Three records of each kind; the fault hits the first request (instant).
    const QStringList movesOn{"0@0", "2@0", "1@0", "3@0", "4@0", "0@0"};
    const QString exception = QStringLiteral("(Modbus exception: 0x");
    QTest::newRow("exception") << PageFault::Exception << movesOn << true << 3 << exception + "4)";
    QTest::newRow("time-out keeps the type")
        << PageFault::Timeout << QStringList{"0@0", "0@0", "2@0", "1@0", "3@0", "4@0"} << true << 3
        << "Response timeout";
    QTest::newRow("time-out of an earlier step")
        << PageFault::TimeoutBetweenSteps << movesOn << true << 3 << exception + "4)";
    QTest::newRow("short answer") << PageFault::ShortAnswer << movesOn << true << 3
                                  << QString::fromUtf8("короче, чем объявляет его содержимое");
    QTest::newRow("wrong request code") << PageFault::WrongCode << movesOn << true << 3
                                        << QString::fromUtf8("Неверный код запроса 127 в ответе, ожидался 6.");
    QTest::newRow("type refused") << PageFault::Refused << movesOn << true << 0 << exception + "1)";
    QTest::newRow("more without new records") << PageFault::Stuck << movesOn << false << 0 << QString();
    QTest::newRow("page of another type") << PageFault::Mislabelled << movesOn << true << 0
                                          << QString::fromUtf8("Получена страница архива типа 1 вместо типа 0.");
    QTest::newRow("store fails") << PageFault::StoreFails << movesOn << true << 0
                                 << QString::fromUtf8("Ошибка записи архива: ");
}

void TestArchDownLoader::pageFailures()
{
    QFETCH(PageFault, fault);
    QFETCH(QStringList, steps);
    QFETCH(bool, firstFails);
    QFETCH(int, instantRows);
    QFETCH(QString, reason);

    Rig rig(1);
    SimArchives::fill(rig.sim, smallPlan(3));
    const int code = MbPelkPdu::GetArchData;
    switch (fault) {
    case PageFault::Exception:
        rig.sim.setFault(SimInstrument::Fault::Exception, 1, code);
        break;
    case PageFault::Timeout:
        rig.sim.setFault(SimInstrument::Fault::NoAnswer, 1, code);
        break;
    case PageFault::TimeoutBetweenSteps:
        rig.loader->onTimeoutError();
        rig.sim.setFault(SimInstrument::Fault::Exception, 1, code);
        break;
    case PageFault::ShortAnswer:
        rig.sim.setFault(SimInstrument::Fault::ShortPayload, 1, code);
        break;
    case PageFault::WrongCode:
        rig.sim.setFault(SimInstrument::Fault::WrongPelkCode, 1, code);
        break;
    case PageFault::Refused:
        rig.sim.archives.refused = {0};
        break;
    case PageFault::Stuck:
        rig.sim.archives.stuck = {0};
        break;
    case PageFault::Mislabelled:
        rig.sim.archives.mislabelled = {{0, 1}};
        break;
    case PageFault::StoreFails:
        QVERIFY(QSqlQuery().exec("DROP TABLE instrecs"));
        break;
    }

    QCOMPARE(rig.run(steps.size()), steps);
    QCOMPARE(rig.failed(steps.size()).first(), firstFails);
    const QString first = rig.loads.value(rig.loads.size() - steps.size());
    QVERIFY2(first.contains(reason), qPrintable(first));
    QCOMPARE(rig.failed(steps.size()).mid(1, steps.size() - 2).count(true), 0); // the other types
    QCOMPARE(rows("instarch"), instantRows);
    QCOMPARE(rig.base->lastIds.value(ArchInstant), instantRows ? 3ULL : 0ULL);
    // A page of another type is not stored as that type either: the daily
    // table holds the instrument's daily records and nothing of the page.
    QCOMPARE(storedTimes("dayarch"), simTimes(rig.sim, ArchDay));
}

void TestArchDownLoader::blockFailures_data()
{
    QTest::addColumn<BlockFault>("fault");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<bool>>("fails");
    QTest::addColumn<QString>("reason"); // part of the first step's message

    const QStringList retried{"g1", "g1", "g2", "none", "8@0"};
    const QList<bool> firstFails{true, false, false, false, false};
    QTest::newRow("exception once") << BlockFault::ExceptionOnce << retried << firstFails
                                    << "(Modbus exception: 0x4)";
    QTest::newRow("time-out once") << BlockFault::TimeoutOnce << retried << firstFails << "Response timeout";
    QTest::newRow("records cut off") << BlockFault::ShortBlock << retried << firstFails
                                     << QString::fromUtf8("Ошибка чтения блока: во фрагменте 0 получено 8 байт записей вместо 38.");
    QTest::newRow("chunk shorter than its head") << BlockFault::ShortChunk << retried << firstFails
                                                 << QString::fromUtf8("ответ короче заголовка");
    // Asked again at once, each time answered with another code: the read
    // ends after the last copy.
    QTest::newRow("wrong request code") << BlockFault::WrongCode
                                        << QStringList{"g1,g1,g1", "g1", "g2", "none", "8@0"} << firstFails
                                        << QString::fromUtf8("на запросы фрагмента 0 блока 1 пришли ответы на другие запросы");
}

void TestArchDownLoader::blockFailures()
{
    QFETCH(BlockFault, fault);
    QFETCH(QStringList, steps);
    QFETCH(QList<bool>, fails);
    QFETCH(QString, reason);

    Rig rig(0);
    SimArchives::Plan plan;
    plan.count = 0;
    plan.counts = {{6, 2}}; // data of 38 and 75 bytes
    SimArchives::fill(rig.sim, plan);
    QCOMPARE(rig.run(7), (QStringList{"0@0", "2@0", "1@0", "3@0", "4@0", "5@0", "6@0"}));

    const int code = MbPelkPdu::GetArchData;
    switch (fault) {
    case BlockFault::ExceptionOnce:
        rig.sim.setFault(SimInstrument::Fault::Exception, 1, code);
        break;
    case BlockFault::TimeoutOnce:
        rig.sim.setFault(SimInstrument::Fault::NoAnswer, 1, code);
        break;
    case BlockFault::ShortBlock:
        // Half of a whole-block chunk: its head and 8 of 38 bytes arrive.
        rig.sim.recordsPerChunk = 100;
        rig.sim.setFault(SimInstrument::Fault::ShortPayload, 1, code);
        break;
    case BlockFault::ShortChunk:
        rig.sim.setFault(SimInstrument::Fault::ShortPayload, 1, code);
        break;
    case BlockFault::WrongCode:
        rig.sim.setFault(SimInstrument::Fault::WrongPelkCode, ModbusBlob::MaxChunkCopies, code);
        break;
    default:
        QFAIL("not a fault of one read");
    }

    QCOMPARE(rig.run(1), QStringList{steps.first()});
    QVERIFY(grafData(1).isNull()); // never stored in part
    QCOMPARE(rig.run(steps.size() - 1), steps.mid(1));
    QCOMPARE(rig.failed(steps.size()), fails);
    const QString first = rig.loads.value(rig.loads.size() - steps.size());
    QVERIFY2(first.contains(reason), qPrintable(first));
    QCOMPARE(grafData(1).toByteArray(), rig.sim.archives.grafs.at(0).data);
    QCOMPARE(grafData(2).toByteArray(), rig.sim.archives.grafs.at(1).data);
}

namespace {

using Faults = QList<SimInstrument::BlockFault>;
using FaultPlan = QMap<qint64, Faults>;

SimInstrument::BlockFault exception(int code)
{
    return {SimInstrument::Fault::Exception, code};
}

Faults times(int count, SimInstrument::BlockFault fault)
{
    return Faults(QVector<SimInstrument::BlockFault>(count, fault).toList());
}

const SimInstrument::BlockFault busy = exception(0x06);
const SimInstrument::BlockFault timeout{SimInstrument::Fault::NoAnswer, 0};
const SimInstrument::BlockFault halfAnswer{SimInstrument::Fault::ShortPayload, 0};
const SimInstrument::BlockFault wrongCode{SimInstrument::Fault::WrongPelkCode, 0};
// Answers to another request: the block reader asks the chunk again before
// the read fails, so one failed step asks it this many times.
const Faults wrongCodes = times(ModbusBlob::MaxChunkCopies, wrongCode);
const QString wrongCodesStep = QStringList(QVector<QString>(ModbusBlob::MaxChunkCopies, "g2").toList()).join(',');

// The other steps of one cycle, from the verification archive round to the
// data again, with four chromatogram headers stored.
const QStringList roundTrip{"8@0", "0@0", "2@0", "1@0", "3@0", "4@0", "5@0", "6@4"};

} // namespace

Q_DECLARE_METATYPE(FaultPlan)

void TestArchDownLoader::chromatogramFaults_data()
{
    QTest::addColumn<FaultPlan>("faults");    // per chromatogram, what its reads meet in turn
    QTest::addColumn<QStringList>("walk");    // the steps after chromatogram 1 is stored
    QTest::addColumn<int>("failures");        // steps that end with a message
    QTest::addColumn<QList<int>>("withData"); // chromatograms whose data is stored at the end
    QTest::addColumn<bool>("passedOver");     // 2 is passed over for the run

    const QList<int> all{1, 2, 3, 4};
    const QList<int> allBut2{1, 3, 4};
    const QStringList rest{"g3", "g4", "none"};

    // A failure that says nothing about the chromatogram: asked twice, it is
    // left for this pass, the later ones are fetched, and the next pass
    // fetches it.
    const QStringList servedNextPass = QStringList{"g2", "g2"} + rest + roundTrip + QStringList{"g2", "none", "8@0"};
    QTest::newRow("busy twice") << FaultPlan{{2, {busy, busy}}} << servedNextPass << 2 << all << false;
    QTest::newRow("time-out twice") << FaultPlan{{2, {timeout, timeout}}} << servedNextPass << 2 << all << false;
    QTest::newRow("half an answer twice")
        << FaultPlan{{2, {halfAnswer, halfAnswer}}} << servedNextPass << 2 << all << false;
    QTest::newRow("wrong request code twice")
        << FaultPlan{{2, wrongCodes + wrongCodes}}
        << QStringList{wrongCodesStep, wrongCodesStep} + rest + roundTrip + QStringList{"g2", "none", "8@0"} << 2
        << all << false;
    QTest::newRow("device failure twice")
        << FaultPlan{{2, {exception(0x04), exception(0x04)}}} << servedNextPass << 2 << all << false;
    QTest::newRow("gateway path unavailable twice")
        << FaultPlan{{2, {exception(0x0A), exception(0x0A)}}} << servedNextPass << 2 << all << false;
    QTest::newRow("busy in two passes")
        << FaultPlan{{2, times(4, busy)}}
        << QStringList{"g2", "g2"} + rest + roundTrip + QStringList{"g2", "g2", "none"} + roundTrip
               + QStringList{"g2", "none"}
        << 4 << all << false;
    QTest::newRow("busy throughout: asked twice a pass, never passed over")
        << FaultPlan{{2, times(50, busy)}}
        << QStringList{"g2", "g2"} + rest + roundTrip + QStringList{"g2", "g2", "none"} + roundTrip
               + QStringList{"g2", "g2", "none"}
        << 6 << allBut2 << false;
    QTest::newRow("half answers throughout") << FaultPlan{{2, times(50, halfAnswer)}}
                                             << QStringList{"g2", "g2"} + rest + roundTrip + QStringList{"g2", "g2", "none"}
                                             << 4 << allBut2 << false;
    // Two in a row left: the instrument is at fault, the other types go first.
    QTest::newRow("busy twice, the next one too")
        << FaultPlan{{2, {busy, busy}}, {3, {busy, busy}}}
        << QStringList{"g2", "g2", "g3", "g3"} + roundTrip + QStringList{"g2", "g3", "g4", "none", "8@0"} << 4 << all
        << false;
    QTest::newRow("one served between two left")
        << FaultPlan{{2, {busy, busy}}, {4, {timeout, timeout}}}
        << QStringList{"g2", "g2", "g3", "g4", "g4", "none"} + roundTrip + QStringList{"g2", "g4", "none"} << 4 << all
        << false;

    // The instrument says it cannot give this chromatogram: the second such
    // answer passes it over for the run, and the walk goes on with the later ones.
    const QStringList passesOver = QStringList{"g2", "g2"} + rest + roundTrip + QStringList{"none", "8@0"};
    QTest::newRow("illegal function throughout")
        << FaultPlan{{2, times(50, exception(0x01))}} << passesOver << 2 << allBut2 << true;
    QTest::newRow("illegal data address throughout")
        << FaultPlan{{2, times(50, exception(0x02))}} << passesOver << 2 << allBut2 << true;
    QTest::newRow("illegal data value throughout")
        << FaultPlan{{2, times(50, exception(0x03))}} << passesOver << 2 << allBut2 << true;
    QTest::newRow("refused once") << FaultPlan{{2, {exception(0x02)}}}
                                  << QStringList{"g2", "g2"} + rest + roundTrip + QStringList{"none", "8@0"} << 1
                                  << all << false;

    // Mixed: only the refusals count, across passes; any two failures leave it
    // for the pass.
    QTest::newRow("refused, busy, then served")
        << FaultPlan{{2, {exception(0x02), busy}}} << servedNextPass << 2 << all << false;
    const QStringList refusedNextPass =
        QStringList{"g2", "g2"} + rest + roundTrip + QStringList{"g2", "none", "8@0"};
    QTest::newRow("busy, refused, refused")
        << FaultPlan{{2, {busy, exception(0x02), exception(0x02)}}} << refusedNextPass << 3 << allBut2 << true;
    QTest::newRow("refused, time-out, refused")
        << FaultPlan{{2, {exception(0x03), timeout, exception(0x03)}}} << refusedNextPass << 3 << allBut2 << true;
    QTest::newRow("busy, time-out, half an answer, wrong code, then served")
        << FaultPlan{{2, Faults{busy, timeout, halfAnswer} + wrongCodes}}
        << QStringList{"g2", "g2"} + rest + roundTrip + QStringList{"g2", wrongCodesStep, "none"} + roundTrip
               + QStringList{"g2", "none"}
        << 4 << all << false;
}

// Chromatogram 2 of 4 meets a run of faults; what it meets decides whether it
// is stored later in the run or passed over, never how often it is asked in
// one pass, nor whether the later ones are stored.
void TestArchDownLoader::chromatogramFaults()
{
    QFETCH(FaultPlan, faults);
    QFETCH(QStringList, walk);
    QFETCH(int, failures);
    QFETCH(QList<int>, withData);
    QFETCH(bool, passedOver);

    Rig rig(0);
    SimArchives::Plan plan;
    plan.count = 0;
    plan.counts = {{6, 4}};
    SimArchives::fill(rig.sim, plan);
    const QStringList headers{"0@0", "2@0", "1@0", "3@0", "4@0", "5@0", "6@0"};
    QCOMPARE(rig.run(8), headers + QStringList{"g1"});
    QCOMPARE(rig.loads, QStringList(QVector<QString>(8).toList()));

    for (auto it = faults.cbegin(); it != faults.cend(); ++it)
        rig.sim.setBlockFaults(MbPelkPdu::GetArchData, 7, it.key(), it.value());
    QCOMPARE(rig.run(walk.size()), walk);
    QCOMPARE(rig.failed(walk.size()).count(true), failures);

    // Every header once, in id order; each stored block is the instrument's.
    QCOMPARE(rows("grafarch"), 4);
    for (qint64 id = 1; id <= 4; ++id) {
        if (withData.contains(int(id)))
            QCOMPARE(grafData(id).toByteArray(), rig.sim.archives.grafs.at(id - 1).data);
        else
            QVERIFY(grafData(id).isNull());
    }

    if (!passedOver)
        return;
    // Passed over for this run only: the next start asks for it first thing.
    rig.sim.setBlockFaults(MbPelkPdu::GetArchData, 7, 2, {});
    rig.start();
    QCOMPARE(rig.run(9), (headers.mid(0, 6) + QStringList{"6@4", "g2", "none"}));
    QCOMPARE(rig.loads.mid(rig.loads.size() - 9), QStringList(QVector<QString>(9).toList()));
    QCOMPARE(grafData(2).toByteArray(), rig.sim.archives.grafs.at(1).data);
}

namespace {

// Long enough that a busy machine never makes an answer late; a step that
// must time out shortens it for itself.
constexpr int AnswerMs = 5000;
constexpr int ShortAnswerMs = 150;

// The simulated instrument behind Modbus TCP, and a downloader wired to the
// program's own worker like the main window does.
struct TcpRig
{
    QTemporaryDir dir;
    QString oldDir = QDir::currentPath();
    SimInstrument sim;
    SimTcpLink tcp{&sim};
    std::unique_ptr<BaseDev> base;
    std::unique_ptr<ArchDownLoader> loader;
    QStringList loads;
    QStringList sent; // every request the downloader sent, described

    TcpRig()
    {
        QDir::setCurrent(dir.path());
        identify(0);
        base = std::make_unique<BaseDev>(nullptr);
        loader = std::make_unique<ArchDownLoader>(nullptr, base.get());
        QObject::connect(loader.get(), &ArchDownLoader::sendRequest, loader.get(),
                         [this](QModbusRequest request, quint64 *) { sent << describe(request); });
        QObject::connect(loader.get(), &ArchDownLoader::sendRequest, &tcp.worker, &Worker::sendRequest);
        QObject::connect(&tcp.worker, &Worker::onResponse, loader.get(), &ArchDownLoader::onResponse);
        QObject::connect(&tcp.worker, &Worker::onTimeoutError, loader.get(), &ArchDownLoader::onTimeoutError);
        QObject::connect(loader.get(), &ArchDownLoader::onLoad, [this](QString err) { loads << err; });
        tcp.client.setNumberOfRetries(0);
    }

    ~TcpRig()
    {
        loader.reset();
        base.reset();
        QDir::setCurrent(oldDir);
    }

    // Runs `count` steps, on the link as it is; per step what it asked.
    QStringList run(int count)
    {
        QStringList steps;
        for (int i = 0; i < count; ++i) {
            const int before = sent.size();
            const int ended = loads.size();
            loader->continueDownLoad();
            if (!QTest::qWaitFor([&] { return loads.size() > ended; }, 3 * AnswerMs))
                return steps << QStringLiteral("no end");
            QStringList step = sent.mid(before);
            step.removeAll(QString());
            steps << (step.isEmpty() ? QStringLiteral("none") : step.join(','));
        }
        return steps;
    }
};

} // namespace

void TestArchDownLoader::chromatogramLinkFaults_data()
{
    QTest::addColumn<LinkFault>("fault");
    QTest::addColumn<QStringList>("walk"); // the two failed steps

    QTest::newRow("link lost twice") << LinkFault::LostLink << QStringList{"g2", "g2"};
    QTest::newRow("request never sent twice") << LinkFault::NeverSent << QStringList{"g2", "g2"};
    QTest::newRow("time-out twice") << LinkFault::Timeout << QStringList{"g2", "g2"};
    // The worker turns them down; the block reader asks each chunk again.
    QTest::newRow("answers to other requests twice") << LinkFault::AnotherRequest
                                                     << QStringList{wrongCodesStep, wrongCodesStep};
}

// Over a real link and the program's worker, the data of chromatogram 2 of 4
// fails twice there: it is asked twice, the later ones are stored, and the
// next pass stores it.
void TestArchDownLoader::chromatogramLinkFaults()
{
    QFETCH(LinkFault, fault);
    QFETCH(QStringList, walk);

    TcpRig rig;
    SimArchives::Plan plan;
    plan.count = 0;
    plan.counts = {{6, 4}};
    SimArchives::fill(rig.sim, plan);
    QVERIFY(rig.tcp.open(AnswerMs));
    const QStringList headers{"0@0", "2@0", "1@0", "3@0", "4@0", "5@0", "6@0"};
    QCOMPARE(rig.run(8), headers + QStringList{"g1"});

    QStringList failed;
    switch (fault) {
    case LinkFault::LostLink:
        rig.sim.setBlockFaults(MbPelkPdu::GetArchData, 7, 2,
                               {{SimInstrument::Fault::DropConnection, 0}, {SimInstrument::Fault::DropConnection, 0}});
        for (int i = 0; i < 2; ++i) {
            failed << rig.run(1);
            QTRY_COMPARE(rig.tcp.client.state(), QModbusDevice::UnconnectedState);
            QVERIFY(rig.tcp.connectClient());
        }
        break;
    case LinkFault::NeverSent:
        rig.tcp.client.disconnectDevice();
        QTRY_COMPARE(rig.tcp.client.state(), QModbusDevice::UnconnectedState);
        failed << rig.run(2);
        QVERIFY(rig.tcp.connectClient());
        break;
    case LinkFault::Timeout:
        rig.sim.setBlockFaults(MbPelkPdu::GetArchData, 7, 2,
                               {{SimInstrument::Fault::NoAnswer, 0}, {SimInstrument::Fault::NoAnswer, 0}});
        // Only these two requests, never answered, wait the short time.
        rig.tcp.client.setTimeout(ShortAnswerMs);
        failed << rig.run(2);
        rig.tcp.client.setTimeout(AnswerMs);
        break;
    case LinkFault::AnotherRequest:
        rig.sim.setBlockFaults(MbPelkPdu::GetArchData, 7, 2, wrongCodes + wrongCodes);
        failed << rig.run(2);
        break;
    }
    QCOMPARE(failed, walk);
    QCOMPARE(rig.loads.size(), 10);
    QVERIFY(!rig.loads.at(8).isEmpty());
    QVERIFY(!rig.loads.at(9).isEmpty());
    QVERIFY(grafData(2).isNull());

    QCOMPARE(rig.run(14), QStringList({"g3", "g4", "none"}) + roundTrip + QStringList({"g2", "none", "8@0"}));
    QCOMPARE(rig.loads.mid(10), QStringList(QVector<QString>(14).toList()));
    QCOMPARE(rows("grafarch"), 4);
    for (int id = 1; id <= 4; ++id)
        QCOMPARE(grafData(id).toByteArray(), rig.sim.archives.grafs.at(id - 1).data);
}

QTEST_MAIN(TestArchDownLoader)
#include "tst_archdownloader.moc"
