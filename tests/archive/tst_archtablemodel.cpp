// The archive report model on an archive filled by the store's own
// operations: columns, batches, cells, periods, channels, event reports.
#include "ArchiveTestSupport.h"

#include "archive/ArchTableModel.h"
#include "archive/BaseDev.h"
#include "device/InstantList.h"
#include "device/OptionsList.h"
#include "link/Utils.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QSignalSpy>
#include <QtTest>

#include <limits>
#include <memory>

// Tests the archive report model against a store filled only through BaseDev::toArch, in a fresh
// work directory for each test. init builds the directory, identification and BaseDev, and cleanup
// tears them down in reverse order. Each test first writes pages of records, where an empty
// returned string means the write succeeded. It then calls reinit with a period, an archive type,
// a channel and optional instant and option lists, and drives fetchMore batch by batch while
// checking headers, ids, cells, roles and signals. The metatype declaration lets ArchType travel
// through QFETCH data columns.
Q_DECLARE_METATYPE(ArchType)

namespace {
// Record n sits at T0 + n, so a period of T0 + 3 to T0 + 7 selects ids 3 to 7.
constexpr quint32 T0 = 1700000000; // time of record 0 in the pages of the support

// Reads the horizontal DisplayRole header of each column currently in the model, so calling it
// after a fetch also sees the parameter columns that fetch added.
QStringList headersOf(const QAbstractItemModel &model)
{
    QStringList titles;
    for (int column = 0; column < model.columnCount(); ++column)
        titles << model.headerData(column, Qt::Horizontal).toString();
    return titles;
}

// The id column, top to bottom.
QVector<qint64> idsOf(const QAbstractItemModel &model)
{
    QVector<qint64> ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids << qint64(model.index(row, 0).data().toULongLong());
    return ids;
}

// Both ends are inclusive; first greater than last gives an empty vector, as the reversed period
// row expects.
QVector<qint64> range(qint64 first, qint64 last)
{
    QVector<qint64> ids;
    for (qint64 id = first; id <= last; ++id)
        ids << id;
    return ids;
}

// Stops after 100 calls, so a model that never stops reporting more cannot hang the test.
void fetchAll(ArchTableModel &model)
{
    for (int i = 0; i < 100 && model.canFetchMore(QModelIndex()); ++i)
        model.fetchMore(QModelIndex());
}
} // namespace

class TestArchTableModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void columns_data();
    void columns();
    void columnMetLater();
    void batches();
    void extremeIds();
    void cells();
    void errorRows_data();
    void errorRows();
    void period_data();
    void period();
    void channel();
    void emptyPeriodEndsAtOnce_data();
    void emptyPeriodEndsAtOnce();
    void events_data();
    void events();
    void failedQueryEnds();
    void reinitResets();
    void modelTester();
    void fetchInsideFetch_data();
    void fetchInsideFetch();

private:
    // Instant records first..last of `channel` in pages of 100.
    void store(qint64 first, qint64 last, int channel = 1);

    // m_dir and m_base are rebuilt for each test; the two lists are cleared in init so names set
    // by one test do not leak into the next.
    std::unique_ptr<WorkDir> m_dir;
    std::unique_ptr<BaseDev> m_base;
    InstantList m_instants;
    OptionsList m_options;
};

void TestArchTableModel::init()
{
    m_dir = std::make_unique<WorkDir>();
    QVERIFY(m_dir->isValid());
    setIdentification();
    m_base = std::make_unique<BaseDev>(nullptr);
    m_instants.clear();
    m_options.clear();
}

void TestArchTableModel::cleanup()
{
    // Undoes init in reverse: the store goes first, then the default database connection, and only
    // then the directory.
    m_base.reset();
    dropDefaultConnection();
    m_dir.reset();
}

void TestArchTableModel::store(qint64 first, qint64 last, int channel)
{
    // Splits the range into pages of at most 100 records, with qMin clipping the last one; for
    // example, store(1, 4500) makes 45 calls, and store(1, 10) makes one page of 10.
    for (qint64 from = first; from <= last; from += 100)
        QCOMPARE(m_base->toArch(instantRange(from, qMin(last, from + 99), channel), true), QString());
}

