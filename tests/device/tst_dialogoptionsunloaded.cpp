// What the instrument did not send is never written: the parts of the
// options dialog whose data this load did not read take no edit, Ok writes
// none of them and the dialog's message line names them; a reopening during
// a save loses no accepted write, and a step that is not written is said.
#include "OptionsDialogRig.h"
#include "tests/link/PelkTestBytes.h"

#include <functional>

using namespace PelkTestBytes;
using Fault = SimInstrument::Fault;
using RigAction = std::function<void(OptionsDialogRig &)>;

Q_DECLARE_METATYPE(RigAction)

namespace {

// The settings list sends its request to no one: its load stays in flight.
void settingsLoadInFlight(OptionsDialogRig &rig)
{
    QObject::disconnect(&rig.settings, &SettingsList::sendRequest, &rig.bus, &SimBus::sendRequest);
    rig.settings.load();
}

// A save of two writes is on its way, its answers held back: the contract
// hour 10 -> 5 and port 1's address -> 9 (and whatever `more` edits).
// Presses Ok with two parts edited; returns with the settings write in
// flight, its answer waiting for the event loop (the reads before the
// writes are answered at once).
void startSave(OptionsDialogRig &rig, const std::function<void()> &more = {})
{
    rig.bus.deferred = true;
    rig.loadAndOpen();
    rig.widget<QSpinBox>("spinBoxContractHour")->setValue(5);
    rig.widget<QSpinBox>("spinBoxSlaveId1")->setValue(9);
    if (more)
        more();
    rig.bus.deferredCodes = {MbPelkPdu::SetSettings, MbPelkPdu::SetUarts, MbPelkPdu::SetOptions};
    rig.mark();
    QTest::mouseClick(rig.okButton(), Qt::LeftButton);
}

QWidget *anyWidget(OptionsDialogRig &rig, const QString &name)
{
    return rig.widget<QWidget>(name.toLatin1().constData());
}

// What a widget shows as its value, "" when it shows none: a part that did
// not load shows nothing rather than the form's default or an earlier load.
QString shownValue(QWidget *widget)
{
    if (auto *spin = qobject_cast<QSpinBox *>(widget))
        return spin->text() == QStringLiteral("—") ? QString() : spin->text();
    if (auto *combo = qobject_cast<QComboBox *>(widget))
        return combo->currentText();
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return edit->text();
    if (auto *box = qobject_cast<QCheckBox *>(widget))
        return box->checkState() == Qt::PartiallyChecked ? QString() : QString::number(box->checkState());
    if (auto *table = qobject_cast<QTableWidget *>(widget))
        return table->rowCount() == 0 ? QString() : QStringLiteral("%1 rows").arg(table->rowCount());
    return QStringLiteral("?");
}

} // namespace

class TestDialogOptionsUnloaded : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void notSentIsNotWritten_data();
    void notSentIsNotWritten();
    void settingsThatLoadMeanwhileAreShown();
    void reopenDuringSave();
    void refusedStepIsSaidInTheDialog();
    void rightLostDuringLoad();
    void rightLostDuringSave();
    void identifiedDuringSave();
    void linkLostWhileLoaded();
    void linkLostDuringLoad();
    void linkLostDuringSave();
};

