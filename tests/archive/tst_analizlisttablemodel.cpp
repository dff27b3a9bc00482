// The per-channel analysis list: batches, order, live additions from the
// archive, and what each cell shows.
#include "ArchiveTestSupport.h"

#include "archive/AnalizListTableModel.h"
#include "archive/BaseDev.h"
#include "link/Utils.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QSignalSpy>
#include <QtTest>

#include <limits>
#include <memory>

// Each test gets a fresh working directory, archive store and model list from init, and cleanup
// tears them down, so no rows carry over between tests or data rows.
class TestAnalizListTableModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void batches_data();
    void batches();
    void liveAdditions();
    void firstAdditionTakesOneBatch();
    void additionAfterAnEmptyFetch();
    void additionCostIsIndependentOfHistory();
    void cells_data();
    void cells();
    void toolTip();
    void headers();
    void modelTester();

private:
    // Stores instant records first..last of `channel` in pages of 100.
    void store(qint64 first, qint64 last, int channel = 1);
    // Ids of the records shown, top row first (read from their time column).
    QVector<qint64> shownIds(const AnalizListTableModel &model) const;

    std::unique_ptr<WorkDir> m_dir;
    std::unique_ptr<BaseDev> m_base;
    // Models created with new go here: the store reaches them through mainTableModels to report
    // records it adds, and cleanup deletes them.
    QVector<AnalizListTableModel *> m_models;
};

Q_DECLARE_METATYPE(QVector<qint64>)

namespace {
// The text the time column shows for a record of the given id, given record times of 1700000000
// plus the id in seconds, the same offset shownIds subtracts.
QString timeOf(qint64 id)
{
    return Utils::unixTimeToString(quint32(1700000000 + id));
}

// Ids from `from` down to `to`, both included, in the top-first order rows appear: descending(8,
// 1) gives 8, 7, ..., 1, and the result is empty when from is below to.
QVector<qint64> descending(qint64 from, qint64 to)
{
    QVector<qint64> ids;
    for (qint64 id = from; id >= to; --id)
        ids.append(id);
    return ids;
}
} // namespace

void TestAnalizListTableModel::init()
{
    m_dir = std::make_unique<WorkDir>();
    QVERIFY(m_dir->isValid());
    setIdentification();
    m_base = std::make_unique<BaseDev>(nullptr);
    m_models.clear();
    // Set before any model exists, so each model later appended to m_models sees the records the
    // store adds.
    m_base->mainTableModels = &m_models;
}

void TestAnalizListTableModel::cleanup()
{
    // Models go before the store they read from, and the default database connection is dropped
    // before the working directory is removed.
    qDeleteAll(m_models);
    m_models.clear();
    m_base.reset();
    dropDefaultConnection();
    m_dir.reset();
}

void TestAnalizListTableModel::store(qint64 first, qint64 last, int channel)
{
    // store(1, 250) writes 1–100, 101–200 and 201–250; an empty string from toArch means the page
    // was stored.
    for (qint64 from = first; from <= last; from += 100)
        QCOMPARE(m_base->toArch(instantRange(from, qMin(last, from + 99), channel), true), QString());
}

QVector<qint64> TestAnalizListTableModel::shownIds(const AnalizListTableModel &model) const
{
    QVector<qint64> ids;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QDateTime time =
            QDateTime::fromString(model.index(row, 0).data().toString(), QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        // The parsed text carries no zone, so it is taken as UTC before subtracting the offset
        // that timeOf adds.
        QDateTime utc(time.date(), time.time(), Qt::UTC);
        ids.append(utc.toSecsSinceEpoch() - 1700000000);
    }
    return ids;
}

void TestAnalizListTableModel::batches_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<QVector<int>>("batches");

    // Each row lists what each fetchMore adds, in turn: with no records one fetch adds none and
    // ends fetching; 4500 records come as 2000, 2000 and 500.
    QTest::newRow("none") << 0 << QVector<int>{0};
    QTest::newRow("2000") << 2000 << QVector<int>{2000};
    QTest::newRow("2001") << 2001 << QVector<int>{2000, 1};
    QTest::newRow("4500") << 4500 << QVector<int>{2000, 2000, 500};
}