void TestArchTableModel::columns_data()
{
    QTest::addColumn<ArchType>("type");
    QTest::addColumn<bool>("withList");
    QTest::addColumn<QStringList>("titles");

    // With a list, parameter headers come from m_instants; without one they show the parameter
    // number as text.
    QTest::newRow("instant names") << ArchInstant << true << QStringList{"Id", "Время", "Давление", "Расход"};
    QTest::newRow("no list: numbers") << ArchInstant << false << QStringList{"Id", "Время", "3", "7"};
    QTest::newRow("hourly") << ArchHour << true << QStringList{"Id", "Время", "Давление", "Расход"};
    QTest::newRow("daily, no list") << ArchDay << false << QStringList{"Id", "Время", "3", "7"};
}

void TestArchTableModel::columns()
{
    QFETCH(ArchType, type);
    QFETCH(bool, withList);
    QFETCH(QStringList, titles);
    m_instants[3].name = QStringLiteral("Давление");
    m_instants[7].name = QStringLiteral("Расход");
    // Parameters are written as 7 before 3 in the first record, yet column 2 holds parameter 3
    // (2.5), so columns follow parameter number and not record order.
    QCOMPARE(m_base->toArch(analizPage(type, {{1, 1, 0, {{7, 1.5}, {3, 2.5}}}, {2, 1, 0, {{3, 4.0}, {7, 8.0}}}}), true),
             QString());

    ArchTableModel model;
    model.reinit(T0, T0 + 10, type, 1, withList ? &m_instants : nullptr, nullptr);
    // Before the first fetch only the Id and time columns exist; parameter columns arrive with the
    // data that names them.
    QCOMPARE(model.columnCount(), 2);
    model.fetchMore(QModelIndex());
    QCOMPARE(headersOf(model), titles);
    QCOMPARE(model.index(0, 2).data().toDouble(), 2.5);
    QCOMPARE(model.index(0, 3).data().toDouble(), 1.5);
    QCOMPARE(model.index(1, 2).data().toDouble(), 4.0);
    QCOMPARE(model.index(1, 3).data().toDouble(), 8.0);
}

void TestArchTableModel::columnMetLater()
{
    // A parameter without a name in the list shows its number; one met in a
    // later record is inserted in its place, and the view is told.
    m_instants[3].name = QStringLiteral("Давление");
    // Parameter 9 is in the list with an empty name, so its header falls back to "9".
    m_instants[9].name = QString();
    QCOMPARE(m_base->toArch(analizPage(ArchInstant, {{1, 1, 0, {{7, 1.0}}},
                                                      {2, 1, 0, {{3, 2.0}, {7, 3.0}}},
                                                      {3, 1, 0, {{9, 4.0}}}}),
                            true),
             QString());
    ArchTableModel model;
    model.reinit(T0, T0 + 10, ArchInstant, 1, &m_instants, nullptr);
    QSignalSpy inserted(&model, &QAbstractItemModel::columnsInserted);
    QSignalSpy announced(&model, &ArchTableModel::onColumnsCountChanging);
    model.fetchMore(QModelIndex());

    QCOMPARE(headersOf(model), (QStringList{"Id", "Время", "Давление", "7", "9"}));
    // Three insertions happen: 7 from record 1, then 3 placed before it, then 9 at the end;
    // argument 1 of columnsInserted is the first inserted column.
    QCOMPARE(inserted.count(), 3);
    QCOMPARE(announced.count(), 3);
    QCOMPARE(inserted.at(1).at(1).toInt(), 2); // 3 went before 7
    // A parameter missing from a record gives an invalid QVariant, unlike a stored NaN, which
    // shows "NULL".
    QVERIFY(!model.index(0, 2).data().isValid());
    QCOMPARE(model.index(0, 3).data().toDouble(), 1.0);
    QCOMPARE(model.index(1, 2).data().toDouble(), 2.0);
    QCOMPARE(model.index(2, 4).data().toDouble(), 4.0);
}

