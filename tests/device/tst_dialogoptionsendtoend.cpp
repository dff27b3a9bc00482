// The options dialog over Modbus TCP to the simulated instrument: the load,
// then a save whose requests fill their frames (58 limits, 13 options, 166
// register entries), through the real client and worker.
#include "OptionsDialogRig.h"
#include "tests/support/sim/SimTcpLink.h"

class TestDialogOptionsEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void loadAndSaveFullFrames();
};

void TestDialogOptionsEndToEnd::loadAndSaveFullFrames()
{
    SimInstrument instrument;
    instrument.fillDemo();
    // The demo instants are replaced by 60 items with ids 1 to 60, so the limits table gets
    // exactly 60 rows. That is more than one request frame can carry.
    instrument.instants.drift = false;
    instrument.instants.items.clear();
    for (int id = 1; id <= 60; ++id)
        instrument.instants.items.append({id, QStringLiteral("Значение %1").arg(id), 0, 1.0f, 0, 1.0f, 2.0f, 0x81});
    // There are thirteen option records, the count the options load is awaited for below. Ids 14
    // and 16 receive the 4-20 mA settings made later: combo index 3 and the upper value 99.5.
    instrument.setBlock(MbPelkPdu::SubRequest, MbPelkPdu::GetOptions, SimSettings::OptionsBlockId,
                        {SimSettings::OptionRecordSize,
                         SimSettings::optionRecords({
                             {4, 10, QStringLiteral("o10"), 2, 1}, {4, 11, QStringLiteral("o11"), 2, 1},
                             {4, 12, QStringLiteral("o12"), 2, 1}, {4, 13, QStringLiteral("o13"), 2, 1},
                             {4, 20, QStringLiteral("o20"), 2, 0}, {4, 23, QStringLiteral("o23"), 2, 1},
                             {4, 24, QStringLiteral("o24"), 2, 1}, {4, 25, QStringLiteral("o25"), 2, 1},
                             {4, 26, QStringLiteral("o26"), 2, 1}, {4, 55, QStringLiteral("o55"), 2, 0},
                             {4, 14, QStringLiteral("o14"), 2, 0}, {4, 15, QStringLiteral("o15"), 1, 1},
                             {4, 16, QStringLiteral("o16"), 1, 1},
                         })});
    instrument.config.table.clear();
    // There are 200 entries with even keys 0 to 398. Row 199 of the map holds key 398, which the
    // edit below turns into 999, so the final checks find 999 and no 398.
    for (int i = 0; i < 200; ++i)
        instrument.config.table.insert(quint16(2 * i), {quint16(2 * i), 0, quint16(10 + i % 5)});
    // The page size is far above 200, so only the frame size splits the map. The load reads it in
    // two requests, as checked after the dialog opens.
    instrument.config.tableEntriesPerPage = 1000; // as many as a frame holds

    SimTcpLink link(&instrument);
    QVERIFY(link.open(2000));
    Worker &worker = link.worker;

    // Arguments are the instrument type and its firmware version, 3.7, as the form test passes
    // them to the rig.
    OptionsDialogRig::setInstrument(DeviceType::Kestra, 3, 7);
    QWidget window;
    InstantList instants;
    OptionsList options;
    SettingsList settings;
    connect(&instants, &InstantList::sendRequest, &worker, &Worker::sendRequest);
    connect(&worker, &Worker::onResponse, &instants, &InstantList::onResponse);
    connect(&options, &OptionsList::sendRequest, &worker, &Worker::sendRequest);
    connect(&worker, &Worker::onResponse, &options, &OptionsList::onResponse);
    connect(&settings, &SettingsList::sendRequest, &worker, &Worker::sendRequest);
    connect(&worker, &Worker::onResponse, &settings, &SettingsList::onResponse);
    QSignalSpy instantsLoaded(&instants, &InstantList::onLoad);
    instants.load();
    // Each list's load is awaited before the next one starts.
    QTRY_COMPARE_WITH_TIMEOUT(instantsLoaded.size(), 1, 10000);
    options.load();
    QTRY_COMPARE_WITH_TIMEOUT(options.size(), 13, 10000);
    settings.load();
    QTRY_COMPARE_WITH_TIMEOUT(settings.contractHour, qint64(10), 10000);

    // No modes menu: the dialog takes a null one.
    DialogOptions dialog(&instants, nullptr, &options, &settings, &window);
    connect(&dialog, &DialogOptions::sendRequest, &worker, &Worker::sendRequest);
    connect(&worker, &Worker::onResponse, &dialog, &DialogOptions::onResponse);
    QStringList statusLines;
    connect(&dialog, &DialogOptions::sendToStatusLine, [&statusLines](QString text) { statusLines << text; });
    dialog.reInit();
    dialog.show();
    auto *ok = dialog.findChild<QPushButton *>("pushButtonOk");
    auto *progress = dialog.findChild<QProgressBar *>("progressBar");
    QTRY_VERIFY_WITH_TIMEOUT(ok->isEnabled(), 10000);
    // No status line after the load means the dialog's own reading met no fault.
    QCOMPARE(statusLines, QStringList());
    auto *map = dialog.findChild<QTableWidget *>("tableWidgetModbus");
    QCOMPARE(map->rowCount(), 200);
    // The register map arrives in two requests, as set up by the page size above.
    QCOMPARE(instrument.countOf(MbPelkPdu::GetModbusTable), 2);

    auto *limits = dialog.findChild<QTableWidget *>("tableWidgetLimits");
    QCOMPARE(limits->rowCount(), 60);
    // High limits 10 to 69 go to rows 0 to 59. The last row, id 60, gets 69, which is checked on
    // both the instrument and the list.
    for (int row = 0; row < 60; ++row)
        limits->item(row, 3)->setText(QString::number(row + 10));
    for (const char *name : {"spinBoxAnalyzesBetweenCalibrations", "spinBoxAnalysisPeriod", "spinBoxCalibrHour",
                             "spinBoxCalibrPeriod", "spinBoxPurgingTimeCh1", "spinBoxPurgingTimeCh2",
                             "spinBoxPurgingTimeCalibr", "spinBoxOutValveOffDelay"})
        dialog.findChild<QSpinBox *>(name)->setValue(2);
    dialog.findChild<QCheckBox *>("checkBoxChannel1")->setChecked(true);
    dialog.findChild<QComboBox *>("comboBoxLanguage")->setCurrentIndex(1);
    dialog.findChild<QComboBox *>("comboBoxNameValue4_20")->setCurrentIndex(3);
    dialog.findChild<QLineEdit *>("lineEditMinValue4_20")->setText("0.5");
    dialog.findChild<QLineEdit *>("lineEditMaxValue4_20")->setText("99.5");
    // Column 1 of row 199 holds key 398, which becomes 999.
    map->item(199, 1)->setText(QStringLiteral("999"));

    const int before = instrument.requests.size();
    QTest::mouseClick(ok, Qt::LeftButton);
    // Waits until the progress bar hides or a status line arrives. The compare that follows
    // demands that none arrived.
    QTRY_VERIFY_WITH_TIMEOUT(progress->isHidden() || !statusLines.isEmpty(), 15000);
    QCOMPARE(statusLines, QStringList());

    QStringList codes;
    for (int i = before; i < instrument.requests.size(); ++i)
        codes << QString::number(quint8(instrument.requests.at(i).data().at(2)));
    // Each part read again just before its writes: eight pages of the
    // instant list, two of the register map, the options block in one chunk.
    QCOMPARE(codes, QStringList({"4", "4", "4", "4", "4", "4", "4", "4", "13", "13", "7", "7", "8", "8", "9", "3"}));
    QCOMPARE(instrument.instants.items.at(59).highLimit, 69.0f);
    // The list's own item 60 also holds the new limit, not only the simulated instrument.
    QCOMPARE(instants.value(60).highLimit, 69.0f);
    QCOMPARE(instrument.config.table.size(), 200);
    QVERIFY(instrument.config.table.contains(999));
    QVERIFY(!instrument.config.table.contains(398));
    QCOMPARE(options.value(16).value.toFloat(), 99.5f);
    QCOMPARE(options.value(14).value.toInt(), 3);
}

QTEST_MAIN(TestDialogOptionsEndToEnd)
#include "tst_dialogoptionsendtoend.moc"
