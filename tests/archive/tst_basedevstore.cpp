// Storing archive pages and the instant list: what lands in the file, the
// last ids, and that a failing page leaves nothing behind.
#include "ArchiveTestSupport.h"

#include "archive/BaseDev.h"
#include "device/InstantList.h"

#include <QSqlQuery>
#include <QtTest>

#include <functional>
#include <limits>
#include <memory>

using Step = std::function<QString(BaseDev *)>;
using Steps = QVector<Step>;
using Tables = QMap<QString, QStringList>;
// These declarations let QTest::addColumn and QFETCH carry a single step, a list of steps and a
// table-to-rows map as data columns.
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(Steps)
Q_DECLARE_METATYPE(Tables)

class TestBaseDevStore : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and data row, so every case starts with a new work directory,
    // identification set and a fresh BaseDev.
    void init();
    // Tears down in reverse order of creation: the BaseDev goes first, then the default connection
    // is dropped, and the directory is removed last.
    void cleanup();

    void storePages_data();
    void storePages();
    // Each row stores a page that must succeed and then installs SQL that makes a second page
    // fail. The table dump and last ids must stay as they were. The same page must then succeed
    // once the obstacle is dropped.
    void failingPageLeavesNothing_data();
    void failingPageLeavesNothing();
    // Ids, flags and parameter ids with the top bit set must come back as the same unsigned
    // values, both from the file and after a reopen.
    void idsAbove63BitsRoundTrip();

private:
    // Recreated in init for every case; the BaseDev and its database live inside this directory.
    std::unique_ptr<WorkDir> m_dir;
    // Some tests reset and rebuild this to prove that last ids are read back from the file.
    std::unique_ptr<BaseDev> m_base;
};

namespace {

// A NaN input; the rows that carry it are expected to read back as nanNote.
const double notANumber = std::numeric_limits<double>::quiet_NaN();
const QString nanNote = QStringLiteral("NULL");

// The lambda captures the response by value, so each data row owns its page. The step returns
// toArch's message, and the rows expect an empty string on success.
Step page(const MbPelkPdu::RespGetArchAnaliz &p) { return [p](BaseDev *base) { return base->toArch(p, true); }; }
Step page(const MbPelkPdu::RespGetArchAlarm &p) { return [p](BaseDev *base) { return base->toArch(p, true); }; }
Step page(const MbPelkPdu::RespGetArchGraf &p) { return [p](BaseDev *base) { return base->toArch(p, true); }; }

// Plain description of one InstantItem, so data rows can write list entries as brace lists.
struct Item
{
    qint64 id;
    QString name;
    float value;
    qint64 valueInt;
    quint32 curTime;
    quint8 canal;
};

// The returned step builds a whole InstantList keyed by id and stores it in one toArch call.
Step instants(const QVector<Item> &items)
{
    return [items](BaseDev *base) {
        InstantList list;
        for (const Item &spec : items) {
            InstantItem item;
            item.id = spec.id;
            item.name = spec.name;
            item.value = spec.value;
            item.valueInt = spec.valueInt;
            item.curTime = spec.curTime;
            item.canal = spec.canal;
            list.insert(spec.id, item);
        }
        return base->toArch(&list);
    };
}

const QStringList archiveTables = {"instarch", "instrecs", "dayarch", "dayrecs",  "hourarch",   "hourrecs",
                                   "calibrarch", "calibrrecs", "alarm", "audit", "grafarch", "instant",
                                   "localParams"};

// Maps each table name to its rows in rowid order. Comparing two dumps shows whether a failed page
// left any row behind.
Tables dumpAll()
{
    Tables tables;
    for (const QString &table : archiveTables)
        tables[table] = rowsOf(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table));
    return tables;
}

// Expected instarch row: the id, a time of 1700000000 plus the id, 0, 48879 and the channel. For
// example, instRow(3) gives "3|1700000003|0|48879|1".
QString instRow(qint64 id, int channel = 1)
{
    return QStringLiteral("%1|%2|0|48879|%3").arg(id).arg(1700000000 + id).arg(channel);
}