void TestArchTableModel::batches()
{
    // Records on another channel and after the period are written so the count of 4500 also proves
    // both filters.
    store(1, 4500);
    store(4501, 4600, 2);      // another channel
    store(4601, 4700);         // after the period
    ArchTableModel model;
    model.reinit(T0 + 1, T0 + 4500, ArchInstant, 1, nullptr, nullptr);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    // Rows come in batches of 2000, so 4500 rows take three fetches (2000, 4000, 4500), and the
    // short last batch ends fetching.
    const QVector<int> sizes{2000, 4000, 4500};
    for (int i = 0; i < sizes.size(); ++i) {
        QVERIFY(model.canFetchMore(QModelIndex()));
        model.fetchMore(QModelIndex());
        QCOMPARE(model.rowCount(), sizes.at(i));
        QCOMPARE(model.canFetchMore(QModelIndex()), i + 1 < sizes.size());
    }
    // One rowsInserted per row, not per batch: 4500 signals for three fetches.
    QCOMPARE(inserted.count(), 4500); // each row announced on its own
    QCOMPARE(idsOf(model), range(1, 4500));
    QCOMPARE(model.index(4499, 3).data().toDouble(), 4500.0);
    // Rows 1999 and 2000 are the last of the first batch and the first of the second, so values
    // are checked on both sides of the boundary.
    QCOMPARE(model.index(1999, 2).data().toDouble(), 200.0);
    QCOMPARE(model.index(2000, 2).data().toDouble(), 200.1);
}

void TestArchTableModel::extremeIds()
{
    // Ids keep their 64 bits: id 0 and ids with the top bit set are shown,
    // once each, also across a batch boundary.
    const qint64 top = std::numeric_limits<qint64>::min() + 5;
    // Ids min + 5, -1 and 0 are written, and 1999 more follow, for 2002 rows; the first 2000-row
    // batch ends inside them, so the last two come in a second fetch.
    QCOMPARE(m_base->toArch(analizPage(ArchInstant, {{top, 1, 0, {{1, 1.0}}}, {-1, 1, 0, {{1, 2.0}}},
                                                      {0, 1, 0, {{1, 3.0}}}}),
                            false),
             QString());
    store(1, 1999);
    ArchTableModel model;
    // The period 0 to quint32 max covers every stored time.
    model.reinit(0, std::numeric_limits<quint32>::max(), ArchInstant, 1, nullptr, nullptr);
    model.fetchMore(QModelIndex());
    QCOMPARE(model.rowCount(), 2000);
    QVERIFY(model.canFetchMore(QModelIndex()));
    fetchAll(model);
    QCOMPARE(model.rowCount(), 2002);
    QCOMPARE(model.index(0, 0).data().toULongLong(), quint64(top));
    // Shown unsigned, min + 5 becomes 2^63 + 5.
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("9223372036854775813"));
    QCOMPARE(model.index(1, 0).data().toULongLong(), quint64(-1));
    // Rows are ordered by id as signed values: min + 5, then -1, then 0 to 1999.
    QVector<qint64> expected{top, -1};
    expected << range(0, 1999);
    QCOMPARE(idsOf(model), expected);
}