void TestDialogOptionsUnloaded::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestDialogOptionsUnloaded::notSentIsNotWritten_data()
{
    QTest::addColumn<RigAction>("setup");         // up to the open dialog
    QTest::addColumn<RigAction>("edit");          // the part not read, and a neighbour
    QTest::addColumn<QStringList>("codes");       // what Ok sends
    QTest::addColumn<QStringList>("notLoaded");   // widgets that take no edit
    QTest::addColumn<QString>("part");            // how the dialog names what it did not write

    const RigAction editSettings = [](OptionsDialogRig &rig) {
        rig.widget<QSpinBox>("spinBoxContractHour")->setValue(5);
        rig.widget<QComboBox>("comboBoxStartRegime")->setCurrentIndex(0);
        rig.widget<QSpinBox>("spinBoxAnalysisPeriod")->setValue(15);
    };
    const QStringList settingsWidgets = {"spinBoxContractHour", "comboBoxStartRegime"};
    const QString settingsPart = QStringLiteral("контрактный час");

    QTest::newRow("settings refused") << RigAction([](OptionsDialogRig &rig) {
        rig.sim.setFault(Fault::Exception, -1, MbPelkPdu::GetSettings);
        rig.loadAndOpen();
    }) << editSettings << QStringList{"3:3"} << settingsWidgets << settingsPart;
    QTest::newRow("settings still loading") << RigAction([](OptionsDialogRig &rig) {
        settingsLoadInFlight(rig);
        rig.loadAndOpen();
    }) << editSettings << QStringList{"3:3"} << settingsWidgets << settingsPart;
    QTest::newRow("settings of the previous instrument") << RigAction([](OptionsDialogRig &rig) {
        rig.loadLists();
        // Another instrument, whose settings answers are refused, also the
        // one the dialog asks for: the list still holds the first one's.
        rig.sim.settings.contractHour = 7;
        rig.sim.settings.startRegimeId = 3;
        rig.sim.setFault(Fault::Exception, -1, MbPelkPdu::GetSettings);
        rig.settings.load();
        rig.open();
    }) << editSettings << QStringList{"3:3"} << settingsWidgets << settingsPart;
    QTest::newRow("settings of the previous instrument, its load in flight") << RigAction([](OptionsDialogRig &rig) {
        rig.loadLists();
        rig.sim.settings.contractHour = 7;
        rig.sim.settings.startRegimeId = 3;
        settingsLoadInFlight(rig);
        rig.open();
    }) << editSettings << QStringList{"3:3"} << settingsWidgets << settingsPart;

    QTest::newRow("address refused") << RigAction([](OptionsDialogRig &rig) {
        rig.loadLists();
        rig.sim.setFault(Fault::Exception, 1, MbPelkPdu::GetAdresIP);
        rig.open();
    }) << RigAction([](OptionsDialogRig &rig) {
        rig.widget<QSpinBox>("spinBoxIPAddress2")->setValue(42);
        rig.widget<QSpinBox>("spinBoxSlaveId0")->setValue(7);
    }) << QStringList{"1"} << QStringList{"spinBoxIPAddress2", "spinBoxIPMask0", "spinBoxAnalysisPeriod"}
                                      << QStringLiteral("адрес TCP/IP");
    QTest::newRow("address refused on a second opening") << RigAction([](OptionsDialogRig &rig) {
        rig.loadAndOpen();
        rig.dialog->hide();
        rig.sim.setFault(Fault::Exception, 1, MbPelkPdu::GetAdresIP);
        rig.open();
    }) << RigAction([](OptionsDialogRig &rig) {
        rig.widget<QSpinBox>("spinBoxIPAddress0")->setValue(42);
        rig.widget<QLineEdit>("lineEditMinValue4_20")->setText(QStringLiteral("2.5"));
        rig.widget<QCheckBox>("checkBoxChannel1")->toggle();
        rig.widget<QSpinBox>("spinBoxSlaveId0")->setValue(7);
    }) << QStringList{"1"}
       << QStringList{"spinBoxIPAddress0", "lineEditMinValue4_20", "lineEditMaxValue4_20", "comboBoxNameValue4_20",
                      "checkBoxChannel1", "checkBoxChannel2", "checkBoxChannelCalibr", "spinBoxAnalysisPeriod",
                      "tableWidgetModbus"}
       << QStringLiteral("параметры");
    QTest::newRow("ports refused") << RigAction([](OptionsDialogRig &rig) {
        rig.loadLists();
        rig.sim.setFault(Fault::Exception, 1, MbPelkPdu::GetUarts);
        rig.open();
    }) << RigAction([](OptionsDialogRig &rig) {
        rig.widget<QSpinBox>("spinBoxSlaveId0")->setValue(7);
        rig.widget<QComboBox>("comboBoxBaudRate1")->setCurrentIndex(2);
    }) << QStringList{}
       << QStringList{"spinBoxSlaveId0", "comboBoxBaudRate1", "spinBoxIPAddress0", "tableWidgetLimits"}
       << QStringLiteral("порты");
}

