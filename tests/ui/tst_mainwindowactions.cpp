// The main window's actions against the simulated instrument over TCP: the
// login and the rights it grants, the run commands, the clock, and the
// dialogs, each made once and shown again.
#include "RightsTable.h"
#include "WindowRig.h"

#include "device/SetTime.h"
#include "link/MbPelkPdu.h"
#include "ui/DialogAbout.h"
#include "ui/DialogGraphs.h"
#include "ui/DialogLogin.h"
#include "ui/MyPlot.h"

#include "archive/DialogArchives.h"
#include "device/DialogOptions.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>

// Each test builds its own WindowRig and drives the window's actions. Results are read from the
// simulated instrument, from the window's children and from the message boxes the rig caught.
class TestMainWindowActions : public QObject
{
    Q_OBJECT

private slots:
    void loginGrantsRights_data();
    void loginGrantsRights();
    void refusedLoginKeepsRights_data();
    void refusedLoginKeepsRights();
    void loginNeedsLink();
    void passwordIsNeverWritten();
    void runCommands_data();
    void runCommands();
    void setTimeAfterConfirmation();
    void clockRequestGoesWithWindow();
    void dialogsAreMadeOnce();
    void chartsPlotLiveValues();
    void optionsReloadOnlyWhenReopened();
    void limitsStayEditableWithCharts();
    void archivesBeforeAnyInstrument();
    void aboutShowsInstrument();
};

namespace {

// Triggers the access action, fills in the window's DialogLogin and clicks enter. The click only
// sends the request, so callers wait for the outcome with RIG_TRY. Returns null when no dialog was
// made, as happens without a link.
DialogLogin *logIn(WindowRig &rig, const QString &name, const QString &password)
{
    rig.action("actionGetAccess")->trigger();
    auto *dialog = rig.window->findChild<DialogLogin *>();
    if (!dialog)
        return nullptr;
    dialog->findChild<QLineEdit *>(QStringLiteral("lineEditName"))->setText(name);
    dialog->findChild<QLineEdit *>(QStringLiteral("lineEditPassword"))->setText(password);
    dialog->findChild<QPushButton *>(QStringLiteral("pushButtonEnter"))->click();
    return dialog;
}

bool enabled(WindowRig &rig, const QString &name)
{
    // Reads the enabled property through QObject, so one helper works for both actions and
    // widgets.
    return rig.window->findChild<QObject *>(name)->property("enabled").toBool();
}

int boxesTitled(const WindowRig &rig, const QString &title)
{
    int count = 0;
    // Counts only boxes whose title matches exactly.
    for (const BoxCatcher::Box &box : rig.boxes.boxes)
        count += box.title == title ? 1 : 0;
    return count;
}

} // namespace

void TestMainWindowActions::loginGrantsRights_data()
{
    // The full table runs in the form's test; here the rights only have to
    // come from the instrument's answer: which bits of which byte.
    addRightsRows({"options and control (0x12)", "later bytes gate nothing"});
}

void TestMainWindowActions::loginGrantsRights()
{
    QFETCH(quint64, rights);
    QFETCH(QStringList, enabled);

    WindowRig rig;
    // The simulated instrument knows one user, holding the row's rights.
    rig.sim.access.users = {{QStringLiteral("tester"), QStringLiteral("secret"), rights}};
    // Run state 0 is stopped.
    rig.sim.live.runState = 0;
    rig.connectAndPoll();
    // From the opposite state, so that every control has to change.
    rig.window->onNewAccessRights(AccessRights(~rights & 0xFF));

    DialogLogin *dialog = logIn(rig, QStringLiteral("tester"), QStringLiteral("secret"));
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    // The dialog closes once the login is granted.
    RIG_TRY(!dialog->isVisible());
    // The polls that follow set the run actions from the stopped instrument.
    rig.waitCycles(1);
    // actionStop is dropped from the expected set because the instrument is stopped, so that
    // action stays disabled whatever the rights.
    if (enabled.contains(QLatin1String("actionStop")))
        enabled.removeAll(QStringLiteral("actionStop"));
    for (const QString &name : gatedControls())
        QVERIFY2(::enabled(rig, name) == enabled.contains(name), qPrintable(name));
    QVERIFY(rig.boxes.boxes.isEmpty());
}