void TestArchTableModel::cells()
{
    // A stored NaN is shown as the text "NULL".
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    QCOMPARE(m_base->toArch(analizPage(ArchInstant, {{1, 1, 0, {{2, notANumber}, {3, 12.25}}}}), true), QString());
    ArchTableModel model;
    model.reinit(T0, T0 + 1, ArchInstant, 1, nullptr, nullptr);
    model.fetchMore(QModelIndex());
    QCOMPARE(model.rowCount(), 1);
    // Id, time and one column each for parameters 2 and 3.
    QCOMPARE(model.columnCount(), 4);

    QCOMPARE(model.index(0, 0).data().toULongLong(), quint64(1));
    QCOMPARE(model.index(0, 1).data().toString(), Utils::unixTimeToString(T0 + 1));
    QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("NULL"));
    QCOMPARE(model.index(0, 3).data().toDouble(), 12.25);
    for (int column = 0; column < 4; ++column) {
        const QVariant alignment = model.index(0, column).data(Qt::TextAlignmentRole);
        // Only value columns are right-aligned; a row whose error field is 0 has no tooltip and no
        // background.
        if (column < 2)
            QVERIFY(!alignment.isValid());
        else
            QCOMPARE(alignment.toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
        QVERIFY(!model.index(0, column).data(Qt::ToolTipRole).isValid());
        QVERIFY(!model.index(0, column).data(Qt::BackgroundRole).isValid());
    }
    // Outside the table: nothing.
    QVERIFY(!model.index(1, 0).isValid());
    // A sibling past the last column is an invalid index, so data gives nothing; headers answer
    // only horizontally, only in the display role, and only inside the column range.
    QVERIFY(!model.data(model.index(0, 0).sibling(0, 4)).isValid());
    QVERIFY(!model.headerData(4, Qt::Horizontal).isValid());
    QVERIFY(!model.headerData(-1, Qt::Horizontal).isValid());
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
    QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
}

void TestArchTableModel::errorRows_data()
{
    QTest::addColumn<ArchType>("type");
    QTest::addColumn<bool>("red");
    QTest::newRow("instant") << ArchInstant << true;
    QTest::newRow("hourly") << ArchHour << false;
    QTest::newRow("daily") << ArchDay << false;
}

void TestArchTableModel::errorRows()
{
    QFETCH(ArchType, type);
    QFETCH(bool, red);
    // An error field with only the top bit set marks the row in red in the instant archive only;
    // the hourly and daily rows carry the same field and stay plain.
    QCOMPARE(m_base->toArch(analizPage(type, {{1, 1, qint64(0x8000000000000000ULL), {{2, 1.0}}},
                                               {2, 1, 0, {{2, 2.0}}}}),
                            true),
             QString());
    ArchTableModel model;
    model.reinit(T0, T0 + 10, type, 1, nullptr, nullptr);
    model.fetchMore(QModelIndex());
    QCOMPARE(model.rowCount(), 2);
    // Every column of the flagged row is red, and the row with error 0 has no background at all.
    for (int column = 0; column < model.columnCount(); ++column) {
        const QVariant background = model.index(0, column).data(Qt::BackgroundRole);
        QCOMPARE(background.isValid(), red);
        if (red)
            QCOMPARE(background.value<QColor>(), QColor(Qt::red));
        QVERIFY(!model.index(1, column).data(Qt::BackgroundRole).isValid());
    }
}

void TestArchTableModel::period_data()
{
    QTest::addColumn<quint32>("begin");
    QTest::addColumn<quint32>("end");
    QTest::addColumn<QVector<qint64>>("ids");
    // Both bounds are inclusive, a period reaching before the first record is clipped, and begin
    // after end yields no rows.
    QTest::newRow("bounds inclusive") << T0 + 3 << T0 + 7 << range(3, 7);
    QTest::newRow("one second") << T0 + 5 << T0 + 5 << range(5, 5);
    QTest::newRow("reaching out") << T0 - 100 << T0 + 2 << range(1, 2);
    QTest::newRow("whole time") << 0u << std::numeric_limits<quint32>::max() << range(1, 10);
    QTest::newRow("reversed") << T0 + 7 << T0 + 3 << QVector<qint64>{};
}

void TestArchTableModel::period()
{
    QFETCH(quint32, begin);
    QFETCH(quint32, end);
    QFETCH(QVector<qint64>, ids);
    store(1, 10);
    // Alarm records 1 to 10 are written beside the instant ones, so both archive types are checked
    // against the same expected ids.
    QCOMPARE(m_base->toArch(alarmPage(ArchAlarm, range(1, 10)), true), QString());
    for (ArchType type : {ArchInstant, ArchAlarm}) {
        ArchTableModel model;
        model.reinit(begin, end, type, 1, nullptr, nullptr);
        fetchAll(model);
        QCOMPARE(idsOf(model), ids);
    }
}

