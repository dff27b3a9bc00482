// Setting up an identified instrument: a new one gets its database,
// downloader and table; the same one again only resumes polling, unless one
// of its loads failed.
#include "WindowRig.h"

#include "archive/ArchDownLoader.h"
#include "archive/ArchType.h"
#include "archive/DialogArchives.h"
#include "link/ModbusPelkPdu.h"

#include <QDateTimeEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QThread>

#include <functional>
#include <utility>

class TestMainWindowConnect : public QObject
{
    Q_OBJECT

private slots:
    void tablePerKind_data();
    void tablePerKind();
    void statusBarHoldsTableLabelsThenClock();
    void sameInstrumentReadsListsAgain();
    void identificationTakesRightsAway();
    void newInstrumentReplacesThePrevious();
    void newInstrumentInsideWaitAfterChromatogram();
    void identificationDuringSetUpBoxWaits();
    void sameSerialOtherModelIsNew();
    void oxygenAfterOdorantShowsEveryChannel();
    void failedInstantLoadRunsAgain();
    void failedModesLoadRunsAgain();
    void modesPlaceholderIsRemovedNotDeleted();
    void openReportOfPreviousInstrument();
};

namespace {

// Runs an action (once) as the next message box is shown.
class OnBoxShown : public QObject
{
public:
    std::function<void()> action;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && action && qobject_cast<QMessageBox *>(watched))
            std::exchange(action, nullptr)();
        return false;
    }
};

QStringList texts(const QVector<QWidget *> &widgets)
{
    QStringList list;
    for (QWidget *widget : widgets)
        list << widget->metaObject()->className();
    return list;
}

// The status bar's widgets from left to right, as laid out.
QList<QWidget *> statusBarOrder(QStatusBar *bar)
{
    QList<QWidget *> shown;
    for (QWidget *widget : bar->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (widget->isVisibleTo(bar) && qstrcmp(widget->metaObject()->className(), "QSizeGrip") != 0)
            shown << widget;
    }
    std::sort(shown.begin(), shown.end(), [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
    return shown;
}

// Stores instant records 1..count of channel 1, each at 1900000000 + id
// with parameter 1 = base + id, in the archive file of an instrument, as if
// downloaded in an earlier run.
void prefillArchive(const QString &serial, qint64 count, double base)
{
    qApp->setProperty("DeviceSn", serial);
    qApp->setProperty("DeviceModel", QStringLiteral("Люмо"));
    qApp->setProperty("DeviceVersion", 7);
    qApp->setProperty("DeviceSubVersion", 3);
    qApp->setProperty("DeviceDate", QStringLiteral("Dec 14 2025"));
    {
        BaseDev archive(nullptr);
        for (qint64 from = 1; from <= count; from += 100) {
            MbPelkPdu::RespGetArchAnaliz page;
            page.type = ArchInstant;
            for (qint64 id = from; id < from + 100 && id <= count; ++id) {
                MbPelkPdu::RespGetArchAnaliz::Record record;
                record.id = id;
                record.idCanal = 1;
                record.timeRec = qint32(1900000000 + id);
                record.params.append({1, base + double(id)});
                page.records.append(record);
            }
            QCOMPARE(archive.toArch(page, true), QString());
        }
    }
    QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
}

} // namespace

void TestMainWindowConnect::tablePerKind_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("statusLabels");

    QTest::newRow("odorant (0)") << "Люмо" << "MainTableOdo" << 4;
    QTest::newRow("oxygen (1)") << "Kestra" << "MainTableOxy" << 2;
    QTest::newRow("2") << "Brisa" << "MainTable" << 0;
    QTest::newRow("portable oxygen (3)") << "Kestrin" << "MainTable" << 0;
    QTest::newRow("11") << "Fenrak" << "MainTable" << 0;
    QTest::newRow("unrecognised (-1)") << "Lumo 2" << "MainTable" << 0;
}

void TestMainWindowConnect::tablePerKind()
{
    QFETCH(QString, model);
    QFETCH(QString, table);
    QFETCH(int, statusLabels);

    WindowRig rig(model);
    QPointer<MainTable> placeholder = rig.table();
    rig.connectAndWait();

    QCOMPARE(QString(rig.table()->metaObject()->className()), table);
    QCOMPARE(rig.table()->statusWidgets.size(), statusLabels);
    QCOMPARE(rig.window->findChildren<BaseDev *>().size(), 1);
    QCOMPARE(rig.window->findChildren<ArchDownLoader *>().size(), 1);
    RIG_TRY(!placeholder);
    QVERIFY(QFile::exists(QStringLiteral("Data/dev%1.db").arg(qApp->property("DeviceSn").toString())));
}