void TestDialogOptionsUnloaded::notSentIsNotWritten()
{
    QFETCH(RigAction, setup);
    QFETCH(RigAction, edit);
    QFETCH(QStringList, codes);
    QFETCH(QStringList, notLoaded);
    QFETCH(QString, part);

    OptionsDialogRig rig;
    setup(rig);
    QVERIFY(rig.loadEnded());
    for (const QString &name : qAsConst(notLoaded)) {
        QVERIFY2(!anyWidget(rig, name)->isEnabled(), qPrintable(name));
        QVERIFY2(shownValue(anyWidget(rig, name)).isEmpty(),
                 qPrintable(name + QStringLiteral(" shows ") + shownValue(anyWidget(rig, name))));
    }
    QVERIFY2(rig.message().contains(part), qPrintable(rig.message()));
    const qint64 hour = rig.sim.settings.contractHour;
    const qint64 mode = rig.sim.settings.startRegimeId;

    // The user gets at the part all the same (the widgets are set from code)
    // and edits a neighbouring field.
    edit(rig);
    rig.pressOk();

    QCOMPARE(rig.writeCodes(), codes);
    QCOMPARE(rig.sim.settings.contractHour, hour);
    QCOMPARE(rig.sim.settings.startRegimeId, mode);
    QVERIFY2(rig.message().contains(part), qPrintable(rig.message()));
}

// A settings load that ends while the dialog loads its own data is taken.
void TestDialogOptionsUnloaded::settingsThatLoadMeanwhileAreShown()
{
    OptionsDialogRig rig;
    rig.bus.deferred = true;
    rig.loadLists();
    rig.sim.settings.contractHour = 7;
    rig.settings.load(); // answered after the dialog's first request is sent
    rig.open();

    auto *hour = rig.widget<QSpinBox>("spinBoxContractHour");
    QVERIFY(hour->isEnabled());
    QCOMPARE(hour->value(), 7);
    QVERIFY(!rig.message().contains(QStringLiteral("контрактный час")));
}

void TestDialogOptionsUnloaded::reopenDuringSave()
{
    OptionsDialogRig rig;
    startSave(rig);
    // A second Ok would start over the save in flight.
    QVERIFY(!rig.okButton()->isEnabled());
    // Before the first answer the dialog is closed and chosen again, as the
    // options action does it.
    rig.dialog->hide();
    rig.dialog->reInit();
    rig.dialog->show();
    // The line says so, also while the save's later steps go out.
    const QString waiting = QStringLiteral("Идёт запись в прибор: окно загрузится, когда она закончится.");
    QCOMPARE(rig.message(), waiting);
    QStringList saidAtPortsWrite;
    QObject::connect(rig.dialog.get(), &DialogOptions::sendRequest, [&](QModbusRequest request, quint64 *) {
        if (request.data().size() > 2 && quint8(request.data().at(2)) == MbPelkPdu::SetUarts)
            saidAtPortsWrite << rig.message();
    });
    QTRY_VERIFY(rig.loadEnded());
    QVERIFY(rig.progressBar()->isHidden());
    QCOMPARE(saidAtPortsWrite, QStringList{waiting});

    // Both writes went out and both were taken, by the list and the dialog.
    QCOMPARE(rig.sim.settings.contractHour, qint64(5));
    QCOMPARE(rig.sim.config.uarts.at(1).slaveId, quint8(9));
    QCOMPARE(rig.settings.contractHour, qint64(5));
    QCOMPARE(rig.widget<QSpinBox>("spinBoxContractHour")->value(), 5);
    QCOMPARE(rig.widget<QSpinBox>("spinBoxSlaveId1")->value(), 9);

    // Only the start mode changed now: the hour goes out as the instrument holds it.
    rig.widget<QComboBox>("comboBoxStartRegime")->setCurrentIndex(3);
    rig.pressOk();
    QCOMPARE(rig.writeBytes(), QList<QByteArray>{pelk(11, u8(0) + u32(3) + i64(5) + i64(0) + i64(4))});
    QCOMPARE(rig.sim.settings.contractHour, qint64(5));
    QCOMPARE(rig.sim.settings.startRegimeId, qint64(4));
}