// Two instrecs rows per id: parameter 1 holds id/10 and parameter 2 holds the id. For id 3 this
// gives "3|1|0.3" and "3|2|3".
QStringList instValues(qint64 first, qint64 last)
{
    QStringList rows;
    for (qint64 id = first; id <= last; ++id)
        rows << QStringLiteral("%1|1|%2").arg(id).arg(double(id) / 10) << QStringLiteral("%1|2|%1").arg(id);
    return rows;
}

QStringList instRows(qint64 first, qint64 last)
{
    QStringList rows;
    for (qint64 id = first; id <= last; ++id)
        rows << instRow(id);
    return rows;
}

// For example, alarmRow(2) gives "2|1700000002|Сообщение 2|65535|2|40000|1.5".
QString alarmRow(qint64 id)
{
    return QStringLiteral("%1|%2|Сообщение %1|65535|%1|40000|1.5").arg(id).arg(1700000000 + id);
}

// The fifth column is expected to read "<null>" for every chromatogram header.
QString grafRow(qint64 id)
{
    return QStringLiteral("%1|%2|ХГ|16|<null>|к%1").arg(id).arg(1700000000 + id);
}

} // namespace

void TestBaseDevStore::init()
{
    m_dir = std::make_unique<WorkDir>();
    QVERIFY(m_dir->isValid());
    setIdentification();
    // Created only after setIdentification, so the archive is opened for the identification that
    // was just set.
    m_base = std::make_unique<BaseDev>(nullptr);
}

void TestBaseDevStore::cleanup()
{
    m_base.reset();
    dropDefaultConnection();
    m_dir.reset();
}