void TestAnalizListTableModel::batches()
{
    QFETCH(int, records);
    QFETCH(QVector<int>, batches);
    store(1, records);
    // Newer records of channel 2 must neither show up in a channel 1 model nor change its batch
    // sizes.
    store(records + 1, records + 50, 2); // another channel, newer

    AnalizListTableModel model(1, 2);
    QSignalSpy added(&model, &AnalizListTableModel::onAddResult);
    // Fetching is offered before the first fetch even when the channel has no records.
    QVERIFY(model.canFetchMore(QModelIndex()));
    int total = 0;
    for (int i = 0; i < batches.size(); ++i) {
        QVERIFY(model.canFetchMore(QModelIndex()));
        model.fetchMore(QModelIndex());
        total += batches.at(i);
        QCOMPARE(model.rowCount(), total);
        // onAddResult fires once per row fetched, so its count tracks the row count.
        QCOMPARE(added.count(), total);
        QCOMPARE(model.canFetchMore(QModelIndex()), i + 1 < batches.size());
    }
    QCOMPARE(shownIds(model), descending(records, 1));
    if (records > 0) {
        // The value column of the newest row shows the record count in three significant digits:
        // 2001 records give "2e+03", 4500 give "4.5e+03".
        QCOMPARE(model.index(0, 1).data().toString(), QString::number(records, 'g', 3));
        QCOMPARE(model.index(records - 1, 1).data().toString(), QStringLiteral("1"));
    }
}

void TestAnalizListTableModel::liveAdditions()
{
    store(1, 5);
    auto *model = new AnalizListTableModel(1, 2);
    auto *other = new AnalizListTableModel(2, 2);
    m_models << model << other;
    model->fetchMore(QModelIndex());
    other->fetchMore(QModelIndex());
    QCOMPARE(model->rowCount(), 5);

    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QVector<quint64> addedIds;
    connect(model, &AnalizListTableModel::onAddResult, model,
            [&addedIds](const AnalizListTableModel::AnalizResult *result) { addedIds << result->id; });

    // Ids 6 to 8 belong to the model's channel and 9 to the other, all in one page.
    MbPelkPdu::RespGetArchAnaliz page = instantRange(6, 8);
    page.records.append(instantRange(9, 9, 2).records);
    QCOMPARE(m_base->toArch(page, true), QString());

    QCOMPARE(shownIds(*model), descending(8, 1));
    QCOMPARE(addedIds, (QVector<quint64>{6, 7, 8}));
    // The three new rows come in one insertion at rows 0 to 2, above the five fetched, while
    // onAddResult reports them oldest first.
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.first().at(1).toInt(), 0);
    QCOMPARE(inserted.first().at(2).toInt(), 2);
    QCOMPARE(shownIds(*other), (QVector<qint64>{9}));

    // A page received again adds nothing.
    QCOMPARE(m_base->toArch(page, true), QString());
    QCOMPARE(model->rowCount(), 8);
    QCOMPARE(inserted.count(), 1);

    // Fetching below still goes on from the oldest shown.
    QVERIFY(!model->canFetchMore(QModelIndex()));
}

