// The archives dialog, created as the main window's action creates it: the
// choices per instrument kind, the default period, the period in device
// time (run under TZ=Europe/Berlin), and the report it builds.
#include "ArchiveTestSupport.h"

#include "archive/ArchTableModel.h"
#include "archive/BaseDev.h"
#include "archive/DialogArchives.h"
#include "device/InstantList.h"
#include "device/OptionsList.h"
#include "device/SettingsList.h"
#include "tests/support/NamedChild.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTimeZone>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <limits>
#include <memory>

namespace {
QStringList itemsOf(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << QStringLiteral("%1=%2").arg(box->itemText(i)).arg(box->itemData(i).toInt());
    return items;
}

qint64 deviceSeconds(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
}

QVector<qint64> idsOf(const QAbstractItemModel &model)
{
    QVector<qint64> ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids << qint64(model.index(row, 0).data().toULongLong());
    return ids;
}
} // namespace

class TestDialogArchives : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void choices_data();
    void choices();
    void choicesFollowTheInstrument();
    void channelSelector_data();
    void channelSelector();
    void defaultPeriod_data();
    void defaultPeriod();
    void periodInDeviceTime_data();
    void periodInDeviceTime();
    void periodOutsideDeviceTime();
    void generatingTwiceFetchesAgain();
    void noChoicesReportInstantChannel1();
    void replacedArchive();
    void scrollingAcrossNewParameters_data();
    void scrollingAcrossNewParameters();
    void columnsFitTheRowsScrolledTo_data();
    void columnsFitTheRowsScrolledTo();
    void columnsFitTheRowsShownByEnlarging();
    void openReportOfReplacedArchive();

private:
    DialogArchives *makeDialog();
    template <typename T>
    T *child(const char *name) const
    {
        return namedChild<T>(*m_parent, name);
    }
    ArchTableModel *report() const;
    QTableView *view() const { return child<QTableView>("tableView"); }
    void generate();
    // Shows the dialog with the whole device time picked and builds the
    // report; the view fetches the first batch (`rows` rows) by itself.
    void showReport(DialogArchives *dialog, int rows = ArchTableModel::BatchRows);
    void waitLaidOut();
    // Runs the event loop until a pass of it finds nothing to do and no fit
    // of the columns is due: what the test does next is then alone in
    // setting one off.
    void letPendingFitsRun(const DialogArchives *dialog);
    // Drags the scroll bar to the end, as the user does to see further rows;
    // the value it was dragged to.
    int scrollToEnd();
    // Instant records of channel 1 with ids 1, 2, ... at the given device times.
    void storeAt(const QVector<qint64> &times, qint64 firstId = 1);
    // 4500 records of parameter 1 (= id); from record firstMet[i] on they
    // also carry parameter newParams[i] (= -id). Shows their report.
    void showNewParamsReport(const QVector<qint64> &firstMet, const QVector<qint64> &newParams);
    // The columns narrower than a value in the rows that the view shows, as
    // "column: width < needed" texts; empty when every value reads whole.
    QString columnsNarrowerThanShownValues() const;

    std::unique_ptr<WorkDir> m_dir;
    std::unique_ptr<BaseDev> m_base;
    std::unique_ptr<QWidget> m_parent;
    InstantList m_instants;
    OptionsList m_options;
    SettingsList m_settings;
};

void TestDialogArchives::init()
{
    m_dir = std::make_unique<WorkDir>();
    QVERIFY(m_dir->isValid());
    setIdentification();
    m_base = std::make_unique<BaseDev>(nullptr);
    m_parent = std::make_unique<QWidget>();
    m_settings.contractHour = 0;
}

void TestDialogArchives::cleanup()
{
    m_parent.reset();
    m_base.reset();
    dropDefaultConnection();
    m_dir.reset();
}

DialogArchives *TestDialogArchives::makeDialog()
{
    auto *dialog = new DialogArchives(m_parent.get(), m_base.get(), &m_instants, &m_options, &m_settings);
    if (dialog->parentWidget() != m_parent.get())
        qFatal("the dialog has another parent");
    return dialog;
}

ArchTableModel *TestDialogArchives::report() const
{
    return qobject_cast<ArchTableModel *>(child<QTableView>("tableView")->model());
}

void TestDialogArchives::generate()
{
    QTest::mouseClick(child<QPushButton>("pushButtonGenerate"), Qt::LeftButton);
}