// Steps run in order, and each must return its entry in results. Only the listed tables are
// compared; an empty list means the table must stay empty. lastId is checked for the given type.
void TestBaseDevStore::storePages_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QStringList>("results");
    QTest::addColumn<int>("type");
    QTest::addColumn<Tables>("tables");
    QTest::addColumn<quint64>("lastId");

    const QString badType = QStringLiteral("Недопустимый тип архива");
    const MbPelkPdu::RespGetArchAnaliz first = instantRange(1, 3);

    QTest::newRow("instant page") << Steps{page(first)} << QStringList{""} << int(ArchInstant)
                                  << Tables{{"instarch", instRows(1, 3)}, {"instrecs", instValues(1, 3)}}
                                  << quint64(3);
    // Storing the same page again adds no rows, and the last id stays 3.
    QTest::newRow("same page twice") << Steps{page(first), page(first)} << QStringList{"", ""} << int(ArchInstant)
                                     << Tables{{"instarch", instRows(1, 3)}, {"instrecs", instValues(1, 3)}}
                                     << quint64(3);
    // Ids need not be consecutive; the last id follows the largest stored, 11.
    QTest::newRow("ids that jump") << Steps{page(first), page(instantRange(10, 11))} << QStringList{"", ""}
                                   << int(ArchInstant)
                                   << Tables{{"instarch", instRows(1, 3) + instRows(10, 11)},
                                             {"instrecs", instValues(1, 3) + instValues(10, 11)}}
                                   << quint64(11);
    // The older records 1 and 2 are still written after 3 and 4. The last id stays at 4, the
    // largest, not the latest.
    QTest::newRow("older page after a newer one")
        << Steps{page(instantRange(3, 4)), page(instantRange(1, 2))} << QStringList{"", ""} << int(ArchInstant)
        << Tables{{"instarch", instRows(3, 4) + instRows(1, 2)}} << quint64(4);
    // Record 5's NaN parameter reads back as nanNote, while -0.5 for parameter 2 is stored
    // unchanged.
    QTest::newRow("NaN") << Steps{page(analizPage(ArchInstant, {{5, 2, 4, {{1, notANumber}, {2, -0.5}}}}))}
                         << QStringList{""} << int(ArchInstant)
                         << Tables{{"instarch", {"5|1700000005|4|48879|2"}},
                                   {"instrecs", {"5|1|" + nanNote, "5|2|-0.5"}}}
                         << quint64(5);
    // The empty instarch shows that a daily page writes only to the day tables.
    QTest::newRow("daily") << Steps{page(analizPage(ArchDay, {{1, 1, 0, {{7, 2.5}}}}))} << QStringList{""}
                           << int(ArchDay)
                           << Tables{{"dayarch", {"1|1700000001|48879|1|32769"}}, {"dayrecs", {"1|7|2.5"}},
                                     {"instarch", {}}}
                           << quint64(1);
    QTest::newRow("hourly") << Steps{page(analizPage(ArchHour, {{2, 3, 0, {{7, 1.25}}}}))} << QStringList{""}
                            << int(ArchHour)
                            << Tables{{"hourarch", {"2|1700000002|48879|3|32769"}}, {"hourrecs", {"2|7|1.25"}}}
                            << quint64(2);
    QTest::newRow("alarms") << Steps{page(alarmPage(ArchAlarm, {1, 2}))} << QStringList{""} << int(ArchAlarm)
                            << Tables{{"alarm", {alarmRow(1), alarmRow(2)}}, {"audit", {}}} << quint64(2);
    // Id 4 arrives in both pages but is stored only once, and audit rows do not spill into alarm.
    QTest::newRow("interventions") << Steps{page(alarmPage(ArchAudit, {4})), page(alarmPage(ArchAudit, {4, 5}))}
                                   << QStringList{"", ""} << int(ArchAudit)
                                   << Tables{{"audit", {alarmRow(4), alarmRow(5)}}, {"alarm", {}}} << quint64(5);
    QTest::newRow("calibrations") << Steps{page(analizPage(ArchCalibr, {{3, 1, 1, {{9, 4}}}}))} << QStringList{""}
                                  << int(ArchCalibr)
                                  << Tables{{"calibrarch", {"3|1700000003|1|48879|1"}}, {"calibrrecs", {"3|9|4"}}}
                                  << quint64(3);
    // The overlapping id 2 yields one row, so three headers are stored from four records.
    QTest::newRow("chromatogram headers") << Steps{page(grafPage({1, 2})), page(grafPage({2, 3}))}
                                          << QStringList{"", ""} << int(ArchGraf)
                                          << Tables{{"grafarch", {grafRow(1), grafRow(2), grafRow(3)}}}
                                          << quint64(3);

    // The message holds a quote, a closing bracket and a statement separator. It must be stored
    // verbatim as one row while the alarm table stays intact.
    MbPelkPdu::RespGetArchAlarm quoted = alarmPage(ArchAlarm, {1});
    quoted.records[0].message = QStringLiteral("x'); DROP TABLE alarm; --");
    QTest::newRow("message with quotes") << Steps{page(quoted)} << QStringList{""} << int(ArchAlarm)
                                         << Tables{{"alarm", {"1|1700000001|x'); DROP TABLE alarm; --|65535|1|40000|1.5"}}}
                                         << quint64(1);

    // Each response kind is paired with a type it does not take. All three calls must return
    // badType and write nothing, and ArchAlarm's last id stays 0 even though wrongAnaliz carries
    // that type.
    MbPelkPdu::RespGetArchAnaliz wrongAnaliz = first;
    wrongAnaliz.type = ArchAlarm;
    MbPelkPdu::RespGetArchAlarm wrongAlarm = alarmPage(ArchGraf, {1});
    MbPelkPdu::RespGetArchGraf wrongGraf = grafPage({1});
    wrongGraf.type = ArchVerify;
    QTest::newRow("wrong types") << Steps{page(wrongAnaliz), page(wrongAlarm), page(wrongGraf)}
                                 << QStringList{badType, badType, badType} << int(ArchAlarm)
                                 << Tables{{"instarch", {}}, {"alarm", {}}, {"grafarch", {}}} << quint64(0);

    // The second list replaces the first, so id 5 is gone. Rows come out in id order, 1 then 3,
    // although the list was given as 3 then 1. The float NaN reads as nanNote, and 0xFFFFFFFF
    // reads as 4294967295.
    QTest::newRow("instant list")
        << Steps{instants({{5, "Старое", 1, 1, 1, 1}}),
                 instants({{3, "Метан", 1.5f, -7, 1700000003, 2}, {1, "Кислород", std::numeric_limits<float>::quiet_NaN(), 0, 0xFFFFFFFF, 0}})}
        << QStringList{"", ""} << int(ArchVerify)
        << Tables{{"instant", {"1|Кислород|" + nanNote + "|0|4294967295|0", "3|Метан|1.5|-7|1700000003|2"}}}
        << quint64(0);
}

