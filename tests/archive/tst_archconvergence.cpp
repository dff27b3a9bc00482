// End to end: the downloader copies thousands of archive records of every
// kind from the simulated instrument over Modbus TCP into the archive file,
// through dropped connections, time-outs, refusals and short answers, and
// a restart on the same file asks only for what follows.
#include "archive/ArchDownLoader.h"
#include "archive/BaseDev.h"
#include "link/ModbusPelkPdu.h"
#include "tests/support/sim/SimInstrument.h"
#include "tests/support/sim/SimTcpLink.h"

#include <QLoggingCategory>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

using Rows = QList<QStringList>;

QString text(double value)
{
    return std::isnan(value) ? QStringLiteral("NULL") : QString::number(value, 'g', 17);
}

// Every row of a query, each value as text (REAL in full precision).
Rows select(const QString &statement)
{
    Rows rows;
    QSqlQuery query;
    if (!query.exec(statement)) {
        rows << QStringList{QStringLiteral("failed: ") + statement};
        return rows;
    }
    while (query.next()) {
        QStringList row;
        for (int i = 0; i < query.record().count(); ++i) {
            const QVariant value = query.value(i);
            if (value.type() == QVariant::Double)
                row << text(value.toDouble());
            else if (value.type() == QVariant::ByteArray)
                row << QString::fromLatin1(value.toByteArray().toHex());
            else
                row << value.toString();
        }
        rows << row;
    }
    return rows;
}

// "" when equal, else where the tables part.
QString difference(const QString &table, const Rows &got, const Rows &want)
{
    for (int i = 0; i < qMin(got.size(), want.size()); ++i) {
        if (got.at(i) != want.at(i))
            return QStringLiteral("%1 row %2: got %3, want %4")
                .arg(table)
                .arg(i)
                .arg(got.at(i).join('|'), want.at(i).join('|'));
    }
    if (got.size() != want.size())
        return QStringLiteral("%1: %2 rows, want %3").arg(table).arg(got.size()).arg(want.size());
    return QString();
}

QString s(qint64 value)
{
    return QString::number(value);
}

// What the file must hold for an analysis type: headers and values.
QString compareAnaliz(const SimArchives &archives, int type, const QString &head, const QString &values)
{
    const bool flags = type == ArchInstant || type == ArchCalibr;
    Rows wantHeads;
    Rows wantValues;
    for (const SimArchives::Analiz &r : archives.analiz.value(type)) {
        wantHeads << QStringList{s(r.id), s(quint32(r.timeRec)), s(flags ? r.flagErr : quint16(r.countAnaliz)),
                                 s(quint16(r.crc)), s(r.idCanal)};
        for (const auto &param : r.params)
            wantValues << QStringList{s(r.id), s(param.first), text(param.second)};
    }
    const QString third = flags ? QStringLiteral("FlagErr") : QStringLiteral("CountAnaliz");
    QString diff = difference(
        head, select(QStringLiteral("SELECT id, TimeRec, %1, CRC, idCanal FROM %2 ORDER BY id").arg(third, head)),
        wantHeads);
    if (diff.isEmpty())
        diff = difference(values,
                          select(QStringLiteral("SELECT id, idParam, ValueReal FROM %1 ORDER BY id, rowid").arg(values)),
                          wantValues);
    return diff;
}

QString compareEvents(const SimArchives &archives, int type, const QString &table)
{
    Rows want;
    for (const SimArchives::Event &r : archives.events.value(type))
        want << QStringList{s(r.id),          s(quint32(r.timeRec)), r.message,      s(r.index),
                            s(r.subIndex),    s(r.idValue),          text(r.value)};
    return difference(table,
                      select(QStringLiteral("SELECT id, TimeRec, Message, \"Index\", SubIndex, idValue, Value "
                                            "FROM %1 ORDER BY id")
                                 .arg(table)),
                      want);
}

// withoutData: chromatograms whose data the file must not hold (yet).
QString compareGrafs(const SimArchives &archives, const QSet<qint64> &withoutData)
{
    Rows want;
    for (const SimArchives::Graf &r : archives.grafs)
        want << QStringList{s(r.id),   s(quint32(r.timeRec)), r.type, s(r.data.size()),
                            withoutData.contains(r.id) ? QString() : QString::fromLatin1(r.data.toHex()), r.comment};
    return difference(QStringLiteral("grafarch"),
                      select(QStringLiteral("SELECT id, TimeRec, type, dataSize, data, comment FROM grafarch ORDER BY id")),
                      want);
}