void TestDialogArchives::showReport(DialogArchives *dialog, int rows)
{
    child<QDateTimeEdit>("dateTimeEditBegin")->setDateTime(QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    child<QDateTimeEdit>("dateTimeEditEnd")
        ->setDateTime(QDateTime::fromSecsSinceEpoch(std::numeric_limits<quint32>::max(), Qt::UTC));
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    generate();
    QVERIFY(report());
    QTRY_COMPARE_WITH_TIMEOUT(report()->rowCount(), rows, 10000);
}

void TestDialogArchives::waitLaidOut()
{
    // The view lays out new rows in its own time; the bar reaches the last
    // row once it has.
    const QScrollBar *bar = view()->verticalScrollBar();
    const int shown = view()->viewport()->height() / view()->verticalHeader()->defaultSectionSize() + 1;
    QTRY_VERIFY(bar->maximum() > 0 && bar->maximum() + shown >= report()->rowCount());
}

void TestDialogArchives::letPendingFitsRun(const DialogArchives *dialog)
{
    // A fit waits on a timer of the dialog's.
    const auto fitDue = [dialog] {
        const QList<QTimer *> timers = dialog->findChildren<QTimer *>();
        return std::any_of(timers.cbegin(), timers.cend(), [](const QTimer *timer) { return timer->isActive(); });
    };
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    QElapsedTimer clock;
    clock.start();
    while (dispatcher->processEvents(QEventLoop::AllEvents) || fitDue())
        QVERIFY2(clock.elapsed() < 10000, "the dialog never settles");
}

int TestDialogArchives::scrollToEnd()
{
    waitLaidOut();
    QScrollBar *bar = view()->verticalScrollBar();
    const int end = bar->maximum();
    bar->setValue(end);
    return end;
}

void TestDialogArchives::storeAt(const QVector<qint64> &times, qint64 firstId)
{
    QVector<AnalizSpec> specs;
    for (int i = 0; i < times.size(); ++i)
        specs.append({firstId + i, 1, 0, {{1, double(i)}}});
    MbPelkPdu::RespGetArchAnaliz page = analizPage(ArchInstant, specs);
    for (int i = 0; i < times.size(); ++i)
        page.records[i].timeRec = qint32(quint32(times.at(i)));
    QCOMPARE(m_base->toArch(page, false), QString());
}

void TestDialogArchives::showNewParamsReport(const QVector<qint64> &firstMet, const QVector<qint64> &newParams)
{
    for (qint64 from = 1; from <= 4500; from += 100) {
        QVector<AnalizSpec> specs;
        for (qint64 id = from; id < from + 100; ++id) {
            AnalizSpec spec{id, 1, 0, {{1, double(id)}}};
            for (int i = 0; i < firstMet.size(); ++i)
                if (id >= firstMet.at(i))
                    spec.params.append({newParams.at(i), -double(id)});
            specs.append(spec);
        }
        QCOMPARE(m_base->toArch(analizPage(ArchInstant, specs), true), QString());
    }
    showReport(makeDialog());
}

QString TestDialogArchives::columnsNarrowerThanShownValues() const
{
    // What the delegate needs to draw a cell's text whole, for every row
    // that the viewport shows; a cell is drawn inside the grid line.
    const QTableView *table = view();
    const int grid = table->showGrid() ? 1 : 0;
    const int top = table->rowAt(0);
    int bottom = table->rowAt(table->viewport()->height() - 1);
    if (bottom < 0)
        bottom = report()->rowCount() - 1;
    QStringList narrow;
    for (int column = 0; column < report()->columnCount(); ++column) {
        int needed = 0;
        for (int row = qMax(top, 0); row <= bottom; ++row)
            needed = qMax(needed, table->sizeHintForIndex(report()->index(row, column)).width());
        if (table->columnWidth(column) - grid < needed)
            narrow << QStringLiteral("%1: %2 < %3").arg(column).arg(table->columnWidth(column)).arg(needed);
    }
    return narrow.join(QLatin1String("; "));
}

void TestDialogArchives::choices_data()
{
    QTest::addColumn<QVariant>("deviceType");
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<QStringList>("channels");

    const QStringList five{"Текущие значения=0", "Часовые значения=2", "Суточные значения=1", "Аварии=3",
                           "Вмешательства=4"};
    QTest::newRow("unset") << QVariant() << QStringList{} << QStringList{};
    QTest::newRow("-1") << QVariant(-1) << QStringList{} << QStringList{};
    QTest::newRow("0") << QVariant(0)
                       << (five + QStringList{"Калибровка=5", "Хроматограммы=6", "Верификации=8"})
                       << QStringList{};
    QTest::newRow("1") << QVariant(1) << five << QStringList{"1=1", "2=2", "Калибровки=4"};
    QTest::newRow("2") << QVariant(2) << five << QStringList{"ТР по УВ=1", "ТР по воде=2"};
    QTest::newRow("3") << QVariant(3) << QStringList{} << QStringList{};
    QTest::newRow("4") << QVariant(4) << five << QStringList{"Концентрация=1"};
    QTest::newRow("5") << QVariant(5) << five << QStringList{"Концентрация=1"};
    QTest::newRow("6") << QVariant(6) << five << QStringList{"1=1", "2=2", "3=3"};
    QTest::newRow("7") << QVariant(7) << five << QStringList{"1=1", "2=2", "3=3"};
    QTest::newRow("8") << QVariant(8) << five << QStringList{"1=1"};
    QTest::newRow("9") << QVariant(9) << five << QStringList{"1=1"};
    QTest::newRow("10") << QVariant(10) << QStringList{"Текущие значения=0"} << QStringList{};
    QTest::newRow("11") << QVariant(11) << QStringList{} << QStringList{};
    QTest::newRow("unknown code") << QVariant(12) << QStringList{} << QStringList{};
}

void TestDialogArchives::choices()
{
    QFETCH(QVariant, deviceType);
    QFETCH(QStringList, types);
    QFETCH(QStringList, channels);
    qApp->setProperty("DeviceType", deviceType);
    makeDialog();
    QCOMPARE(itemsOf(child<QComboBox>("comboBoxArchType")), types);
    QCOMPARE(itemsOf(child<QComboBox>("comboBoxCanal")), channels);
    QCOMPARE(child<QComboBox>("comboBoxArchType")->currentIndex(), types.isEmpty() ? -1 : 0);
}

void TestDialogArchives::choicesFollowTheInstrument()
{
    qApp->setProperty("DeviceType", QVariant());
    makeDialog();
    auto *types = child<QComboBox>("comboBoxArchType");
    auto *channels = child<QComboBox>("comboBoxCanal");
    QCOMPARE(types->count(), 0);

    qApp->setProperty("DeviceType", 2);
    QCOMPARE(types->count(), 5);
    QCOMPARE(itemsOf(channels), (QStringList{"ТР по УВ=1", "ТР по воде=2"}));
    QVERIFY(!channels->isHidden());

    qApp->setProperty("DeviceType", 0);
    QCOMPARE(types->count(), 8);
    QCOMPARE(channels->count(), 0);
    QVERIFY(channels->isHidden());

    // Another instrument of the same kind keeps what the engineer picked.
    types->setCurrentIndex(3);
    qApp->setProperty("DeviceType", QVariant(0LL));
    QCOMPARE(types->currentIndex(), 3);

    qApp->setProperty("DeviceType", QVariant());
    QCOMPARE(types->count(), 0);
}

void TestDialogArchives::channelSelector_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<QVector<bool>>("shown"); // per type item, in order
    QTest::newRow("channels") << 1 << QVector<bool>{true, true, true, false, false};
    QTest::newRow("one channel") << 8 << QVector<bool>{true, true, true, false, false};
    QTest::newRow("no channels") << 0 << QVector<bool>(8, false);
    QTest::newRow("instant only") << 10 << QVector<bool>{false};
}