void TestMainWindowActions::refusedLoginKeepsRights_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("shortAnswer");
    QTest::addColumn<QString>("textEnd");

    QTest::newRow("wrong password") << "engineer"
                                    << "Ksilon" << false << "Нет доступа.";
    QTest::newRow("unknown name") << "nobody"
                                  << "ksilon" << false << "Нет доступа.";
    // Half the 8 bytes of rights: the box says so, whole.
    QTest::newRow("short answer") << "engineer"
                                  << "ksilon" << true
                                  << "Ответ на запрос 9 короче, чем объявляет его содержимое (4 байт данных).";
}

void TestMainWindowActions::refusedLoginKeepsRights()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, shortAnswer);
    QFETCH(QString, textEnd);

    WindowRig rig;
    rig.expectBoxes();
    rig.connectAndPoll();
    // A granted operator login first gives rights that differ from the start, so the later check
    // shows the refused login left them alone.
    DialogLogin *dialog = logIn(rig, QStringLiteral("operator"), QStringLiteral("ksilon"));
    RIG_TRY(!dialog->isVisible());
    QVERIFY(rig.action("actionAuto")->isEnabled());
    QVERIFY(!rig.action("actionSetTime")->isEnabled());

    if (shortAnswer)
        rig.sim.setFault(SimInstrument::Fault::ShortPayload, 1, MbPelkPdu::SubRequest);
    logIn(rig, name, password);
    RIG_TRY(boxesTitled(rig, QStringLiteral("Ошибка запроса прав доступа!")) == 1);
    const BoxCatcher::Box box = rig.boxes.boxes.last();
    QCOMPARE(box.icon, QMessageBox::Critical);
    // For the short answer the whole text is fixed; for the other rows only its ending is.
    QVERIFY2(shortAnswer ? box.text == textEnd : box.text.endsWith(textEnd), qPrintable(box.text));
    // The error box belongs to the login dialog, which stays open for another attempt.
    QCOMPARE(box.parent, dialog);
    QVERIFY(dialog->isVisible());
    // After one more poll cycle the operator rights are still in force.
    rig.waitCycles(1);
    QVERIFY(rig.action("actionAuto")->isEnabled());
    QVERIFY(rig.modes()->isEnabled());
    QVERIFY(!rig.action("actionSetTime")->isEnabled());
}

void TestMainWindowActions::loginNeedsLink()
{
    // Without connectAndPoll there is no link to the instrument.
    WindowRig rig;
    rig.expectBoxes();
    rig.action("actionGetAccess")->trigger();
    QCOMPARE(rig.boxes.boxes.size(), 1);
    const BoxCatcher::Box box = rig.boxes.boxes.first();
    QCOMPARE(box.icon, QMessageBox::Information);
    QCOMPARE(box.title, QStringLiteral("Недоступно!"));
    QCOMPARE(box.text, QStringLiteral("Функция недоступна: соединение с прибором не установлено."));
    QCOMPARE(box.buttons, QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(box.parent, rig.window.get());
    // The refusal comes before any login dialog is made.
    QVERIFY(!rig.window->findChild<DialogLogin *>());
}

namespace {

// The message handler has no parameter for a target, so this file-level pointer is set for the
// test and cleared afterwards.
QStringList *loggedLines = nullptr;

void keepLine(QtMsgType, const QMessageLogContext &, const QString &message)
{
    loggedLines->append(message);
}

} // namespace

void TestMainWindowActions::passwordIsNeverWritten()
{
    const QString password = QStringLiteral("Zq7-unique-pw");
    QStringList lines;
    loggedLines = &lines;
    // Every category on, the Modbus stack's byte dumps included.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    // The previous handler is kept so it can be restored after the test.
    const QtMessageHandler previous = qInstallMessageHandler(keepLine);
    {
        WindowRig rig;
        rig.expectBoxes();
        rig.sim.access.users = {{QStringLiteral("tester"), password, 0x5B}};
        rig.connectAndPoll();
        DialogLogin *dialog = logIn(rig, QStringLiteral("tester"), password);
        RIG_TRY(!dialog->isVisible());
        // A refused one too.
        logIn(rig, QStringLiteral("tester"), password + QLatin1Char('x'));
        RIG_TRY(!rig.boxes.boxes.isEmpty());
        // The window is destroyed before the file is read.
        rig.window.reset();
        QFile cfg(rig.dir.filePath(QStringLiteral("Ksilon.cfg")));
        QVERIFY(cfg.open(QIODevice::ReadOnly));
        QVERIFY(!cfg.readAll().contains(password.toLatin1()));
    }
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    loggedLines = nullptr;
    // More than ten captured lines, including the client's TCP lines, show logging really reached
    // the handler, so the empty filters below mean something.
    QVERIFY(lines.size() > 10);
    QVERIFY(!lines.filter(QStringLiteral("(TCP client)")).isEmpty());
    QCOMPARE(lines.filter(QStringLiteral("unique-pw")), QStringList());
    // Nor its bytes in a dump.
    QCOMPARE(lines.filter(QString::fromLatin1(password.toLatin1().toHex()), Qt::CaseInsensitive), QStringList());
}

void TestMainWindowActions::runCommands_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("subCode");
    QTest::addColumn<int>("after");

    // Each row gives the run state before, the sub code the action must send, and the run state
    // after. Auto and run once share StartRegime but reach different states.
    QTest::newRow("auto") << "actionAuto" << 0 << int(MbPelkPdu::StartRegime) << 5;
    QTest::newRow("run once") << "actionRunOnce" << 0 << int(MbPelkPdu::StartRegime) << 1;
    QTest::newRow("stop") << "actionStop" << 5 << int(MbPelkPdu::StopRegime) << 0;
}