void TestAnalizListTableModel::firstAdditionTakesOneBatch()
{
    store(1, 4500);
    auto *model = new AnalizListTableModel(1, 2);
    m_models << model;
    QSignalSpy added(model, &AnalizListTableModel::onAddResult);

    // The model has fetched nothing yet, so the first addition loads one batch of the newest
    // records, the three new ones among them, rather than adding three rows.
    QCOMPARE(m_base->toArch(instantRange(4501, 4503), true), QString());
    QCOMPARE(model->rowCount(), AnalizListTableModel::BatchRecords);
    QCOMPARE(added.count(), AnalizListTableModel::BatchRecords);
    QVERIFY(model->canFetchMore(QModelIndex()));

    while (model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
    // The remaining fetches then bring the older records: 4503 in all, with no gap or repeat.
    QCOMPARE(shownIds(*model), descending(4503, 1));

    QCOMPARE(m_base->toArch(instantRange(4504, 4504), true), QString());
    QCOMPARE(shownIds(*model).first(), 4504);
    QCOMPARE(model->rowCount(), 4504);
}

void TestAnalizListTableModel::additionAfterAnEmptyFetch()
{
    auto *model = new AnalizListTableModel(1, 2);
    m_models << model;
    model->fetchMore(QModelIndex());
    QVERIFY(!model->canFetchMore(QModelIndex()));

    // A record with id 0 on channel 1 is still added as new after a fetch that found nothing.
    QCOMPARE(m_base->toArch(analizPage(ArchInstant, {{0, 1, 0, {{2, 5}}}}), true), QString());
    QCOMPARE(m_base->toArch(instantRange(1, 3), true), QString());
    QCOMPARE(shownIds(*model), descending(3, 0));
}

void TestAnalizListTableModel::additionCostIsIndependentOfHistory()
{
    // Rebuilds the fixture, stores `history` records, fetches one batch and counts the SQLite
    // steps that afterAddUpdate alone spends on ten new records.
    auto stepsOfAddition = [this](qint64 history) {
        cleanup();
        init();
        store(1, history);
        auto *model = new AnalizListTableModel(1, 2);
        m_models << model;
        model->fetchMore(QModelIndex());
        // Detaching the model list keeps toArch from updating the model, so the counted call does
        // all of the addition work.
        m_base->mainTableModels = nullptr;
        // QCOMPARE returns from the function it sits in, so it gets a void lambda of its own
        // instead of returning from the lambda that yields a step count.
        [&] { QCOMPARE(m_base->toArch(instantRange(history + 1, history + 10), true), QString()); }();
        SqliteStepCounter counter(m_base->db);
        model->afterAddUpdate();
        // One batch holds at most 2000 rows: 200 + 10 for the small history, 2000 + 10 for the
        // large.
        [&] { QCOMPARE(model->rowCount(), int(qMin<qint64>(history, 2000) + 10)); }();
        return counter.isValid() ? counter.steps() : quint64(0);
    };
    const quint64 small = stepsOfAddition(200);
    const quint64 large = stepsOfAddition(20000);
    if (small == 0)
        QSKIP("no access to the SQLite library's progress handler");
    // A hundred times the history may cost at most a fifth more steps than the small case.
    QVERIFY2(large <= small + small / 5, qPrintable(QStringLiteral("%1 vs %2 steps").arg(large).arg(small)));
}

void TestAnalizListTableModel::cells_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("flagErr");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("red");

    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("three digits") << 12.3456 << qint64(0) << "12.3" << false;
    QTest::newRow("small") << 0.000123456 << qint64(0) << "0.000123" << false;
    QTest::newRow("large") << 123456.0 << qint64(0) << "1.23e+05" << false;
    QTest::newRow("NaN is an empty cell") << notANumber << qint64(0) << "" << false;
    // Any nonzero flagErr, even just the top bit read as a negative number, marks the record
    // faulty and paints both its cells red.
    QTest::newRow("faulty analysis") << 1.0 << qint64(4) << "1" << true;
    QTest::newRow("top flag bit") << 1.0 << qint64(0x8000000000000000ULL) << "1" << true;
}