void TestMainWindowConnect::statusBarHoldsTableLabelsThenClock()
{
    WindowRig rig;
    rig.window->show();
    rig.connectAndWait();
    QStatusBar *bar = rig.window->statusBar();
    const QVector<QWidget *> labels = rig.table()->statusWidgets;
    QCOMPARE(labels.size(), 4);

    QList<QWidget *> expected(labels.begin(), labels.end());
    expected << rig.timeLabel();
    RIG_TRY_COMPARE(statusBarOrder(bar), expected);
    QVERIFY(rig.timeLabel()->isVisible());
}

void TestMainWindowConnect::sameInstrumentReadsListsAgain()
{
    WindowRig rig;
    rig.connectAndPoll();
    BaseDev *baseDev = rig.window->findChild<BaseDev *>();
    MainTable *table = rig.table();
    const int instantLoads = rig.count(MbPelkPdu::GetArchStruct);
    const int modeLoads = rig.count(MbPelkPdu::SubRequest, MbPelkPdu::GetRegimes);
    const int optionsLoads = rig.count(MbPelkPdu::SubRequest, MbPelkPdu::GetOptions);
    const int settingsLoads = rig.count(MbPelkPdu::GetSettings);

    rig.server.dropAll();
    RIG_TRY(rig.identifications == 2);
    rig.waitCycles(2);

    // The same database and table; the lists that a write takes unedited
    // values from are read once more, the modes are not.
    QCOMPARE(rig.window->findChild<BaseDev *>(), baseDev);
    QCOMPARE(rig.window->findChildren<BaseDev *>().size(), 1);
    QCOMPARE(rig.table(), table);
    // (The client may send a request twice when its answer is slow.)
    QVERIFY(rig.count(MbPelkPdu::GetArchStruct) > instantLoads);
    QVERIFY(rig.count(MbPelkPdu::SubRequest, MbPelkPdu::GetOptions) > optionsLoads);
    QVERIFY(rig.count(MbPelkPdu::GetSettings) > settingsLoads);
    QCOMPARE(rig.count(MbPelkPdu::SubRequest, MbPelkPdu::GetRegimes), modeLoads);
    QCOMPARE(QDir(QStringLiteral("Data")).entryList({QStringLiteral("*.db")}, QDir::Files).size(), 1);
}

void TestMainWindowConnect::identificationTakesRightsAway()
{
    WindowRig rig;
    rig.connectAndPoll();
    rig.window->onNewAccessRights(AccessRights(0xFF));
    QVERIFY(rig.action("actionOptions")->isEnabled());
    QVERIFY(rig.valves()->isEnabled());

    rig.server.dropAll();
    RIG_TRY(rig.identifications == 2);
    for (const char *name : {"actionOptions", "actionCharts", "actionSetTime", "actionSetAccess",
                             "actionFirmwareUpdate", "actionStop", "actionAuto", "actionRunOnce"})
        QVERIFY2(!rig.action(name)->isEnabled(), name);
    QVERIFY(!rig.valves()->isEnabled());
    QVERIFY(!rig.modes()->isEnabled());
}