void TestDialogArchives::channelSelector()
{
    QFETCH(int, deviceType);
    QFETCH(QVector<bool>, shown);
    qApp->setProperty("DeviceType", deviceType);
    makeDialog();
    auto *types = child<QComboBox>("comboBoxArchType");
    QCOMPARE(types->count(), shown.size());
    // Back and forth, so that each change is seen both ways.
    for (int i : {0, 1, 2, 3, 4, 7, 6, 5, 4, 3, 2, 1, 0}) {
        if (i >= shown.size())
            continue;
        types->setCurrentIndex(i);
        QCOMPARE(!child<QLabel>("labelCanal")->isHidden(), shown.at(i));
        QCOMPARE(!child<QComboBox>("comboBoxCanal")->isHidden(), shown.at(i));
    }
}

void TestDialogArchives::defaultPeriod_data()
{
    QTest::addColumn<qint64>("contractHour");
    QTest::addColumn<QTime>("begin");
    QTest::addColumn<QTime>("end");
    QTest::newRow("0") << qint64(0) << QTime(0, 0, 0) << QTime(23, 59, 59);
    QTest::newRow("6") << qint64(6) << QTime(6, 0, 0) << QTime(5, 59, 59);
    QTest::newRow("23") << qint64(23) << QTime(23, 0, 0) << QTime(22, 59, 59);
    QTest::newRow("below 0") << qint64(-3) << QTime(0, 0, 0) << QTime(23, 59, 59);
    QTest::newRow("24") << qint64(24) << QTime(23, 0, 0) << QTime(22, 59, 59);
    QTest::newRow("1") << qint64(1) << QTime(1, 0, 0) << QTime(0, 59, 59);
    QTest::newRow("huge") << std::numeric_limits<qint64>::max() << QTime(23, 0, 0) << QTime(22, 59, 59);
}