int rowCount(const QString &table)
{
    const Rows rows = select(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
    return rows.size() == 1 ? rows.first().first().toInt() : -1;
}

const QStringList allTables{"instarch", "instrecs", "hourarch", "hourrecs", "dayarch",    "dayrecs",
                            "alarm",    "audit",    "calibrarch", "calibrrecs", "grafarch", "verifyarch"};

// "T@L" for a page of type T after id L, "gN" for the first chunk of
// chromatogram N's data, "" for its further chunks.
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

// The simulated instrument behind Modbus TCP, and the program's client and
// worker, with short time-outs.
struct Link
{
    SimInstrument sim;
    SimTcpLink tcp{&sim};

    bool open()
    {
        tcp.client.setNumberOfRetries(0);
        return tcp.open(150);
    }
};

// A downloader and its archive file, wired like the main window does.
struct Session
{
    BaseDev base{nullptr};
    ArchDownLoader loader{nullptr, &base};
    QStringList loads;

    explicit Session(Link &link)
    {
        QObject::connect(&loader, &ArchDownLoader::sendRequest, &link.tcp.worker, &Worker::sendRequest);
        QObject::connect(&link.tcp.worker, &Worker::onResponse, &loader, &ArchDownLoader::onResponse);
        QObject::connect(&link.tcp.worker, &Worker::onTimeoutError, &loader, &ArchDownLoader::onTimeoutError);
        QObject::connect(&loader, &ArchDownLoader::onLoad, [this](QString err) { loads << err; });
    }

    // One step, up to its onLoad.
    bool step()
    {
        QEventLoop loop;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        const QMetaObject::Connection ended = QObject::connect(&loader, &ArchDownLoader::onLoad, &loop, &QEventLoop::quit);
        const int before = loads.size();
        loader.continueDownLoad();
        if (loads.size() == before) {
            guard.start(3000);
            loop.exec();
        }
        QObject::disconnect(ended);
        return loads.size() > before;
    }

    // Every record, and the data of every chromatogram but `withoutData` ones.
    bool holdsAll(const SimArchives &archives, int withoutData = 0) const
    {
        for (ArchType type : {ArchInstant, ArchDay, ArchHour, ArchAlarm, ArchAudit, ArchCalibr, ArchGraf}) {
            if (base.lastIds.value(type, 0) != quint64(archives.lastIdOf(type)))
                return false;
        }
        // A chromatogram left for one pass does not count as fetched.
        return base.lastIds.value(ArchGrafData, 0) >= base.lastIds.value(ArchGraf, 0)
            && rowCount(QStringLiteral("grafarch WHERE data IS NULL")) == withoutData;
    }
};

void identify()
{
    qApp->setProperty("DeviceSn", "7654321");
    qApp->setProperty("DeviceModel", QString::fromUtf8("ОДОРАНТ"));
    qApp->setProperty("DeviceVersion", 3);
    qApp->setProperty("DeviceSubVersion", 7);
    qApp->setProperty("DeviceDate", "14.12.2026");
    qApp->setProperty("DeviceType", 0);
}

} // namespace

class TestArchConvergence : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void convergesThroughFaultsAndRestarts();

private:
    void download(Link &link, Session &session);
    void compareFile(const SimArchives &archives, const QSet<qint64> &withoutData = {});
    void restart(Link &link, qint64 refetched);

    std::unique_ptr<QTemporaryDir> dir;
    QString oldDir;
};

void TestArchConvergence::initTestCase()
{
    // Thousands of requests: the per-request debug lines would drown the log.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
}

void TestArchConvergence::init()
{
    oldDir = QDir::currentPath();
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    QDir::setCurrent(dir->path());
    identify();
}

void TestArchConvergence::cleanup()
{
    QDir::setCurrent(oldDir);
    dir.reset();
}

void TestArchConvergence::convergesThroughFaultsAndRestarts()
{
    Link link;
    SimArchives::Plan plan;
    plan.counts = {{ArchInstant, 3000}, {ArchHour, 2000}, {ArchDay, 1000}, {ArchAlarm, 1500},
                   {ArchAudit, 1500},   {ArchCalibr, 1000}, {ArchGraf, 1000}, {ArchVerify, 100}};
    plan.gapEvery = 37;
    plan.gapSize = 4;
    plan.nanEvery = 53;
    SimArchives::fill(link.sim, plan);
    link.sim.archives.pageSizes = {{ArchAlarm, 7}, {ArchGraf, 25}, {ArchCalibr, 6}};
    link.sim.recordsPerChunk = 100; // a halved chunk keeps its head: a short block
    // The instrument refuses the data of one chromatogram for this run: the
    // walk passes over it and fetches every later one.
    const SimArchives::Graf refused = link.sim.archives.grafs.at(link.sim.archives.grafs.size() / 2);
    link.sim.removeBlock(MbPelkPdu::GetArchData, 7, refused.id);
    // Others fail twice in a row for reasons that say nothing about them:
    // their data comes in a later pass of the same run.
    const int count = link.sim.archives.grafs.size();
    const SimInstrument::BlockFault busy{SimInstrument::Fault::Exception, 0x06};
    const SimInstrument::BlockFault lost{SimInstrument::Fault::DropConnection, 0};
    const SimInstrument::BlockFault silent{SimInstrument::Fault::NoAnswer, 0};
    link.sim.setBlockFaults(MbPelkPdu::GetArchData, 7, link.sim.archives.grafs.at(count / 4).id, {busy, busy});
    link.sim.setBlockFaults(MbPelkPdu::GetArchData, 7, link.sim.archives.grafs.at(count / 3).id, {lost, lost});
    link.sim.setBlockFaults(MbPelkPdu::GetArchData, 7, link.sim.archives.grafs.at(count * 3 / 4).id,
                            {silent, busy, lost});
    QVERIFY(link.open());

    {
        Session session(link);
        download(link, session);
        if (QTest::currentTestFailed())
            return;
        compareFile(link.sim.archives, {refused.id});
        if (QTest::currentTestFailed())
            return;
    }
    link.sim.setBlock(MbPelkPdu::GetArchData, 7, refused.id, {1, refused.data});
    restart(link, refused.id);
}