void TestMainWindowConnect::newInstrumentReplacesThePrevious()
{
    WindowRig rig(QStringLiteral("Люмо"), 1234567);
    rig.window->show();
    rig.connectAndPoll();
    const QString firstSerial = qApp->property("DeviceSn").toString();
    RIG_TRY(rig.storedRows(firstSerial, QStringLiteral("instarch")) > 0);
    QPointer<BaseDev> oldBase = rig.window->findChild<BaseDev *>();
    QPointer<ArchDownLoader> oldLoader = rig.window->findChild<ArchDownLoader *>();
    QPointer<MainTable> oldTable = rig.table();
    QList<QPointer<QWidget>> oldLabels;
    for (QWidget *label : rig.table()->statusWidgets)
        oldLabels << label;

    rig.sim.model = QStringLiteral("Кестра");
    rig.sim.serial = 7654321;
    rig.server.dropAll();
    RIG_TRY(rig.identifications == 2);
    const QString secondSerial = qApp->property("DeviceSn").toString();
    QVERIFY(secondSerial != firstSerial);

    // Nothing of the previous instrument is left behind.
    RIG_TRY(!oldBase && !oldLoader && !oldTable);
    for (const QPointer<QWidget> &label : oldLabels)
        QVERIFY(!label);
    QCOMPARE(rig.window->findChildren<BaseDev *>().size(), 1);
    QCOMPARE(rig.window->findChildren<ArchDownLoader *>().size(), 1);
    QCOMPARE(QString(rig.table()->metaObject()->className()), QStringLiteral("MainTableOxy"));
    QCOMPARE(texts(rig.table()->statusWidgets), (QStringList{"QLabel", "QLabel"}));
    QList<QWidget *> expected(rig.table()->statusWidgets.begin(), rig.table()->statusWidgets.end());
    expected << rig.timeLabel();
    RIG_TRY_COMPARE(statusBarOrder(rig.window->statusBar()), expected);
    QCOMPARE(rig.window->statusBar()->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly).size(), 3);

    // The new instrument's archive goes into its own file; the first one's
    // file stays as it was.
    const qint64 firstRows = rig.storedRows(firstSerial, QStringLiteral("instarch"));
    RIG_TRY(rig.storedRows(secondSerial, QStringLiteral("instarch")) > 0);
    rig.waitCycles(2);
    QCOMPARE(rig.storedRows(firstSerial, QStringLiteral("instarch")), firstRows);
}

void TestMainWindowConnect::newInstrumentInsideWaitAfterChromatogram()
{
    WindowRig rig(QStringLiteral("Люмо"), 1234567);
    // Chromatograms only, each in one chunk: the downloader reaches their
    // data after one step per other archive type.
    SimArchives::Plan plan;
    plan.count = 0;
    plan.counts = {{6, 6}};
    plan.grafMaxSize = rig.sim.recordsPerChunk;
    SimArchives::fill(rig.sim, plan);

    // Each chromatogram answer, before the downloader reads it, arms a timer
    // for the next turn of the event loop: the poll wait that the end of
    // the step starts. There another instrument is identified.
    bool identified = false;
    QObject::connect(rig.link, &ModbusConnect::onResponse, rig.window.get(),
                     [&](qulonglong, QString err, ModbusPelkPdu *pdu) {
                         if (identified || !err.isEmpty() || !pdu || pdu->pelkCode != MbPelkPdu::GetArchData
                             || pdu->payload.isEmpty() || pdu->payload.at(0) != 7)
                             return;
                         const int cycles = rig.count(MbPelkPdu::GetZeroLevel);
                         QTimer::singleShot(0, rig.window.get(), [&rig, &identified, cycles] {
                             // Only inside the wait (a nested loop, before the
                             // next cycle); otherwise the next step tries again.
                             if (identified || QThread::currentThread()->loopLevel() == 0
                                 || rig.count(MbPelkPdu::GetZeroLevel) != cycles)
                                 return;
                             identified = true;
                             rig.sim.serial = 7654321;
                             qApp->setProperty("DeviceSn", QStringLiteral("7654321"));
                             emit rig.link->onConnect();
                             // Deletions due now run here, as the wait's loop
                             // runs them on its next turn.
                             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                         });
                     });
    rig.connectAndWait();
    QPointer<ArchDownLoader> oldLoader = rig.window->findChild<ArchDownLoader *>();
    QPointer<BaseDev> oldBase = rig.window->findChild<BaseDev *>();
    RIG_TRY(identified);

    // The previous pair is gone once its step has returned; the new
    // instrument polls and downloads into its own file.
    RIG_TRY(!oldLoader && !oldBase);
    QCOMPARE(rig.window->findChildren<ArchDownLoader *>().size(), 1);
    QCOMPARE(rig.window->findChildren<BaseDev *>().size(), 1);
    RIG_TRY(rig.storedRows(QStringLiteral("7654321"), QStringLiteral("grafarch")) > 0);
    rig.waitCycles(2);
}