void TestArchTableModel::channel()
{
    // Channels taking turns, as on a two-channel instrument.
    for (qint64 id = 1; id <= 3000; id += 100) {
        MbPelkPdu::RespGetArchAnaliz page = instantRange(id, id + 99);
        // Odd ids go to channel 2 and even ids to channel 1, so channel 2 holds 1500 odd ids,
        // under one batch, and fetching ends after the first call.
        for (auto &record : page.records)
            record.idCanal = quint8(1 + record.id % 2);
        QCOMPARE(m_base->toArch(page, true), QString());
    }
    ArchTableModel model;
    model.reinit(T0, T0 + 5000, ArchInstant, 2, nullptr, nullptr);
    model.fetchMore(QModelIndex());
    QCOMPARE(model.rowCount(), 1500);
    QVERIFY(!model.canFetchMore(QModelIndex()));
    QVector<qint64> odd;
    for (qint64 id = 1; id <= 3000; id += 2)
        odd << id;
    QCOMPARE(idsOf(model), odd);

    // The same model is reused; channel 3 has no records, so the fetch adds nothing.
    model.reinit(T0, T0 + 5000, ArchInstant, 3, nullptr, nullptr);
    model.fetchMore(QModelIndex());
    QCOMPARE(model.rowCount(), 0);
}

void TestArchTableModel::emptyPeriodEndsAtOnce_data()
{
    QTest::addColumn<ArchType>("type");
    QTest::addColumn<int>("columns");
    // Alarms and interventions have five fixed columns even with no rows; the others keep only Id
    // and time.
    QTest::newRow("instant") << ArchInstant << 2;
    QTest::newRow("daily") << ArchDay << 2;
    QTest::newRow("alarms") << ArchAlarm << 5;
    QTest::newRow("interventions") << ArchAudit << 5;
    QTest::newRow("calibrations") << ArchCalibr << 2;
    QTest::newRow("chromatograms") << ArchGraf << 2;
    QTest::newRow("chromatogram data") << ArchGrafData << 2;
    QTest::newRow("verifications") << ArchVerify << 2;
}

void TestArchTableModel::emptyPeriodEndsAtOnce()
{
    QFETCH(ArchType, type);
    QFETCH(int, columns);
    // Every record written here is at T0 + 10 or earlier, so the period T0 + 20 to T0 + 30 matches
    // none, and the first fetch must end the fetching.
    store(1, 10);
    for (ArchType type : {ArchDay, ArchHour, ArchCalibr})
        QCOMPARE(m_base->toArch(analizPage(type, {{1, 1, 0, {{1, 1.0}}}}), true), QString());
    for (ArchType type : {ArchAlarm, ArchAudit})
        QCOMPARE(m_base->toArch(alarmPage(type, {1}), true), QString());
    QCOMPARE(m_base->toArch(grafPage({1}), true), QString());
    ArchTableModel model;
    model.reinit(T0 + 20, T0 + 30, type, 1, nullptr, nullptr);
    QVERIFY(model.canFetchMore(QModelIndex()));
    model.fetchMore(QModelIndex());
    QVERIFY(!model.canFetchMore(QModelIndex()));
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), columns);
    // Archives without a report stay empty for any period.
    model.reinit(0, std::numeric_limits<quint32>::max(), type, 1, nullptr, nullptr);
    fetchAll(model);
    // Relies on enum order: only types up to ArchAudit yield rows, while calibration and
    // chromatogram records written above still give none.
    QCOMPARE(model.rowCount() > 0, type <= ArchAudit);
}