void TestAnalizListTableModel::cells()
{
    QFETCH(double, value);
    QFETCH(qint64, flagErr);
    QFETCH(QString, shown);
    QFETCH(bool, red);
    QCOMPARE(m_base->toArch(analizPage(ArchInstant, {{1, 1, flagErr, {{2, value}, {3, 7}}}}), true), QString());
    // Record 2 lacks parameter 2, the one whose value this model's value column shows for record
    // 1, so the top row shows 0.
    QCOMPARE(m_base->toArch(analizPage(ArchInstant, {{2, 1, 0, {{3, 8}}}}), true), QString());

    AnalizListTableModel model(1, 2);
    model.fetchMore(QModelIndex());
    QCOMPARE(model.rowCount(), 2);
    const QModelIndex time = model.index(1, 0);
    const QModelIndex cell = model.index(1, 1);
    QCOMPARE(time.data().toString(), timeOf(1));
    QCOMPARE(cell.data().toString(), shown);
    QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("0")); // no value of the parameter
    QCOMPARE(cell.data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    QVERIFY(!time.data(Qt::TextAlignmentRole).isValid());
    for (const QModelIndex &index : {time, cell}) {
        const QVariant background = index.data(Qt::BackgroundRole);
        QCOMPARE(background.isValid(), red);
        if (red)
            QCOMPARE(background.value<QColor>(), QColor(Qt::red));
    }
    QVERIFY(!model.index(0, 0).data(Qt::BackgroundRole).isValid());
    QVERIFY(!cell.data(Qt::CheckStateRole).isValid());
    QVERIFY(!cell.data(Qt::UserRole).isValid());
    // Indexes past the last row or column give no data.
    QVERIFY(!model.index(2, 0).data().isValid());
    QVERIFY(!model.index(0, 2).data().isValid());
}

void TestAnalizListTableModel::toolTip()
{
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    // Parameters are given out of id order, with a NaN value, to show the tooltip's order and
    // formatting.
    QCOMPARE(m_base->toArch(analizPage(ArchInstant, {{1, 1, 0, {{3, 2.25}, {2, 1.5}, {9, notANumber}, {4, 1234567.0}}}}),
                            true),
             QString());
    AnalizListTableModel model(1, 2);
    model.fetchMore(QModelIndex());

    // Lines come in parameter id order 2, 3, 4, 9, each value in six significant digits, with NaN
    // left empty; with no name source connected, the names are empty.
    QCOMPARE(model.index(0, 0).data(Qt::ToolTipRole).toString(),
             QStringLiteral(" = 1.5\n = 2.25\n = 1.23457e+06\n = \n"));
    // A direct connection hands the slot's returned name back to the emitting model; parameter 9
    // still gets an empty name.
    connect(&model, &AnalizListTableModel::instantName, &model,
            [](qulonglong id) { return id == 9 ? QString() : QStringLiteral("p%1").arg(id); });
    const QString tip = QStringLiteral("p2 = 1.5\np3 = 2.25\np4 = 1.23457e+06\n = \n");
    QCOMPARE(model.index(0, 0).data(Qt::ToolTipRole).toString(), tip);
    QCOMPARE(model.index(0, 1).data(Qt::ToolTipRole).toString(), tip);
}

void TestAnalizListTableModel::headers()
{
    AnalizListTableModel model(1, 2);
    QCOMPARE(model.columnCount(), 2);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Время"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Концентрация"));
    QVERIFY(!model.headerData(2, Qt::Horizontal).isValid());
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
    QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
}

void TestAnalizListTableModel::modelTester()
{
    // The first fetch shows the newest 2000 of 2100 records, 2101–2105 are added live to give
    // 2005, the second fetch adds the oldest 100 for 2105, and 2106 makes 2106 rows, while the
    // tester checks every change signal along the way.
    store(1, 2100);
    auto *model = new AnalizListTableModel(1, 2);
    m_models << model;
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model->fetchMore(QModelIndex());
    store(2101, 2105);
    model->fetchMore(QModelIndex());
    store(2106, 2106);
    QCOMPARE(model->rowCount(), 2106);
    QVERIFY(!model->canFetchMore(QModelIndex()));
}

QTEST_MAIN(TestAnalizListTableModel)
#include "tst_analizlisttablemodel.moc"