void TestMainWindowConnect::identificationDuringSetUpBoxWaits()
{
    WindowRig rig(QStringLiteral("Люмо"), 1234567);
    rig.expectBoxes();
    // A file where the archive folder should be: the database of each set-up
    // shows a box (and falls back to a temporary archive).
    QFile blocker(QStringLiteral("Data"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // While the first box is open, another instrument is identified.
    OnBoxShown onBox;
    onBox.action = [&rig] {
        rig.sim.serial = 7654321;
        qApp->setProperty("DeviceSn", QStringLiteral("7654321"));
        emit rig.link->onConnect();
    };
    qApp->installEventFilter(&onBox);
    rig.connectAndWait();
    qApp->removeEventFilter(&onBox);
    QVERIFY(!onBox.action);

    // It was handled after that set-up: a second set-up with its own box,
    // and only its database and downloader remain.
    RIG_TRY_COMPARE(rig.boxes.boxes.size(), 2);
    for (const BoxCatcher::Box &box : qAsConst(rig.boxes.boxes))
        QCOMPARE(box.title, QStringLiteral("Не удалось создать папку для файлов с архивами!"));
    RIG_TRY_COMPARE(rig.window->findChildren<ArchDownLoader *>().size(), 1);
    RIG_TRY_COMPARE(rig.window->findChildren<BaseDev *>().size(), 1);
    rig.waitCycles(2);
    QCOMPARE(rig.window->findChildren<ArchDownLoader *>().size(), 1);
    QCOMPARE(rig.window->findChildren<BaseDev *>().size(), 1);
    QCOMPARE(rig.boxes.boxes.size(), 2);
}

void TestMainWindowConnect::sameSerialOtherModelIsNew()
{
    WindowRig rig(QStringLiteral("Brisa"));
    rig.connectAndPoll();
    MainTable *first = rig.table();
    rig.sim.model = QStringLiteral("Люмо");
    rig.server.dropAll();
    RIG_TRY(rig.identifications == 2);
    QVERIFY(rig.table() != first);
    QCOMPARE(QString(rig.table()->metaObject()->className()), QStringLiteral("MainTableOdo"));
}

void TestMainWindowConnect::oxygenAfterOdorantShowsEveryChannel()
{
    WindowRig rig(QStringLiteral("Люмо"));
    rig.connectAndPoll();
    QAction *channels[] = {rig.action("actionChannel1"), rig.action("actionChannel2"), rig.action("actionChannel3")};
    for (QAction *channel : channels)
        QVERIFY(!channel->isVisible());

    rig.sim.model = QStringLiteral("Kestra");
    rig.sim.serial = 2345678;
    rig.server.dropAll();
    RIG_TRY(rig.identifications == 2);
    for (QAction *channel : channels)
        QVERIFY(channel->isVisible());
    QVERIFY(channels[0]->isChecked());
    QVERIFY(!channels[1]->isChecked());
    QVERIFY(channels[2]->isChecked());
}

void TestMainWindowConnect::failedInstantLoadRunsAgain()
{
    WindowRig rig;
    // The instrument does not answer the first archive structure request,
    // nor the client's three retries of it: the time-out drops the link in
    // the middle of the first load.
    rig.sim.setFault(SimInstrument::Fault::NoAnswer, 4, MbPelkPdu::GetArchStruct);
    rig.connectAndWait();
    BaseDev *baseDev = rig.window->findChild<BaseDev *>();
    MainTable *table = rig.table();
    const int loadsBefore = rig.count(MbPelkPdu::GetInstants);
    const QString serial = qApp->property("DeviceSn").toString();
    QCOMPARE(rig.storedRows(serial, QStringLiteral("instant")), qint64(0));

    // The same instrument again: the load runs again, in the same database.
    RIG_TRY(rig.identifications == 2);
    RIG_TRY(rig.count(MbPelkPdu::GetInstants) > loadsBefore);
    RIG_TRY(rig.storedRows(serial, QStringLiteral("instant")) > 0);
    QCOMPARE(rig.window->findChild<BaseDev *>(), baseDev);
    QCOMPARE(rig.table(), table);
    rig.waitCycles(1);

    // A further identification reads it again, into the same database.
    const int loadsAfter = rig.count(MbPelkPdu::GetInstants);
    rig.server.dropAll();
    RIG_TRY(rig.identifications == 3);
    rig.waitCycles(1);
    QVERIFY(rig.count(MbPelkPdu::GetInstants) > loadsAfter);
    QCOMPARE(rig.window->findChild<BaseDev *>(), baseDev);
    QVERIFY(rig.storedRows(serial, QStringLiteral("instant")) > 0);
}

void TestMainWindowConnect::failedModesLoadRunsAgain()
{
    WindowRig rig;
    rig.expectBoxes();
    const QList<BoxCatcher::Box> &boxes = rig.boxes.boxes;
    // The first request of code 9 is the modes block read.
    rig.sim.setFault(SimInstrument::Fault::Exception, 1, MbPelkPdu::SubRequest);
    rig.connectAndWait();
    RIG_TRY_COMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().title, QStringLiteral("Ошибка!"));
    QVERIFY(boxes.first().text.startsWith(QStringLiteral("Ошибка при загрузке списка режимов: ")));
    QCOMPARE(boxes.first().buttons, QMessageBox::Retry | QMessageBox::Cancel);
    // Not retried here: the connection dialog is offered instead.
    RIG_TRY(rig.dialog()->isVisible());
    QVERIFY(rig.modes()->actions().isEmpty());
    rig.waitCycles(1);

    rig.server.dropAll();
    RIG_TRY(rig.identifications == 2);
    RIG_TRY_COMPARE(rig.modes()->actions().size(), 4);
    rig.waitCycles(1);
    QCOMPARE(boxes.size(), 1);
}

void TestMainWindowConnect::modesPlaceholderIsRemovedNotDeleted()
{
    WindowRig rig;
    QPointer<QAction> placeholder = rig.action("action1");
    rig.connectAndWait();
    RIG_TRY_COMPARE(rig.modes()->actions().size(), 4);
    QVERIFY(placeholder);
    QVERIFY(!rig.modes()->actions().contains(placeholder.data()));
    QCOMPARE(rig.modes()->actions().first()->text(), QStringLiteral("1: Анализ"));
}

void TestMainWindowConnect::openReportOfPreviousInstrument()
{
    // Both instruments have records in the same period; the second one's
    // values are a million higher.
    WindowRig rig(QStringLiteral("Люмо"), 1234567);
    // Identification gives the serial number in eight digits.
    prefillArchive(QStringLiteral("01234567"), 2500, 0);
    prefillArchive(QStringLiteral("07654321"), 3000, 1e6);
    QVERIFY(!QTest::currentTestFailed());
    rig.window->show();
    rig.connectAndPoll();

    rig.action("actionArchives")->trigger();
    auto *archives = rig.window->findChild<DialogArchives *>();
    QVERIFY(archives);
    archives->findChild<QDateTimeEdit *>(QStringLiteral("dateTimeEditBegin"))
        ->setDateTime(QDateTime::fromSecsSinceEpoch(1900000000, Qt::UTC));
    archives->findChild<QDateTimeEdit *>(QStringLiteral("dateTimeEditEnd"))
        ->setDateTime(QDateTime::fromSecsSinceEpoch(1900010000, Qt::UTC));
    archives->findChild<QPushButton *>(QStringLiteral("pushButtonGenerate"))->click();
    auto *view = archives->findChild<QTableView *>(QStringLiteral("tableView"));
    QAbstractItemModel *report = view->model();
    RIG_TRY_COMPARE(report->rowCount(), 2000);
    QVERIFY(report->canFetchMore(QModelIndex()));

    rig.sim.serial = 7654321;
    rig.server.dropAll();
    RIG_TRY(rig.identifications == 2);
    QCOMPARE(qApp->property("DeviceSn").toString(), QStringLiteral("07654321"));

    // The user scrolls on: nothing of the other instrument comes in.
    QScrollBar *bar = view->verticalScrollBar();
    bar->setValue(bar->maximum());
    report->fetchMore(QModelIndex());
    rig.waitCycles(1);
    for (int row = 0; row < report->rowCount(); ++row)
        QVERIFY2(report->index(row, 2).data().toDouble() < 1e6, qPrintable(QString::number(row)));
    QCOMPARE(report->rowCount(), 0);

    // Built again, it is the report of the instrument connected now.
    archives->findChild<QPushButton *>(QStringLiteral("pushButtonGenerate"))->click();
    RIG_TRY_COMPARE(report->rowCount(), 2000);
    QCOMPARE(report->index(0, 2).data().toDouble(), 1e6 + 1);
}

QTEST_MAIN(TestMainWindowConnect)
#include "tst_mainwindowconnect.moc"