void TestArchTableModel::events_data()
{
    QTest::addColumn<ArchType>("type");
    QTest::addColumn<int>("idValue");
    QTest::addColumn<QVariant>("shown");
    // The parameter column looks alarm ids up in the instant list and intervention ids in the
    // option list; an unmatched id is shown as its number.
    QTest::newRow("alarm, instant name") << ArchAlarm << 12 << QVariant(QStringLiteral("Давление"));
    QTest::newRow("alarm, not an instant") << ArchAlarm << 13 << QVariant(13);
    QTest::newRow("alarm, an option id") << ArchAlarm << 40 << QVariant(40);
    QTest::newRow("alarm, id 0") << ArchAlarm << 0 << QVariant(0);
    QTest::newRow("intervention, option name") << ArchAudit << 40 << QVariant(QStringLiteral("Время продувки"));
    QTest::newRow("intervention, not an option") << ArchAudit << 12 << QVariant(12);
    // Id 0 shows 0 even though option 0 has a name at this point, so an intervention with id 0 is
    // never named.
    QTest::newRow("intervention, id 0") << ArchAudit << 0 << QVariant(0);
    QTest::newRow("intervention, top id") << ArchAudit << 65535 << QVariant(65535);
}

void TestArchTableModel::events()
{
    QFETCH(ArchType, type);
    QFETCH(int, idValue);
    QFETCH(QVariant, shown);
    m_instants[12].name = QStringLiteral("Давление");
    m_options[40].name = QStringLiteral("Время продувки");
    m_options[0].name = QStringLiteral("Нулевой");
    MbPelkPdu::RespGetArchAlarm page = alarmPage(type, {1, 2});
    // idValue is 16-bit, so 65535 is the largest id an intervention can carry.
    page.records[0].idValue = quint16(idValue);
    page.records[0].value = -2.5;
    QCOMPARE(m_base->toArch(page, true), QString());

    ArchTableModel model;
    QSignalSpy announced(&model, &ArchTableModel::onColumnsCountChanging);
    model.reinit(T0, T0 + 10, type, 7, &m_instants, &m_options);
    model.fetchMore(QModelIndex());
    // The five fixed event columns are announced once.
    QCOMPARE(announced.count(), 1);
    QCOMPARE(headersOf(model), (QStringList{"Id", "Время", "Сообщение", "Параметр", "Значение параметра"}));
    QCOMPARE(idsOf(model), range(1, 2));
    QCOMPARE(model.index(0, 1).data().toString(), Utils::unixTimeToString(T0 + 1));
    QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("Сообщение 1"));
    QCOMPARE(model.index(0, 3).data().toString(), shown.toString());
    QCOMPARE(model.index(0, 4).data().toDouble(), -2.5);
    QVERIFY(!model.index(0, 0).data(Qt::BackgroundRole).isValid());
    // The message column is right-aligned like the value columns.
    QCOMPARE(model.index(0, 2).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    QVERIFY(!model.canFetchMore(QModelIndex()));
}

void TestArchTableModel::failedQueryEnds()
{
    store(1, 10);
    // With both tables dropped the query fails; the model must end fetching with no rows rather
    // than keep offering more.
    QVERIFY(execAll({QStringLiteral("DROP TABLE alarm"), QStringLiteral("DROP TABLE instrecs")}));
    for (ArchType type : {ArchInstant, ArchAlarm}) {
        ArchTableModel model;
        model.reinit(T0, T0 + 10, type, 1, nullptr, nullptr);
        model.fetchMore(QModelIndex());
        QVERIFY(!model.canFetchMore(QModelIndex()));
        QCOMPARE(model.rowCount(), 0);
    }
}

void TestArchTableModel::reinitResets()
{
    store(1, 2500);
    ArchTableModel model;
    model.reinit(T0, T0 + 3000, ArchInstant, 1, nullptr, nullptr);
    model.fetchMore(QModelIndex());
    QCOMPARE(model.rowCount(), 2000);
    QCOMPARE(model.columnCount(), 4);

    QSignalSpy aboutToReset(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // reinit sends one reset pair, drops the rows and parameter columns, and allows fetching
    // again; the new period T0 + 2401 to T0 + 3000 finds only ids 2401 to 2500.
    model.reinit(T0 + 2401, T0 + 3000, ArchInstant, 1, nullptr, nullptr);
    QCOMPARE(aboutToReset.count(), 1);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 2);
    QVERIFY(model.canFetchMore(QModelIndex()));
    model.fetchMore(QModelIndex());
    QCOMPARE(idsOf(model), range(2401, 2500));
}