void TestMainWindowActions::runCommands()
{
    QFETCH(QString, action);
    QFETCH(int, before);
    QFETCH(int, subCode);
    QFETCH(int, after);

    WindowRig rig;
    rig.sim.live.runState = qint8(before);
    rig.connectAndPoll();
    logIn(rig, QStringLiteral("operator"), QStringLiteral("ksilon"));
    // Waits until the login and the polls have enabled the action.
    RIG_TRY(rig.action(qPrintable(action))->isEnabled());
    rig.action(qPrintable(action))->trigger();
    RIG_TRY_COMPARE(int(rig.sim.live.runState), after);
    // (The client may have sent it again while the loop was busy.)
    QVERIFY(rig.count(MbPelkPdu::SubRequest, subCode) >= 1);
    // The next polls show the new state: the action just used is disabled.
    RIG_TRY(!rig.action(qPrintable(action))->isEnabled());
    QVERIFY(rig.boxes.boxes.isEmpty());
}

void TestMainWindowActions::setTimeAfterConfirmation()
{
    WindowRig rig;
    rig.expectBoxes();
    rig.connectAndPoll();
    logIn(rig, QStringLiteral("engineer"), QStringLiteral("ksilon"));
    RIG_TRY(rig.action("actionSetTime")->isEnabled());
    // A clock value far from now, so the final check proves the clock was actually set.
    rig.sim.live.clock = 1000;

    // Two confirmed requests: two clock setters, each with its own answer.
    rig.action("actionSetTime")->trigger();
    rig.action("actionSetTime")->trigger();
    // The second at least awaits its answer (the first may have had it
    // while the second confirmation was open); each is the window's.
    QVERIFY(!rig.window->findChildren<SetTime *>().isEmpty());
    // Every SetTime child must disappear once it has had its answer.
    RIG_TRY(rig.window->findChildren<SetTime *>().isEmpty());
    QVERIFY(rig.count(MbPelkPdu::SetTime) >= 2);

    // Each trigger gives one confirmation box and one result box, hence two of each title.
    QCOMPARE(boxesTitled(rig, QStringLiteral("Синхронизация времени прибора!")), 2);
    QCOMPARE(boxesTitled(rig, QStringLiteral("Синхронизация времени.")), 2);
    const BoxCatcher::Box confirm = rig.boxes.boxes.first();
    QCOMPARE(confirm.icon, QMessageBox::Warning);
    QCOMPARE(confirm.text, QStringLiteral("Синхронизировать время прибора со временем компьютера?"));
    QCOMPARE(confirm.buttons, QMessageBox::Ok | QMessageBox::Cancel);
    // The computer's local wall clock, counted as UTC like the instrument's.
    const QDateTime local = QDateTime::currentDateTime();
    // The local date and time are read as if they were UTC. With a +3 h zone, for example, this is
    // the epoch seconds plus 10800. The instrument's clock must be within 60 s of that.
    const qint64 now = QDateTime(local.date(), local.time(), Qt::UTC).toSecsSinceEpoch();
    QVERIFY2(qAbs(qint64(rig.sim.live.clock) - now) < 60, qPrintable(QString::number(rig.sim.live.clock)));
}