// Compares the in-memory last id first, then rebuilds the BaseDev and compares again.
void TestBaseDevStore::storePages()
{
    QFETCH(Steps, steps);
    QFETCH(QStringList, results);
    QFETCH(int, type);
    QFETCH(Tables, tables);
    QFETCH(quint64, lastId);

    for (int i = 0; i < steps.size(); ++i)
        QCOMPARE(steps.at(i)(m_base.get()), results.at(i));
    for (auto it = tables.cbegin(); it != tables.cend(); ++it)
        QCOMPARE(rowsOf(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(it.key())), it.value());
    QCOMPARE(m_base->lastIds.value(ArchType(type)), lastId);

    // The last id is kept in the file, so a new start goes on from it.
    m_base.reset();
    m_base = std::make_unique<BaseDev>(nullptr);
    QCOMPARE(m_base->lastIds.value(ArchType(type)), lastId);
}

// before must succeed, obstacle holds SQL statements, next must fail with a message starting with
// error, and lastId is what next leaves once it is allowed through.
void TestBaseDevStore::failingPageLeavesNothing_data()
{
    QTest::addColumn<Step>("before");
    QTest::addColumn<QStringList>("obstacle");
    QTest::addColumn<Step>("next");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("type");
    QTest::addColumn<quint64>("lastId");

    const QString writeError = QStringLiteral("Ошибка записи архива: ");
    const QString commitError = QStringLiteral("Ошибка закрытия транзакции");
    // The trigger is always named obstacle so the test can drop it by that name. For example,
    // refuse("BEFORE INSERT", "alarm", "NEW.id = 3") builds "CREATE TRIGGER obstacle BEFORE INSERT
    // ON alarm WHEN NEW.id = 3 BEGIN SELECT RAISE(ABORT, 'refused'); END".
    const auto refuse = [](const QString &when, const QString &table, const QString &condition = QString()) {
        return QStringList{QStringLiteral("CREATE TRIGGER obstacle %1 ON %2 %3 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                               .arg(when, table, condition.isEmpty() ? QString() : "WHEN " + condition)};
    };
    // A deferred foreign key that the page breaks: only the commit fails.
    const auto breakCommit = [](const QString &table) {
        // Each row written to the table inserts a guard row that points at a missing parent 1.
        // With foreign keys on and the check deferred, no single statement fails.
        return QStringList{"PRAGMA foreign_keys = ON", "CREATE TABLE parent (id INTEGER PRIMARY KEY)",
                           "CREATE TABLE guard (x INTEGER REFERENCES parent (id) DEFERRABLE INITIALLY DEFERRED)",
                           QStringLiteral("CREATE TRIGGER obstacle AFTER INSERT ON %1 BEGIN INSERT INTO guard VALUES (1); END")
                               .arg(table)};
    };

    QTest::newRow("instant header") << page(instantRange(1, 2)) << refuse("BEFORE INSERT", "instarch")
                                    << page(instantRange(3, 4)) << writeError << int(ArchInstant) << quint64(4);
    // Record 3 and record 4's first value are already written when parameter 2 of record 4 is
    // refused, so all of them must be undone.
    QTest::newRow("value of the second record")
        << page(instantRange(1, 2)) << refuse("BEFORE INSERT", "instrecs", "NEW.id = 4 AND NEW.idParam = 2")
        << page(instantRange(3, 4)) << writeError << int(ArchInstant) << quint64(4);
    QTest::newRow("daily header") << page(analizPage(ArchDay, {{1, 1, 0, {}}})) << refuse("BEFORE INSERT", "dayarch")
                                  << page(analizPage(ArchDay, {{2, 1, 0, {{1, 1}}}})) << writeError << int(ArchDay)
                                  << quint64(2);
    QTest::newRow("calibration value") << page(analizPage(ArchCalibr, {{1, 1, 0, {}}}))
                                       << refuse("BEFORE INSERT", "calibrrecs")
                                       << page(analizPage(ArchCalibr, {{2, 1, 0, {{1, 1}}}})) << writeError
                                       << int(ArchCalibr) << quint64(2);
    // Alarm 2 is written before alarm 3 is refused, and it must not remain.
    QTest::newRow("second alarm") << page(alarmPage(ArchAlarm, {1})) << refuse("BEFORE INSERT", "alarm", "NEW.id = 3")
                                  << page(alarmPage(ArchAlarm, {2, 3})) << writeError << int(ArchAlarm) << quint64(3);
    QTest::newRow("intervention") << page(alarmPage(ArchAudit, {1})) << refuse("BEFORE INSERT", "audit")
                                  << page(alarmPage(ArchAudit, {2})) << writeError << int(ArchAudit) << quint64(2);
    QTest::newRow("chromatogram header") << page(grafPage({1})) << refuse("BEFORE INSERT", "grafarch")
                                         << page(grafPage({2, 3})) << writeError << int(ArchGraf) << quint64(3);
    // All page rows go in, but the update of the last id in localParams is refused, so those rows
    // must vanish too.
    QTest::newRow("last id update") << page(instantRange(1, 2)) << refuse("BEFORE UPDATE", "localParams")
                                    << page(instantRange(3, 4)) << writeError << int(ArchInstant) << quint64(4);
    QTest::newRow("commit") << page(instantRange(1, 2)) << breakCommit("instarch") << page(instantRange(3, 4))
                            << commitError << int(ArchInstant) << quint64(4);
    QTest::newRow("commit of events") << page(alarmPage(ArchAudit, {1})) << breakCommit("audit")
                                      << page(alarmPage(ArchAudit, {2})) << commitError << int(ArchAudit)
                                      << quint64(2);
    // Only id 3 is refused, after id 2 went in; the earlier list with id 1 must be what remains.
    QTest::newRow("instant list insert")
        << instants({{1, "Метан", 1, 1, 1, 1}}) << refuse("BEFORE INSERT", "instant", "NEW.id = 3")
        << instants({{2, "Этан", 2, 2, 2, 2}, {3, "Пропан", 3, 3, 3, 3}}) << writeError << int(ArchVerify)
        << quint64(0);
    QTest::newRow("instant list commit") << instants({{1, "Метан", 1, 1, 1, 1}}) << breakCommit("instant")
                                         << instants({{2, "Этан", 2, 2, 2, 2}}) << commitError << int(ArchVerify)
                                         << quint64(0);
}

// Each run uses a fresh BaseDev from init, so before starts on an empty archive.
void TestBaseDevStore::failingPageLeavesNothing()
{
    QFETCH(Step, before);
    QFETCH(QStringList, obstacle);
    QFETCH(Step, next);
    QFETCH(QString, error);
    QFETCH(int, type);
    QFETCH(quint64, lastId);

    QCOMPARE(before(m_base.get()), QString());
    const Tables stored = dumpAll();
    // A copy is kept here, because a failed page must not move the in-memory last ids either.
    const QMap<ArchType, unsigned long long> lastIds = m_base->lastIds;

    QVERIFY(execAll(obstacle));
    const QString result = next(m_base.get());
    QVERIFY2(result.startsWith(error) && !result.isEmpty(), qPrintable(result));
    QCOMPARE(dumpAll(), stored);
    QCOMPARE(m_base->lastIds, lastIds);
    // The guard table exists only in the commit rows; an empty guard shows that the trigger's
    // inserts were rolled back with the page.
    if (valueOf("SELECT COUNT(*) FROM sqlite_master WHERE name = 'guard'").toInt() == 1)
        QCOMPARE(valueOf("SELECT COUNT(*) FROM guard").toInt(), 0);

    // The same page again, once the obstacle is gone.
    QVERIFY(execAll({"DROP TRIGGER obstacle"}));
    QCOMPARE(next(m_base.get()), QString());
    // The retried page must now change the tables, so the earlier equality was not just a page
    // that writes nothing.
    QVERIFY(dumpAll() != stored);
    QCOMPARE(m_base->lastIds.value(ArchType(type)), lastId);
    m_base.reset();
    m_base = std::make_unique<BaseDev>(nullptr);
    QCOMPARE(m_base->lastIds.value(ArchType(type)), lastId);
}

// Viewed as qint64, the three ids are the largest positive value, the smallest negative value and
// -2.
void TestBaseDevStore::idsAbove63BitsRoundTrip()
{
    const quint64 ids[] = {0x7FFFFFFFFFFFFFFFULL, 0x8000000000000000ULL, 0xFFFFFFFFFFFFFFFEULL};
    const quint64 flags = 0x8000000000000001ULL;
    QVector<AnalizSpec> specs;
    for (quint64 id : ids)
        specs.append({qint64(id), 1, qint64(flags), {{qint64(0xFFFFFFFFFFFFFFF0ULL), 1}}});
    QCOMPARE(m_base->toArch(analizPage(ArchInstant, specs), true), QString());
    QCOMPARE(m_base->toArch(alarmPage(ArchAlarm, {qint64(ids[1])}), true), QString());
    QCOMPARE(m_base->toArch(grafPage({qint64(ids[2])}), true), QString());

    QSqlQuery query;
    // typeof must report integer, so the values are neither stored as real nor as text.
    QVERIFY(query.exec("SELECT instarch.id, typeof(instarch.id), FlagErr, typeof(FlagErr), idParam "
                       "FROM instarch JOIN instrecs USING (id) ORDER BY instarch.rowid"));
    for (quint64 id : ids) {
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toULongLong(), id);
        QCOMPARE(query.value(1).toString(), QStringLiteral("integer"));
        QCOMPARE(query.value(2).toULongLong(), flags);
        QCOMPARE(query.value(3).toString(), QStringLiteral("integer"));
        QCOMPARE(query.value(4).toULongLong(), 0xFFFFFFFFFFFFFFF0ULL);
    }
    QVERIFY(!query.next());
    QCOMPARE(valueOf("SELECT id FROM alarm").toULongLong(), ids[1]);
    QCOMPARE(valueOf("SELECT id FROM grafarch").toULongLong(), ids[2]);
    // The last id is ids[2], the largest id compared unsigned; compared signed, -2 would lose to
    // 0x7FFFFFFFFFFFFFFF.
    QCOMPARE(m_base->lastIds.value(ArchInstant), ids[2]);
    QCOMPARE(valueOf("SELECT instId FROM localParams").toULongLong(), ids[2]);

    // The same page again is skipped, and the largest id does not wrap.
    QCOMPARE(m_base->toArch(analizPage(ArchInstant, specs), true), QString());
    // Repeating the page must still leave three rows.
    QCOMPARE(valueOf("SELECT COUNT(*) FROM instarch").toInt(), 3);
    // Id -1 is 0xFFFFFFFFFFFFFFFF unsigned, above ids[2], so it is stored and becomes the last id.
    QCOMPARE(m_base->toArch(analizPage(ArchInstant, {{-1, 1, 0, {}}}), true), QString());
    QCOMPARE(m_base->lastIds.value(ArchInstant), 0xFFFFFFFFFFFFFFFFULL);

    m_base.reset();
    m_base = std::make_unique<BaseDev>(nullptr);
    // After a reopen, the instant, alarm and chromatogram last ids are each restored on their own.
    QCOMPARE(m_base->lastIds.value(ArchInstant), 0xFFFFFFFFFFFFFFFFULL);
    QCOMPARE(m_base->lastIds.value(ArchAlarm), ids[1]);
    QCOMPARE(m_base->lastIds.value(ArchGraf), ids[2]);
}

// Creates the application object and runs every private slot, with init and cleanup around each
// one.
QTEST_MAIN(TestBaseDevStore)
#include "tst_basedevstore.moc"