void TestDialogArchives::defaultPeriod()
{
    QFETCH(qint64, contractHour);
    QFETCH(QTime, begin);
    QFETCH(QTime, end);
    m_settings.contractHour = contractHour;
    const QDate today = QDate::currentDate();
    makeDialog();
    if (QDate::currentDate() != today)
        QSKIP("midnight passed while the dialog was made");
    auto *beginEdit = child<QDateTimeEdit>("dateTimeEditBegin");
    auto *endEdit = child<QDateTimeEdit>("dateTimeEditEnd");
    QCOMPARE(beginEdit->date(), today.addDays(-1));
    QCOMPARE(beginEdit->time(), begin);
    QCOMPARE(endEdit->date(), today);
    QCOMPARE(endEdit->time(), end);
    QCOMPARE(beginEdit->displayFormat(), QStringLiteral("dd.MM.yyyy H:mm:ss"));
    QVERIFY(beginEdit->calendarPopup());
}

void TestDialogArchives::periodInDeviceTime_data()
{
    QTest::addColumn<QDate>("beginDate");
    QTest::addColumn<QTime>("beginTime");
    QTest::addColumn<QDate>("endDate");
    QTest::addColumn<QTime>("endTime");

    QTest::newRow("winter") << QDate(2026, 1, 15) << QTime(10, 0) << QDate(2026, 1, 15) << QTime(10, 59, 59);
    QTest::newRow("summer") << QDate(2026, 7, 15) << QTime(10, 0) << QDate(2026, 7, 15) << QTime(10, 59, 59);
    QTest::newRow("hour skipped in spring") << QDate(2026, 3, 29) << QTime(2, 0) << QDate(2026, 3, 29)
                                            << QTime(2, 59, 59);
    QTest::newRow("across the spring change") << QDate(2026, 3, 29) << QTime(1, 30) << QDate(2026, 3, 29)
                                              << QTime(3, 30);
    QTest::newRow("hour repeated in autumn") << QDate(2026, 10, 25) << QTime(2, 0) << QDate(2026, 10, 25)
                                             << QTime(2, 59, 59);
    QTest::newRow("winter to summer") << QDate(2026, 2, 1) << QTime(0, 0) << QDate(2026, 6, 1) << QTime(0, 0);
    QTest::newRow("first second") << QDate(1970, 1, 1) << QTime(0, 0, 1) << QDate(1970, 1, 1) << QTime(0, 0, 5);
    QTest::newRow("last second") << QDate(2106, 2, 7) << QTime(6, 28, 10) << QDate(2106, 2, 7) << QTime(6, 28, 14);
}