void TestDialogOptionsUnloaded::refusedStepIsSaidInTheDialog()
{
    OptionsDialogRig rig;
    rig.loadAndOpen();
    rig.widget<QSpinBox>("spinBoxContractHour")->setValue(5);
    rig.widget<QSpinBox>("spinBoxSlaveId1")->setValue(9);
    rig.widget<QSpinBox>("spinBoxIPAddress3")->setValue(51);
    rig.widget<QSpinBox>("spinBoxAnalyzesBetweenCalibrations")->setValue(21);
    // Illegal data value: turned away, not carried out.
    rig.sim.exceptionCode = 0x03;
    rig.sim.setFault(Fault::Exception, 1, MbPelkPdu::SetUarts);

    rig.pressOk();

    QCOMPARE(rig.writeCodes(), QStringList({"11", "1"}));
    const QString message = rig.message();
    QVERIFY2(message.contains(rig.statusLines.first()), qPrintable(message));
    // What was not written is named; what was written is not.
    for (const char *part : {"порты", "адрес TCP/IP", "параметры"})
        QVERIFY2(message.contains(QString::fromUtf8(part)), qPrintable(message));
    QVERIFY2(!message.contains(QStringLiteral("контрактный час")), qPrintable(message));
}

void TestDialogOptionsUnloaded::rightLostDuringLoad()
{
    OptionsDialogRig rig;
    rig.loadLists();
    rig.bus.deferred = true;
    rig.create();
    rig.dialog->reInit();
    rig.dialog->show();
    rig.dialog->setWriteAllowed(false);
    QTest::qWait(50);
    // The load goes no further and nothing can be written.
    QCOMPARE(rig.sim.countOf(MbPelkPdu::GetUarts), 1);
    QCOMPARE(rig.sim.countOf(MbPelkPdu::GetAdresIP), 0);
    QVERIFY(!rig.okButton()->isEnabled());
    QVERIFY(!rig.widget<QSpinBox>("spinBoxContractHour")->isEnabled());
    QVERIFY(!rig.limitsTable()->isEnabled());
    QVERIFY(!rig.message().isEmpty());

    // The right given back: the dialog, still shown, loads again.
    rig.dialog->setWriteAllowed(true);
    QTRY_VERIFY(rig.loadEnded());
    QVERIFY(rig.progressBar()->isHidden());
    QCOMPARE(rig.widget<QSpinBox>("spinBoxIPAddress0")->value(), 192);
    QVERIFY(rig.widget<QSpinBox>("spinBoxIPAddress0")->isEnabled());
    QCOMPARE(rig.message(), QString());
}

void TestDialogOptionsUnloaded::rightLostDuringSave()
{
    OptionsDialogRig rig;
    startSave(rig, [&rig] { rig.widget<QSpinBox>("spinBoxAnalysisPeriod")->setValue(15); });
    rig.dialog->setWriteAllowed(false);
    QTRY_COMPARE(rig.settings.contractHour, qint64(5));
    QTest::qWait(50);

    // The answer in flight is taken; nothing more goes out, and that is said.
    QCOMPARE(rig.writeCodes(), QStringList({"11"}));
    QVERIFY(!rig.okButton()->isEnabled());
    for (const char *part : {"порты", "параметры"})
        QVERIFY2(rig.message().contains(QString::fromUtf8(part)), qPrintable(rig.message()));
    QVERIFY2(!rig.message().contains(QStringLiteral("контрактный час")), qPrintable(rig.message()));

    rig.dialog->setWriteAllowed(true);
    QTRY_VERIFY(rig.loadEnded());
    QCOMPARE(rig.widget<QSpinBox>("spinBoxContractHour")->value(), 5);
    QCOMPARE(rig.widget<QSpinBox>("spinBoxSlaveId1")->value(), 1);
}

void TestDialogOptionsUnloaded::identifiedDuringSave()
{
    OptionsDialogRig rig;
    startSave(rig);
    rig.dialog->instrumentChanged();
    QTest::qWait(50);

    // What was sent before belongs to the earlier connection: its answer is
    // not taken, nothing more is sent, and the dialog says what is unconfirmed.
    QCOMPARE(rig.writeCodes(), QStringList({"11"}));
    QCOMPARE(rig.settings.contractHour, qint64(10));
    QVERIFY(!rig.okButton()->isEnabled());
    // The earlier instrument's values are not left on show as this one's.
    for (const char *name : {"spinBoxContractHour", "spinBoxSlaveId1", "spinBoxIPAddress0", "comboBoxBaudRate0",
                             "spinBoxAnalysisPeriod", "tableWidgetLimits", "tableWidgetModbus"})
        QVERIFY2(shownValue(anyWidget(rig, name)).isEmpty(), name);
    for (const char *part : {"контрактный час", "порты"})
        QVERIFY2(rig.message().contains(QString::fromUtf8(part)), qPrintable(rig.message()));
    QVERIFY(QMetaObject::invokeMethod(rig.dialog.get(), "on_pushButtonOk_clicked"));
    QTest::qWait(50);
    QCOMPARE(rig.writeCodes(), QStringList({"11"}));
}