// Steps like the main window until the file holds everything but the one
// refused chromatogram's data, with a fault of each kind injected in turn
// into the traffic.
void TestArchConvergence::download(Link &link, Session &session)
{
    const QList<SimInstrument::Fault> faults{SimInstrument::Fault::DropConnection, SimInstrument::Fault::NoAnswer,
                                             SimInstrument::Fault::Exception, SimInstrument::Fault::ShortPayload,
                                             SimInstrument::Fault::WrongPelkCode};
    int injected = 0;
    int reconnects = 0;
    int steps = 0;
    for (; steps < 20000 && !session.holdsAll(link.sim.archives, 1); ++steps) {
        if (link.tcp.client.state() != QModbusDevice::ConnectedState) {
            QVERIFY(link.tcp.connectClient());
            ++reconnects;
        }
        if (steps % 41 == 20)
            link.sim.setFault(faults.at(injected++ % faults.size()), 1, MbPelkPdu::GetArchData);
        QVERIFY2(session.step(), qPrintable(QStringLiteral("step %1 did not end").arg(steps)));
    }
    link.sim.clearFault();
    qInfo() << "steps:" << steps << "requests:" << link.sim.requests.size() << "faults:" << injected
            << "reconnects:" << reconnects << "failed steps:" << session.loads.size() - session.loads.count(QString());
    QVERIFY2(session.holdsAll(link.sim.archives, 1),
             qPrintable(QStringLiteral("no convergence in %1 steps").arg(steps)));
    QVERIFY(injected >= 25);
    QVERIFY(reconnects >= 5);
    QVERIFY(session.loads.count(QString()) < session.loads.size()); // the faults did show
}

void TestArchConvergence::compareFile(const SimArchives &archives, const QSet<qint64> &withoutData)
{
    const QString diff = QStringList{compareAnaliz(archives, ArchInstant, "instarch", "instrecs"),
                                     compareAnaliz(archives, ArchHour, "hourarch", "hourrecs"),
                                     compareAnaliz(archives, ArchDay, "dayarch", "dayrecs"),
                                     compareAnaliz(archives, ArchCalibr, "calibrarch", "calibrrecs"),
                                     compareEvents(archives, ArchAlarm, "alarm"),
                                     compareEvents(archives, ArchAudit, "audit"),
                                     compareGrafs(archives, withoutData)}
                             .join(QString());
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    QCOMPARE(rowCount("verifyarch"), 0);
    QCOMPARE(rowCount("verifyrecs"), 0);
}

// A new store and downloader on the same file ask each type after its last
// record, fetch again only the chromatogram passed over before and store
// nothing else.
void TestArchConvergence::restart(Link &link, qint64 refetched)
{
    // No faults from here on: a busy machine must not make an answer late.
    link.tcp.client.setTimeout(5000);
    Session session(link);
    QMap<QString, int> counts;
    for (const QString &table : allTables)
        counts[table] = rowCount(table);
    // Every record is there; only the passed-over data is missing.
    QCOMPARE(session.base.lastIds.value(ArchGrafData), quint64(refetched - 1));
    const int sent = link.sim.requests.size();
    for (int i = 0; i < 10; ++i)
        QVERIFY(session.step());
    QVERIFY(session.holdsAll(link.sim.archives));

    QStringList asked;
    for (int r = sent; r < link.sim.requests.size(); ++r) {
        const QString request = describe(link.sim.requests.at(r));
        if (!request.isEmpty())
            asked << request;
    }
    const SimArchives &a = link.sim.archives;
    auto after = [&a](int type) { return QStringLiteral("%1@%2").arg(type).arg(a.lastIdOf(type)); };
    // The passed-over chromatogram is fetched; then the data step sends
    // nothing: every header has its data.
    QCOMPARE(asked, (QStringList{after(0), after(2), after(1), after(3), after(4), after(5), after(6),
                                 QStringLiteral("g%1").arg(refetched), "8@0"}));
    QCOMPARE(session.loads, QStringList(QVector<QString>(10).toList()));
    for (const QString &table : allTables)
        QCOMPARE(rowCount(table), counts.value(table));
    compareFile(link.sim.archives);
}

QTEST_MAIN(TestArchConvergence)
#include "tst_archconvergence.moc"