void TestDialogArchives::periodInDeviceTime()
{
    // The local zone changes its offset over the year; device times have none.
    QCOMPARE(QTimeZone::systemTimeZoneId(), QByteArray("Europe/Berlin"));
    QCOMPARE(QDateTime(QDate(2026, 1, 15), QTime(12, 0)).offsetFromUtc(), 3600);
    QCOMPARE(QDateTime(QDate(2026, 7, 15), QTime(12, 0)).offsetFromUtc(), 7200);

    QFETCH(QDate, beginDate);
    QFETCH(QTime, beginTime);
    QFETCH(QDate, endDate);
    QFETCH(QTime, endTime);
    const qint64 begin = deviceSeconds(beginDate, beginTime);
    const qint64 end = deviceSeconds(endDate, endTime);
    // One hour off either way, a second off either way, and the bounds.
    storeAt({begin - 3600, begin - 1, begin, end, end + 1, end + 3600});

    makeDialog();
    auto *beginEdit = child<QDateTimeEdit>("dateTimeEditBegin");
    auto *endEdit = child<QDateTimeEdit>("dateTimeEditEnd");
    beginEdit->setDate(beginDate);
    beginEdit->setTime(beginTime);
    endEdit->setDate(endDate);
    endEdit->setTime(endTime);
    QCOMPARE(beginEdit->time(), beginTime);
    QCOMPARE(endEdit->time(), endTime);
    generate();
    ArchTableModel *model = report();
    QVERIFY(model);
    while (model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
    QCOMPARE(idsOf(*model), (QVector<qint64>{3, 4}));
}

void TestDialogArchives::periodOutsideDeviceTime()
{
    // Picks beyond what a device time holds stop at its ends; nothing wraps.
    storeAt({0, 1, qint64(std::numeric_limits<quint32>::max()) - 1, std::numeric_limits<quint32>::max()});
    makeDialog();
    auto *beginEdit = child<QDateTimeEdit>("dateTimeEditBegin");
    auto *endEdit = child<QDateTimeEdit>("dateTimeEditEnd");
    beginEdit->setDate(QDate(1960, 6, 1));
    beginEdit->setTime(QTime(12, 0));
    endEdit->setDate(QDate(2200, 1, 1));
    QCOMPARE(beginEdit->date(), QDate(1970, 1, 1));
    QCOMPARE(endEdit->date(), QDate(2106, 2, 7));
    QCOMPARE(deviceSeconds(endEdit->date(), endEdit->time()) <= qint64(std::numeric_limits<quint32>::max()), true);

    beginEdit->setDateTime(QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    endEdit->setDateTime(QDateTime::fromSecsSinceEpoch(std::numeric_limits<quint32>::max(), Qt::UTC));
    generate();
    ArchTableModel *model = report();
    QVERIFY(model);
    model->fetchMore(QModelIndex());
    QCOMPARE(idsOf(*model), (QVector<qint64>{1, 2, 3, 4}));
}

void TestDialogArchives::generatingTwiceFetchesAgain()
{
    const qint64 begin = deviceSeconds(QDate(2026, 5, 1), QTime(0, 0));
    QVector<qint64> times;
    for (int i = 0; i < 30; ++i)
        times << begin + 60 * i;
    storeAt(times);

    DialogArchives *dialog = makeDialog();
    child<QDateTimeEdit>("dateTimeEditBegin")->setDateTime(QDateTime::fromSecsSinceEpoch(begin, Qt::UTC));
    child<QDateTimeEdit>("dateTimeEditEnd")->setDateTime(QDateTime::fromSecsSinceEpoch(begin + 86399, Qt::UTC));
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    generate();
    ArchTableModel *model = report();
    QVERIFY(model);
    // The view fetches by itself.
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 30, 10000);
    QCOMPARE(model->columnCount(), 3);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);

    times.clear();
    for (int i = 30; i < 50; ++i)
        times << begin + 60 * i;
    storeAt(times, 31);
    generate();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(report(), model);
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 50, 10000);
    QVector<qint64> ids;
    for (qint64 id = 1; id <= 50; ++id)
        ids << id;
    QCOMPARE(idsOf(*model), ids);
}

void TestDialogArchives::noChoicesReportInstantChannel1()
{
    qApp->setProperty("DeviceType", 3);
    const qint64 begin = deviceSeconds(QDate(2026, 5, 1), QTime(0, 0));
    storeAt({begin, begin + 1});
    QCOMPARE(m_base->toArch(analizPage(ArchInstant, {{3, 2, 0, {{1, 1.0}}}}), true), QString());
    QCOMPARE(m_base->toArch(alarmPage(ArchAlarm, {1}), true), QString());

    makeDialog();
    child<QDateTimeEdit>("dateTimeEditBegin")->setDateTime(QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    child<QDateTimeEdit>("dateTimeEditEnd")->setDateTime(QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC));
    generate();
    ArchTableModel *model = report();
    QVERIFY(model);
    model->fetchMore(QModelIndex());
    QCOMPARE(idsOf(*model), (QVector<qint64>{1, 2}));
}