void TestMainWindowActions::clockRequestGoesWithWindow()
{
    WindowRig rig;
    rig.expectBoxes();
    rig.connectAndPoll();
    rig.window->onNewAccessRights(AccessRights(AccessRights::SetTime));
    // SetTime gets no answer, so the request stays pending until the window closes.
    rig.sim.setFault(SimInstrument::Fault::NoAnswer, -1, MbPelkPdu::SetTime);
    rig.action("actionSetTime")->trigger();
    QPointer<SetTime> pending = rig.window->findChild<SetTime *>();
    QVERIFY(pending);
    // Closed before the answer: the request goes with the window (a leak
    // would show under the sanitizer).
    rig.window.reset();
    // A null pointer shows the pending SetTime was deleted along with the window.
    QVERIFY(pending.isNull());
}

void TestMainWindowActions::dialogsAreMadeOnce()
{
    WindowRig rig;
    rig.connectAndPoll();
    // All eight bits of the first byte are set, so every gated action is enabled.
    rig.window->onNewAccessRights(AccessRights(0xFF));
    // Each action fires twice, yet only one dialog of each kind must exist.
    for (const char *name : {"actionAbout", "actionGetAccess", "actionCharts"}) {
        rig.action(name)->trigger();
        rig.action(name)->trigger();
    }
    QCOMPARE(rig.window->findChildren<DialogAbout *>().size(), 1);
    QCOMPARE(rig.window->findChildren<DialogLogin *>().size(), 1);
    QCOMPARE(rig.window->findChildren<DialogGraphs *>().size(), 1);
    QVERIFY(rig.window->findChild<DialogAbout *>()->isVisible());
    QVERIFY(rig.window->findChild<DialogLogin *>()->isVisible());
    QVERIFY(rig.window->findChild<DialogGraphs *>()->isVisible());
    // Modeless, each a window of its own over the main window.
    QVERIFY(!rig.window->findChild<DialogAbout *>()->isModal());
    QCOMPARE(rig.window->findChild<DialogGraphs *>()->parentWidget(), rig.window.get());

    // Closed and opened again, still the same ones.
    rig.window->findChild<DialogGraphs *>()->close();
    rig.action("actionCharts")->trigger();
    QCOMPARE(rig.window->findChildren<DialogGraphs *>().size(), 1);
    QVERIFY(rig.window->findChild<DialogGraphs *>()->isVisible());
}

void TestMainWindowActions::chartsPlotLiveValues()
{
    WindowRig rig;
    rig.connectAndPoll();
    rig.window->onNewAccessRights(AccessRights(AccessRights::Options));
    rig.action("actionCharts")->trigger();
    auto *charts = rig.window->findChild<DialogGraphs *>();
    QVERIFY(charts);
    MyPlot *plot = charts->findChild<MyPlot *>();
    QVERIFY(plot);
    // The sensor signal and every live value of the instrument.
    QCOMPARE(plot->graphCount(), 1 + rig.sim.instants.items.size());
    RIG_TRY(plot->graph(0)->dataCount() >= 9);
    // Returns the largest point count among the value graphs, from graph 1 up, skipping the sensor
    // graph at index 0.
    auto valuePoints = [plot] {
        int most = 0;
        for (int i = 1; i < plot->graphCount(); ++i)
            most = qMax(most, plot->graph(i)->dataCount());
        return most;
    };
    RIG_TRY(valuePoints() >= 2);
    // The odorant analyser's display slots: the sensor, then value 8.
    RIG_TRY(!charts->findChild<QLineEdit *>(QStringLiteral("lineEdit_2"))->text().isEmpty());
    QCOMPARE(charts->findChild<QLabel *>(QStringLiteral("label_2"))->text(),
             QStringLiteral("Сигнал датчика концентрации"));
}