void TestArchTableModel::modelTester()
{
    store(1, 2100);
    // Record 2101 brings parameters 9 and 0, not used by the other records, raising the column
    // count from 4 to 6.
    QCOMPARE(m_base->toArch(analizPage(ArchInstant, {{2101, 1, 4, {{9, 1.0}, {0, 2.0}}}}), true), QString());
    QCOMPARE(m_base->toArch(alarmPage(ArchAlarm, range(1, 5)), true), QString());
    ArchTableModel model;
    // The tester checks model rules on every signal, starting with the model as built before any
    // reinit.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    fetchAll(model);
    model.reinit(T0, T0 + 3000, ArchInstant, 1, &m_instants, nullptr);
    fetchAll(model);
    QCOMPARE(model.rowCount(), 2101);
    QCOMPARE(model.columnCount(), 6);
    model.reinit(T0, T0 + 3000, ArchAlarm, 1, &m_instants, &m_options);
    fetchAll(model);
    QCOMPARE(model.rowCount(), 5);
    model.reinit(T0, T0 + 3000, ArchVerify, 1, nullptr, nullptr);
    fetchAll(model);
    QCOMPARE(model.rowCount(), 0);
}

void TestArchTableModel::fetchInsideFetch_data()
{
    // A view asks for more from its handlers of the model's signals, while
    // the batch that sent them is still running.
    QTest::addColumn<int>("signal");
    QTest::newRow("columns announced") << 0;
    QTest::newRow("columns inserted") << 1;
    QTest::newRow("rows inserted") << 2;
}

void TestArchTableModel::fetchInsideFetch()
{
    QFETCH(int, signal);
    store(1, 2100);
    // A parameter first met in the second batch.
    QVector<AnalizSpec> later;
    for (qint64 id = 2101; id <= 4500; ++id)
        later.append({id, 1, 0, {{1, 1.0}, {5, double(id)}}});
    for (int from = 0; from < later.size(); from += 100)
        QCOMPARE(m_base->toArch(analizPage(ArchInstant, later.mid(from, 100)), true), QString());

    ArchTableModel model;
    model.reinit(T0, T0 + 5000, ArchInstant, 1, nullptr, nullptr);
    // asker is the context object for the connection, so the handler is disconnected when it goes
    // out of scope.
    QObject asker;
    // Runs inside the model's own signal while the batch that sent it is still in progress.
    const auto ask = [&model] {
        if (model.canFetchMore(QModelIndex()))
            model.fetchMore(QModelIndex());
    };
    // Data row 0 attaches to the column announcement, row 1 to columnsInserted and row 2 to
    // rowsInserted.
    if (signal == 0)
        connect(&model, &ArchTableModel::onColumnsCountChanging, &asker, ask);
    else if (signal == 1)
        connect(&model, &QAbstractItemModel::columnsInserted, &asker, ask);
    else
        connect(&model, &QAbstractItemModel::rowsInserted, &asker, ask);

    // Nested requests must not add rows: each outer fetchMore still adds exactly one batch of
    // 2000.
    const QVector<int> sizes{2000, 4000, 4500};
    for (int i = 0; i < sizes.size(); ++i) {
        model.fetchMore(QModelIndex());
        QCOMPARE(model.rowCount(), sizes.at(i));
    }
    QVERIFY(!model.canFetchMore(QModelIndex()));
    QCOMPARE(idsOf(model), range(1, 4500));
    // Parameter 5, first met at id 2101 in the second batch, ends up as column 4, after Id, time
    // and three parameters, and holds the record id as its value.
    QCOMPARE(model.columnCount(), 5);
    QCOMPARE(model.index(4499, 4).data().toDouble(), 4500.0);
}

QTEST_MAIN(TestArchTableModel)
#include "tst_archtablemodel.moc"