void TestDialogArchives::replacedArchive()
{
    // The main window replaces the database of another instrument and
    // deletes the old one; the dialog it made earlier goes on with the new.
    storeAt({100, 200});
    makeDialog();
    child<QDateTimeEdit>("dateTimeEditBegin")->setDateTime(QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    child<QDateTimeEdit>("dateTimeEditEnd")->setDateTime(QDateTime::fromSecsSinceEpoch(1000, Qt::UTC));
    generate();
    report()->fetchMore(QModelIndex());
    QCOMPARE(idsOf(*report()), (QVector<qint64>{1, 2}));

    m_base.reset();
    dropDefaultConnection();
    // No archive at all: the report ends empty instead of asking forever.
    generate();
    report()->fetchMore(QModelIndex());
    QCOMPARE(report()->rowCount(), 0);
    QVERIFY(!report()->canFetchMore(QModelIndex()));

    setIdentification(QStringLiteral("7654321"));
    m_base = std::make_unique<BaseDev>(nullptr);
    storeAt({300}, 7);
    generate();
    report()->fetchMore(QModelIndex());
    QCOMPARE(idsOf(*report()), (QVector<qint64>{7}));
}

void TestDialogArchives::scrollingAcrossNewParameters_data()
{
    QTest::addColumn<QVector<qint64>>("firstMet"); // record that first carries parameter 5, then 7
    QTest::newRow("in the first batch") << QVector<qint64>{1500};
    QTest::newRow("one in the second batch") << QVector<qint64>{2101};
    QTest::newRow("two in the second batch") << QVector<qint64>{2101, 2150};
}

void TestDialogArchives::scrollingAcrossNewParameters()
{
    // 4500 records of parameter 1; later ones also carry parameters that the
    // report has no column for yet when the batch meets them.
    QFETCH(QVector<qint64>, firstMet);
    showNewParamsReport(firstMet, {5, 7});
    if (QTest::currentTestFailed())
        return;
    const int firstEnd = scrollToEnd();
    QCOMPARE(report()->rowCount(), 4000);
    QCOMPARE(report()->columnCount(), 3 + firstMet.size());
    // Laid out anew, the view stays where the user took it.
    waitLaidOut();
    QCOMPARE(view()->verticalScrollBar()->value(), firstEnd);
    QVERIFY(view()->rowAt(0) > 1900);
    scrollToEnd();
    QCOMPARE(report()->rowCount(), 4500);
    QVERIFY(!report()->canFetchMore(QModelIndex()));

    QVector<qint64> ids;
    for (qint64 id = 1; id <= 4500; ++id)
        ids << id;
    QCOMPARE(idsOf(*report()), ids);
    QCOMPARE(report()->index(2200, 2).data().toDouble(), 2201.0);
    QCOMPARE(report()->index(2200, 3).data().toDouble(), -2201.0);
    QCOMPARE(report()->index(4499, 2 + firstMet.size()).data().toDouble(), -4500.0);
}

void TestDialogArchives::columnsFitTheRowsScrolledTo_data()
{
    QTest::addColumn<QVector<qint64>>("firstMet"); // record that first carries parameter 9, then 11
    QTest::newRow("in the first batch") << QVector<qint64>{1500, 1600};
    QTest::newRow("in the second batch") << QVector<qint64>{2101, 2150};
    QTest::newRow("in the second and third batch") << QVector<qint64>{2101, 4001};
}

void TestDialogArchives::columnsFitTheRowsScrolledTo()
{
    // The columns of parameters met in a later batch are added while the
    // view still shows rows without their values; once the user scrolls to
    // rows that have them, every value reads whole.
    QFETCH(QVector<qint64>, firstMet);
    showNewParamsReport(firstMet, {9, 11});
    if (QTest::currentTestFailed())
        return;
    // Down to the end of the first batch: the next one comes in.
    scrollToEnd();
    QTRY_COMPARE(report()->rowCount(), 4000);
    qint64 met = 0; // the last record fetched so far that first carries a new parameter
    int columns = 3;
    for (qint64 first : firstMet) {
        if (first <= 4000) {
            met = first;
            ++columns;
        }
    }
    QCOMPARE(report()->columnCount(), columns);
    QTRY_COMPARE(columnsNarrowerThanShownValues(), QString());

    // Down to where the new parameters fetched so far have values.
    const QModelIndex at = report()->index(int(met) - 1, 0);
    // Row by row, as the scroll bar moves the view.
    waitLaidOut();
    view()->verticalScrollBar()->setValue(at.row());
    QTRY_COMPARE(view()->rowAt(0), at.row());
    QVERIFY(!report()->index(at.row(), 3).data().toString().isEmpty());
    QTRY_COMPARE(columnsNarrowerThanShownValues(), QString());

    // And to the very end, with the third batch in.
    scrollToEnd();
    QTRY_COMPARE(report()->rowCount(), 4500);
    scrollToEnd();
    QTRY_COMPARE(columnsNarrowerThanShownValues(), QString());
}

void TestDialogArchives::columnsFitTheRowsShownByEnlarging()
{
    // One wide value far below the first rows, just out of the view's
    // reach until the dialog is made taller.
    const qint64 wide = 1150;
    QVector<AnalizSpec> specs;
    for (qint64 id = 1; id <= 1200; ++id)
        specs.append({id, 1, 0, {{1, id == wide ? 123456789.25 : 1.0}}});
    for (int from = 0; from < specs.size(); from += 100)
        QCOMPARE(m_base->toArch(analizPage(ArchInstant, specs.mid(from, 100)), true), QString());

    DialogArchives *dialog = makeDialog();
    showReport(dialog, int(specs.size()));
    waitLaidOut();
    // The last row shown is a few above the wide one.
    const int shown = view()->rowAt(view()->viewport()->height() - 1) - view()->rowAt(0);
    view()->verticalScrollBar()->setValue(int(wide) - 1 - shown - 5);
    QTRY_COMPARE(view()->rowAt(view()->viewport()->height() - 1), int(wide) - 1 - 5);
    QTRY_COMPARE(columnsNarrowerThanShownValues(), QString());

    letPendingFitsRun(dialog);
    dialog->resize(dialog->width(), dialog->height() + 40 * view()->rowHeight(0));
    QTRY_VERIFY(view()->rowAt(view()->viewport()->height() - 1) > int(wide));
    QTRY_COMPARE(columnsNarrowerThanShownValues(), QString());
}

void TestDialogArchives::openReportOfReplacedArchive()
{
    // A report of one instrument is open with more to fetch when the main
    // window puts another instrument's archive in place.
    for (qint64 from = 1; from <= 2500; from += 100)
        QCOMPARE(m_base->toArch(instantRange(from, from + 99), true), QString());
    DialogArchives *dialog = makeDialog();
    showReport(dialog);
    QVERIFY(report()->canFetchMore(QModelIndex()));

    m_base.reset();
    dropDefaultConnection();
    setIdentification(QStringLiteral("7654321"));
    m_base = std::make_unique<BaseDev>(nullptr);
    // The other instrument's records lie in the same period, with ids that
    // follow on from the shown rows, and values of another range.
    QVector<AnalizSpec> other;
    for (qint64 id = 1; id <= 3000; ++id)
        other.append({id, 1, 0, {{1, 1e6 + double(id)}}});
    for (int from = 0; from < other.size(); from += 100)
        QCOMPARE(m_base->toArch(analizPage(ArchInstant, other.mid(from, 100)), true), QString());

    // However the user scrolls, no row of the other archive comes in.
    QScrollBar *bar = view()->verticalScrollBar();
    bar->setValue(bar->maximum());
    QTest::qWait(50);
    report()->fetchMore(QModelIndex());
    for (int row = 0; row < report()->rowCount(); ++row)
        QVERIFY2(report()->index(row, 2).data().toDouble() < 1e6, qPrintable(QString::number(row)));
    // The report is cleared rather than left cut short, and asks for nothing.
    QCOMPARE(report()->rowCount(), 0);
    QVERIFY(!report()->canFetchMore(QModelIndex()));

    // Built again, the report is of the archive in place.
    generate();
    QTRY_COMPARE_WITH_TIMEOUT(report()->rowCount(), int(ArchTableModel::BatchRows), 10000);
    QCOMPARE(report()->index(0, 2).data().toDouble(), 1e6 + 1);
}

QTEST_MAIN(TestDialogArchives)
#include "tst_dialogarchives.moc"