// From the loss of the link to the next identification nothing is written,
// and nothing is read: the line may hold another instrument by then.
void TestDialogOptionsUnloaded::linkLostWhileLoaded()
{
    OptionsDialogRig rig;
    rig.loadAndOpen();
    auto *hour = rig.widget<QSpinBox>("spinBoxContractHour");
    hour->setValue(11);
    rig.dialog->linkLost();

    QVERIFY(!rig.okButton()->isEnabled());
    QVERIFY2(rig.message().contains(QStringLiteral("Нет связи с опознанным прибором")), qPrintable(rig.message()));
    rig.mark();
    QVERIFY(QMetaObject::invokeMethod(rig.dialog.get(), "on_pushButtonOk_clicked"));
    // Closed and opened again meanwhile: nothing is asked either.
    rig.dialog->hide();
    rig.dialog->reInit();
    rig.dialog->show();
    QVERIFY(QMetaObject::invokeMethod(rig.dialog.get(), "on_pushButtonOk_clicked"));
    QTest::qWait(50);
    QCOMPARE(rig.requests(), QStringList());
    QVERIFY(!rig.okButton()->isEnabled());
    QCOMPARE(hour->text(), QStringLiteral("11"));

    // Identified: the dialog's data go; with the right back it loads again.
    rig.dialog->instrumentChanged();
    QCOMPARE(hour->text(), QStringLiteral("—"));
    QVERIFY(!rig.okButton()->isEnabled());
    rig.dialog->setWriteAllowed(false);
    rig.dialog->setWriteAllowed(true);
    QTRY_VERIFY(rig.loadEnded());
    QCOMPARE(hour->text(), QStringLiteral("10"));
    QVERIFY2(!rig.message().contains(QStringLiteral("Нет связи")), qPrintable(rig.message()));
}

void TestDialogOptionsUnloaded::linkLostDuringLoad()
{
    OptionsDialogRig rig;
    rig.loadLists();
    rig.bus.deferred = true;
    rig.create();
    rig.dialog->reInit();
    rig.dialog->show();
    rig.dialog->linkLost();
    QTest::qWait(50);
    // The answer in flight is not taken and the load goes no further.
    QCOMPARE(rig.sim.countOf(MbPelkPdu::GetUarts), 1);
    QCOMPARE(rig.sim.countOf(MbPelkPdu::GetAdresIP), 0);
    QVERIFY(!rig.okButton()->isEnabled());
    QVERIFY(rig.progressBar()->isHidden());
    QVERIFY2(rig.message().contains(QStringLiteral("Нет связи с опознанным прибором")), qPrintable(rig.message()));
}

void TestDialogOptionsUnloaded::linkLostDuringSave()
{
    OptionsDialogRig rig;
    startSave(rig);
    rig.dialog->linkLost();
    QTest::qWait(50);

    // The write in flight may have been carried out; nothing more goes out,
    // and its late answer confirms nothing.
    QCOMPARE(rig.writeCodes(), QStringList({"11"}));
    QCOMPARE(rig.settings.contractHour, qint64(10));
    QVERIFY(!rig.okButton()->isEnabled());
    QVERIFY(rig.progressBar()->isHidden());
    const QString message = rig.message();
    QVERIFY2(message.contains(QStringLiteral("Нет связи с опознанным прибором")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("Не подтверждено, прибор мог выполнить запись: контрактный час")),
             qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("Не записано: порты")), qPrintable(message));
    QVERIFY(QMetaObject::invokeMethod(rig.dialog.get(), "on_pushButtonOk_clicked"));
    QTest::qWait(50);
    QCOMPARE(rig.writeCodes(), QStringList({"11"}));
}

QTEST_MAIN(TestDialogOptionsUnloaded)
#include "tst_dialogoptionsunloaded.moc"