void TestMainWindowActions::optionsReloadOnlyWhenReopened()
{
    WindowRig rig;
    rig.connectAndPoll();
    rig.window->onNewAccessRights(AccessRights(AccessRights::Options));
    rig.action("actionOptions")->trigger();
    auto *options = rig.window->findChild<DialogOptions *>();
    QVERIFY(options);
    QVERIFY(options->isVisible());
    auto *progress = options->findChild<QProgressBar *>(QStringLiteral("progressBar"));
    // A hidden progress bar marks the end of the dialog's load.
    RIG_TRY(progress->isHidden());
    QVERIFY(rig.count(MbPelkPdu::GetUarts) >= 1);
    QVERIFY(options->findChild<QTableWidget *>(QStringLiteral("tableWidgetModbus"))->rowCount() > 0);
    // Loads counted as the dialog asks for them: the instrument may see a
    // request more than once when the client resends it after a late answer.
    int loads = 0;
    // Byte 2 of the request data is compared with GetUarts; only requests the dialog itself emits
    // are counted.
    connect(options, &DialogOptions::sendRequest, options, [&loads](QModbusRequest request, quint64 *) {
        if (request.data().size() >= 3 && quint8(request.data().at(2)) == MbPelkPdu::GetUarts)
            ++loads;
    });

    // Open: only shown again.
    rig.action("actionOptions")->trigger();
    rig.waitCycles(1);
    // Triggering the action while the dialog is open shows it again without a new load.
    QCOMPARE(loads, 0);
    // Closed and chosen again: loaded again.
    options->close();
    rig.action("actionOptions")->trigger();
    // Closing and choosing the dialog again loads exactly once more.
    RIG_TRY(loads == 1);
    RIG_TRY(progress->isHidden());
    QCOMPARE(loads, 1);
    QCOMPARE(rig.window->findChildren<DialogOptions *>().size(), 1);
    QVERIFY(rig.boxes.boxes.isEmpty());
}

void TestMainWindowActions::limitsStayEditableWithCharts()
{
    WindowRig rig;
    rig.connectAndPoll();
    rig.window->onNewAccessRights(AccessRights(AccessRights::Options));
    rig.action("actionCharts")->trigger();
    rig.action("actionOptions")->trigger();
    auto *options = rig.window->findChild<DialogOptions *>();
    RIG_TRY(options->findChild<QProgressBar *>(QStringLiteral("progressBar"))->isHidden());
    auto *limits = options->findChild<QTableWidget *>(QStringLiteral("tableWidgetLimits"));
    QVERIFY(limits->rowCount() > 0);
    // Column 3 of the first limits row is editable.
    QVERIFY(limits->item(0, 3)->flags() & Qt::ItemIsEditable);
    // An editor opens on the cell (with the charts' factory as the default
    // it would not).
    QVERIFY(limits->viewport()->findChildren<QWidget *>().isEmpty());
    limits->setCurrentCell(0, 3);
    limits->editItem(limits->item(0, 3));
    // After editItem, an editor widget sits in the viewport.
    QVERIFY(!limits->viewport()->findChildren<QWidget *>().isEmpty());
}

void TestMainWindowActions::archivesBeforeAnyInstrument()
{
    WindowRig rig;
    // The archive dialog opens before any instrument is connected.
    rig.action("actionArchives")->trigger();
    auto *archives = rig.window->findChild<DialogArchives *>();
    QVERIFY(archives);
    QVERIFY(archives->isVisible());
    archives->findChild<QPushButton *>(QStringLiteral("pushButtonGenerate"))->click();
    // Generating with no instrument yields an empty table.
    QCOMPARE(archives->findChild<QTableView *>(QStringLiteral("tableView"))->model()->rowCount(), 0);
    archives->close();
    rig.connectAndPoll();
    rig.action("actionArchives")->trigger();
    QCOMPARE(rig.window->findChildren<DialogArchives *>().size(), 1);
    // The same dialog object is shown again after connecting.
    QVERIFY(archives->isVisible());
}

void TestMainWindowActions::aboutShowsInstrument()
{
    // The application properties are cleared so the description starts with no instrument data.
    for (const char *name : {"DeviceModel", "DeviceSn"})
        qApp->setProperty(name, QVariant());
    WindowRig rig;
    rig.action("actionAbout")->trigger();
    auto *about = rig.window->findChild<DialogAbout *>();
    QVERIFY(about);
    auto *description = about->findChild<QLabel *>(QStringLiteral("labelDeviceDescription"));
    // Before connecting, the description holds no serial number.
    QVERIFY(!description->text().contains(QStringLiteral("234567")));
    rig.connectAndWait();
    about->close();
    rig.action("actionAbout")->trigger();
    // Once connected and reopened, the same label holds the instrument's serial number and model.
    QVERIFY(description->text().contains(QStringLiteral("Серийный номер : 01234567")));
    QVERIFY(description->text().contains(QStringLiteral("Наименование : Люмо")));
}

QTEST_MAIN(TestMainWindowActions)
#include "tst_mainwindowactions.moc"
