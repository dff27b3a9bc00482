// The options dialog's load from the instrument: what it shows, the
// requests it sends and how its chain ends.
#include "OptionsDialogRig.h"
#include "link/MbPelkPdu.h"
#include "tests/link/PelkTestBytes.h"

#include <QSignalSpy>

#include <algorithm>
#include <functional>

using namespace PelkTestBytes;
using Fault = SimInstrument::Fault;

// Tests the options dialog's load chain against the simulated instrument. The checks cover which
// requests go out in which order, the progress steps, and how ports, network address, limits,
// options and the register map are shown. Further tests cover faults at each step, endless or
// wrapping lists, reopening while answers are late, and the dialog deleted mid-load. Each test
// sets up the simulator, then creates and opens the dialog through OptionsDialogRig, and reads
// widgets by object name. Edits made after reopening are written, to show that the freshly read
// values are what goes out.
Q_DECLARE_METATYPE(SimInstrument::Fault)
Q_DECLARE_METATYPE(std::function<void(OptionsDialogRig &)>)
Q_DECLARE_METATYPE(std::function<QString(OptionsDialogRig &)>)

namespace {

// Ports get ids from 1 and slave ids from 1. Even indices use baud code 5 and odd ones baud code
// 1, which loads expects to show as 115200 and 9600.
QVector<SimConfig::Uart> simPorts(int count)
{
    QVector<SimConfig::Uart> ports;
    for (int i = 0; i < count; ++i)
        ports.append({i + 1, QStringLiteral("COM%1").arg(i + 1), QStringLiteral("Порт %1 прибора").arg(i + 1),
                      i % 2 ? 1 : 5, quint8(i + 1)});
    return ports;
}

// The default limits 1.5 and 20 are used unless a row needs other values. The flags decide whether
// the value appears in the limits table at all.
SimInstants::Item limitItem(qint64 id, quint8 flags, float low = 1.5f, float high = 20.0f)
{
    SimInstants::Item item;
    item.id = id;
    item.name = QStringLiteral("Значение %1").arg(id);
    item.lowLimit = low;
    item.highLimit = high;
    item.limitFlags = flags;
    return item;
}

// Gives one digit per box, in the order channel 1, 2, 3, calibration. For example, "1101" means
// every box but the third is checked.
QString checks(OptionsDialogRig &rig)
{
    QString text;
    for (const char *name : {"checkBoxChannel1", "checkBoxChannel2", "checkBoxChannel3", "checkBoxChannelCalibr"})
        text += rig.widget<QCheckBox>(name)->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    return text;
}

using RigAction = std::function<void(OptionsDialogRig &)>;
using RigText = std::function<QString(OptionsDialogRig &)>;

// Sets an option as the instrument's own panel does.
void setOnInstrument(OptionsDialogRig &rig, quint8 group, qint64 id, const QString &name, int value)
{
    MbPelkPdu::ReqSetOptions request;
    request.group = group;
    request.params = {{id, name, QVariant(value)}};
    rig.sim.handle(QModbusRequest(MbPelkPdu::toPdu(request)));
}

// Unlike the lookup in the fresh-read tests, this one returns null for an unknown id, so each
// caller must know the item exists.
SimInstants::Item *simItem(OptionsDialogRig &rig, qint64 id)
{
    for (SimInstants::Item &item : rig.sim.instants.items) {
        if (item.id == id)
            return &item;
    }
    return nullptr;
}

// The page is found by its object name, so a renamed page makes this return false rather than fail
// loudly.
bool tabShown(QTabWidget *tabs, const char *name)
{
    return tabs->isTabVisible(tabs->indexOf(tabs->findChild<QWidget *>(QLatin1String(name))));
}

} // namespace

class TestDialogOptionsLoad : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void loads_data();
    void loads();
    void startRegimeAndLanguage();
    void endlessList_data();
    void endlessList();
    void failedStepStopsLoad_data();
    void failedStepStopsLoad();
    void reopeningIgnoresLateAnswer();
    void reopeningDoesNotRepeatItems();
    void reopeningReadsAnew_data();
    void reopeningReadsAnew();
    void listNotReadAgainShowsNothing_data();
    void listNotReadAgainShowsNothing();
    void reopenedWhileLoading();
    void answerOfAnotherCodeRunsNoSaveStep();
    void dialogDeletedWhileLoading();
};

// Objects handed to deleteLater are destroyed here, before the next test function.
void TestDialogOptionsLoad::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestDialogOptionsLoad::loads_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<quint16>("version");
    QTest::addColumn<quint16>("subVersion");
    QTest::addColumn<int>("ports");
    QTest::addColumn<int>("option20");
    QTest::addColumn<bool>("with14");
    QTest::addColumn<QStringList>("bauds"); // first and last item, count
    QTest::addColumn<QString>("checks");

    // Each list gives the first baud rate, the last one and the count, checked against every
    // port's combo box.
    const QStringList six = {"4800", "115200", "6"};
    const QStringList thirteen = {"150", "115200", "13"};
    // Option 20 = 22 = 0x16 sets bits 1, 2 and 4, which gives the channel boxes "1101".
    QTest::newRow("firmware 2.7, two ports") << int(DeviceType::Kestra) << quint16(2) << quint16(7) << 2 << 22
                                             << true << six << "1101";
    // 0x1E sets bits 1 to 4, so all four boxes are checked.
    QTest::newRow("firmware 2.8, five ports") << int(DeviceType::Kestra) << quint16(2) << quint16(8) << 5 << 0x1E
                                              << true << thirteen << "1111";
    QTest::newRow("no ports, no 4-20 mA output") << int(DeviceType::Kestra) << quint16(3) << quint16(0) << 0 << 0
                                                 << false << thirteen << "0000";
    // 0x41 has none of bits 1 to 4 set, so every box is clear. The scale comes from options 12 and
    // 13 instead of 15 and 16.
    QTest::newRow("odorant: scale from options 12 and 13") << int(DeviceType::Lumo) << quint16(2) << quint16(7) << 1
                                                           << 0x41 << true << six << "0000";
}

void TestDialogOptionsLoad::loads()
{
    QFETCH(int, deviceType);
    QFETCH(quint16, version);
    QFETCH(quint16, subVersion);
    QFETCH(int, ports);
    QFETCH(int, option20);
    QFETCH(bool, with14);
    QFETCH(QStringList, bauds);
    QFETCH(QString, checks);

    OptionsDialogRig rig(deviceType, version, subVersion);
    rig.sim.config.uarts = simPorts(ports);
    // Flags 0x81 and 0x01 put a row in the limits table, checked and unchecked respectively; flags
    // 0 keep item 9 out of it.
    rig.sim.instants.items = {limitItem(123, 0x81, -2.5f, 1234.5f), limitItem(7, 0x01), limitItem(9, 0)};
    QVector<SimSettings::Option> options = {
        {3, 10, QStringLiteral("Анализов"), 2, 20},
        {4, 20, QStringLiteral("Каналы"), 2, double(option20)},
        {6, 12, QStringLiteral("Начало шкалы"), 1, 4.5},
        {6, 13, QStringLiteral("Конец шкалы"), 1, 9.5},
        {7, 15, QStringLiteral("Начало шкалы 4-20"), 1, 0.25},
        {7, 16, QStringLiteral("Конец шкалы 4-20"), 1, 50},
    };
    // Option 14 decides whether the 4-20 mA page is shown, and its value selects the output's
    // item.
    if (with14)
        options.append({7, 14, QStringLiteral("Параметр выхода"), 2, 123});
    rig.setOptions(options);
    // Register descriptions and map over three pages each, one register
    // without a description.
    rig.sim.config.descriptionsPerPage = 3;
    rig.sim.config.tableEntriesPerPage = 2;
    // This map entry has no description, which gives the blank row checked at the end.
    rig.sim.config.table.insert(20, {20, 7, 99});
    rig.loadLists();

    rig.create();
    // The spy is attached after create and before open, so it records only this opening's progress
    // steps.
    QSignalSpy progress(rig.progressBar(), &QProgressBar::valueChanged);
    rig.open();

    // The settings and the options block read anew, then the dialog's own chain.
    QCOMPARE(rig.requests(), QStringList({"10/0", "9/21/255", "0", "20/0", "4/0", "22/0/0/0/0/0", "22/1/3/0/0/0",
                                          "22/2/12/0/0/0", "7/0", "7/1", "7/2"}));
    QList<int> steps;
    for (const QList<QVariant> &signal : qAsConst(progress))
        steps << signal.at(0).toInt();
    // The bar is hidden after its last step, so a load that stops early leaves it shown; the
    // failure tests rely on that.
    QCOMPARE(steps, QList<int>({0, 20, 30, 40, 50}));
    QVERIFY(rig.progressBar()->isHidden());
    QVERIFY(rig.statusLines.isEmpty());

    // Ports: at most four shown, each with its name, rate and address.
    for (int i = 0; i < 4; ++i) {
        const QByteArray index = QByteArray::number(i);
        auto *group = rig.widget<QGroupBox>("groupBoxPort" + index);
        auto *combo = rig.widget<QComboBox>("comboBoxBaudRate" + index);
        QCOMPARE(combo->count(), bauds.at(2).toInt());
        QCOMPARE(combo->itemText(0), bauds.at(0));
        QCOMPARE(combo->itemText(combo->count() - 1), bauds.at(1));
        // Four port groups exist. With five ports the fifth is not shown, and with none all four
        // are hidden.
        QCOMPARE(!group->isHidden(), i < ports);
        if (i < ports) {
            QCOMPARE(group->title(), QStringLiteral("Порт %1 прибора").arg(i + 1));
            QCOMPARE(combo->currentText(), i % 2 ? QStringLiteral("9600") : QStringLiteral("115200"));
            QCOMPARE(rig.widget<QSpinBox>("spinBoxSlaveId" + index)->value(), i + 1);
        }
    }
    // Network address: byte 0 is the leftmost part.
    QCOMPARE(rig.widget<QSpinBox>("spinBoxIPAddress0")->value(), 192);
    QCOMPARE(rig.widget<QSpinBox>("spinBoxIPAddress3")->value(), 50);
    QCOMPARE(rig.widget<QSpinBox>("spinBoxIPMask3")->value(), 0);
    QCOMPARE(rig.widget<QSpinBox>("spinBoxSlaveIdIP")->value(), 10);

    // Limits: only controlled values, in id order, checked when controlled.
    QTableWidget *limits = rig.limitsTable();
    // Item 9, with flags 0, is left out. Rows are sorted by id, 7 before 123, although 123 was
    // listed first.
    QCOMPARE(limits->rowCount(), 2);
    // Ids are padded to five digits in the hidden first column.
    QCOMPARE(limits->item(0, 0)->text(), QStringLiteral("00007"));
    QCOMPARE(limits->item(1, 0)->text(), QStringLiteral("00123"));
    QCOMPARE(limits->item(0, 4)->checkState(), Qt::Unchecked);
    QCOMPARE(limits->item(1, 4)->checkState(), Qt::Checked);
    QCOMPARE(limits->item(1, 2)->text(), QStringLiteral("-2.5"));
    QCOMPARE(limits->item(1, 3)->text(), QStringLiteral("1234.5"));
    QVERIFY(limits->isColumnHidden(0));

    // Option 20: channel boxes from bits 1 to 4.
    QCOMPARE(::checks(rig), checks);

    // The 4-20 mA output.
    auto *tabs = rig.widget<QTabWidget>("tabWidgetProperties");
    QCOMPARE(tabShown(tabs, "tab4_20"), with14);
    if (with14) {
        auto *name = rig.widget<QComboBox>("comboBoxNameValue4_20");
        // The combo box holds one entry besides the three items.
        QCOMPARE(name->count(), 1 + 3);
        QCOMPARE(name->currentData().toULongLong(), 123ull);
        // A Lumo device takes the scale from options 12 and 13 (4.5 and 9.5), and a Kestra from
        // options 15 and 16 (0.25 and 50).
        const bool odorant = deviceType == DeviceType::Lumo;
        QCOMPARE(rig.widget<QLineEdit>("lineEditMinValue4_20")->text(),
                 odorant ? QStringLiteral("4.5") : QStringLiteral("0.25"));
        QCOMPARE(rig.widget<QLineEdit>("lineEditMaxValue4_20")->text(),
                 odorant ? QStringLiteral("9.5") : QStringLiteral("50"));
    }
    QCOMPARE(tabShown(tabs, "tabMicroflow"), deviceType == DeviceType::Lumo);
    QCOMPARE(tabShown(tabs, "tabChannels"), deviceType != DeviceType::Lumo);

    // Register map in address order, the register without a description blank.
    QTableWidget *map = rig.modbusTable();
    // Five described registers and the added one, sorted by address.
    QCOMPARE(map->rowCount(), 6);
    QCOMPARE(map->item(0, 1)->text(), QStringLiteral("0"));
    QCOMPARE(map->item(0, 2)->text(), QStringLiteral("Канал 1.Концентрация"));
    QCOMPARE(map->item(0, 3)->text(), QStringLiteral("4"));
    QCOMPARE(map->item(0, 4)->text(), QStringLiteral("float"));
    QCOMPARE(map->item(3, 2)->text(), QStringLiteral("Прибор.Слово ошибок"));
    // The entry without a description shows only the separator and no type, yet its address stays
    // editable.
    QCOMPARE(map->item(5, 0)->text(), QStringLiteral("99"));
    QCOMPARE(map->item(5, 1)->text(), QStringLiteral("20"));
    QCOMPARE(map->item(5, 2)->text(), QStringLiteral("."));
    QCOMPARE(map->item(5, 3)->text(), QStringLiteral("0"));
    QCOMPARE(map->item(5, 4)->text(), QString());
    QVERIFY(map->item(5, 1)->flags() & Qt::ItemIsEditable);
    QVERIFY(!(map->item(5, 2)->flags() & Qt::ItemIsEditable));
}

void TestDialogOptionsLoad::startRegimeAndLanguage()
{
    OptionsDialogRig rig;
    // A mode id beyond 32 bits must still pick its entry.
    const qint64 bigId = Q_INT64_C(0x100000003);
    rig.sim.setBlock(MbPelkPdu::SubRequest, MbPelkPdu::GetRegimes, SimSettings::ModesBlockId,
                     {SimSettings::ModeRecordSize,
                      SimSettings::modeRecords({{1, QStringLiteral("Анализ")}, {3, QStringLiteral("Продувка")},
                                                {bigId, QStringLiteral("Калибровка")}})});
    rig.sim.settings.startRegimeId = bigId;
    rig.loadAndOpen();

    auto *regime = rig.widget<QComboBox>("comboBoxStartRegime");
    QCOMPARE(regime->count(), 3);
    QCOMPARE(regime->currentIndex(), 2);
    QCOMPARE(regime->currentData().toLongLong(), bigId);
    QCOMPARE(rig.widget<QSpinBox>("spinBoxContractHour")->value(), 10);
    // The demo's language option 55 = 1 selects Russian and binds the combo.
    auto *language = rig.widget<QComboBox>("comboBoxLanguage");
    QCOMPARE(language->currentIndex(), 1);
    QVERIFY(language->isEnabled());
    QCOMPARE(language->property("ParamId").toLongLong(), 55ll);
}

void TestDialogOptionsLoad::endlessList_data()
{
    QTest::addColumn<bool>("endless");
    QTest::addColumn<int>("descriptions");
    QTest::addColumn<int>("structRequests");

    // Every page says "more" and repeats the first: the second page brings nothing new.
    QTest::newRow("repeating page") << true << 8 << 2;
    // New entries on every page: the page number would wrap after 256.
    QTest::newRow("page number would wrap") << false << 300 << 256;
}

void TestDialogOptionsLoad::endlessList()
{
    QFETCH(bool, endless);
    QFETCH(int, descriptions);
    QFETCH(int, structRequests);

    OptionsDialogRig rig;
    rig.sim.config.endlessMore = endless;
    rig.sim.config.descriptionsPerPage = 1;
    rig.sim.config.descriptions.clear();
    for (int id = 1; id <= descriptions; ++id)
        rig.sim.config.descriptions.insert(id, {id, 0, 2, 0, QStringLiteral("Р%1").arg(id), {}, {}, {}});
    rig.loadAndOpen();

    // The repeating row stops after the second page because it brought nothing new. The wrap row
    // stops after 256 pages, before the page number would come round to 0 again.
    QCOMPARE(rig.sim.countOf(MbPelkPdu::GetModbusStruct), structRequests);
    QCOMPARE(rig.sim.countOf(MbPelkPdu::GetModbusTable), 0);
    QCOMPARE(rig.statusLines.size(), 1);
    // The chain stops before the map, so the bar stays shown and one status line reports the stop.
    QVERIFY(!rig.progressBar()->isHidden());
    QCOMPARE(rig.modbusTable()->rowCount(), 0);
}

void TestDialogOptionsLoad::failedStepStopsLoad_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<bool>("portsShown");
    QTest::addColumn<bool>("addressShown");

    QTest::newRow("ports refused") << int(MbPelkPdu::GetUarts) << Fault::Exception << QStringList{"0"} << false
                                   << false;
    QTest::newRow("ports answer short") << int(MbPelkPdu::GetUarts) << Fault::ShortPayload << QStringList{"0"}
                                        << false << false;
    QTest::newRow("address time-out") << int(MbPelkPdu::GetAdresIP) << Fault::NoAnswer
                                      << QStringList{"0", "20/0"} << true << false;
    QTest::newRow("address of another request") << int(MbPelkPdu::GetAdresIP) << Fault::WrongPelkCode
                                                << QStringList{"0", "20/0"} << true << false;
    QTest::newRow("instant list refused") << int(MbPelkPdu::GetInstants) << Fault::Exception
                                          << QStringList{"0", "20/0", "4/0"} << true << true;
    QTest::newRow("instant list answer short") << int(MbPelkPdu::GetInstants) << Fault::ShortPayload
                                               << QStringList{"0", "20/0", "4/0"} << true << true;
    // These are the requests up to and including the first descriptions page; the map rows add the
    // map's first page.
    const QStringList toDescriptions = {"0", "20/0", "4/0", "4/1", "22/0/0/0/0/0"};
    QTest::newRow("descriptions answer short")
        << int(MbPelkPdu::GetModbusStruct) << Fault::ShortPayload << toDescriptions << true << true;
    QTest::newRow("register map refused")
        << int(MbPelkPdu::GetModbusTable) << Fault::Exception << (toDescriptions + QStringList{"7/0"}) << true << true;
    QTest::newRow("register map answer short") << int(MbPelkPdu::GetModbusTable) << Fault::ShortPayload
                                               << (toDescriptions + QStringList{"7/0"}) << true << true;
}

void TestDialogOptionsLoad::failedStepStopsLoad()
{
    QFETCH(int, code);
    QFETCH(Fault, fault);
    QFETCH(QStringList, requests);
    QFETCH(bool, portsShown);
    QFETCH(bool, addressShown);

    OptionsDialogRig rig;
    rig.sim.config.uarts = simPorts(1);
    rig.loadLists();
    // One failing answer is enough; the chain must not go on past it.
    rig.sim.setFault(fault, 1, code);
    rig.create();
    QSignalSpy loads(rig.dialog.get(), &DialogOptions::onLoad);
    rig.open();

    // After the settings and options reads that every opening starts.
    QCOMPARE(rig.requests().mid(2), requests);
    QCOMPARE(rig.statusLines.size(), 1);
    QCOMPARE(loads.size(), 1);
    QCOMPARE(loads.first().first().toString(), rig.statusLines.first());
    // Said in the dialog too, with what could not be read.
    QVERIFY2(rig.message().contains(rig.statusLines.first()), qPrintable(rig.message()));
    // In every row the chain stops before the map is read, so the register map is always among the
    // parts named.
    QVERIFY2(rig.message().contains(QStringLiteral("регистры Modbus")), qPrintable(rig.message()));
    QCOMPARE(rig.modbusTable()->rowCount(), 0);
    QVERIFY(!rig.statusLines.first().isEmpty());
    QVERIFY(!rig.progressBar()->isHidden());
    QCOMPARE(rig.widget<QComboBox>("comboBoxBaudRate0")->currentText() == QStringLiteral("115200"), portsShown);
    QCOMPARE(rig.widget<QSpinBox>("spinBoxIPAddress0")->value() == 192, addressShown);
    // The option widgets are bound once the instant list is read, not before.
    QCOMPARE(rig.widget<QSpinBox>("spinBoxAnalyzesBetweenCalibrations")->isEnabled(),
             addressShown && code != MbPelkPdu::GetInstants);
    QCOMPARE(rig.limitsTable()->rowCount() > 0, addressShown && code != MbPelkPdu::GetInstants);
}

void TestDialogOptionsLoad::reopeningIgnoresLateAnswer()
{
    OptionsDialogRig rig;
    rig.loadLists();
    rig.bus.deferred = true;
    rig.open();
    // Reopen while the ports request is in flight: its answer is late.
    rig.dialog->hide();
    rig.mark();
    rig.dialog->reInit();
    rig.dialog->hide();
    rig.dialog->reInit();
    QTRY_VERIFY(rig.loadEnded());
    // The dialog's own requests, without the list reads of each opening.
    const auto chain = [&rig] {
        QStringList requests = rig.requests();
        requests.erase(std::remove_if(requests.begin(), requests.end(),
                                      [](const QString &request) {
                                          return request.startsWith(QLatin1String("10/"))
                                              || request.startsWith(QLatin1String("9/"));
                                      }),
                       requests.end());
        return requests;
    };
    QTRY_COMPARE(chain().size(), 7);
    // Lets any further late answer arrive before the final count.
    QTest::qWait(50);

    // One chain went on; the first answer started nothing.
    const QStringList requests = chain();
    // There are three ports requests, one per opening, but only one address request: answers to
    // the earlier openings' ports reads started nothing.
    QCOMPARE(requests.mid(0, 3), QStringList({"0", "0", "20/0"}));
    QCOMPARE(requests.count(QStringLiteral("20/0")), 1);
    QVERIFY(rig.statusLines.isEmpty());
}

void TestDialogOptionsLoad::reopeningDoesNotRepeatItems()
{
    OptionsDialogRig rig;
    rig.loadAndOpen();
    const int instants = rig.instants.size();
    const int limits = rig.limitsTable()->rowCount();
    rig.dialog->hide();
    rig.open();
    // Reopening clears the lists before filling them again; duplicated entries would give counts
    // above the instrument's.
    QCOMPARE(rig.widget<QComboBox>("comboBoxNameValue4_20")->count(), 1 + instants);
    QCOMPARE(rig.limitsTable()->rowCount(), limits);
    QCOMPARE(rig.widget<QComboBox>("comboBoxStartRegime")->count(), rig.modes.actions().size());
}

void TestDialogOptionsLoad::reopeningReadsAnew_data()
{
    QTest::addColumn<RigAction>("change"); // on the instrument, between two openings
    QTest::addColumn<RigText>("shown");    // what the dialog shows then
    QTest::addColumn<QString>("holds");
    QTest::addColumn<RigAction>("edit");   // the user's one edit
    QTest::addColumn<QByteArray>("written");

    // The mode combo box at index 0 gives 1 in the write, and the hour is the 15 read at
    // reopening, not the 10 from the first opening.
    QTest::newRow("contract hour")
        << RigAction([](OptionsDialogRig &rig) { rig.sim.settings.contractHour = 15; })
        << RigText([](OptionsDialogRig &rig) { return rig.widget<QSpinBox>("spinBoxContractHour")->text(); })
        << QStringLiteral("15")
        << RigAction([](OptionsDialogRig &rig) { rig.widget<QComboBox>("comboBoxStartRegime")->setCurrentIndex(0); })
        << pelk(11, u8(0) + u32(3) + i64(15) + i64(0) + i64(1));

    MbPelkPdu::ReqSetOptions channels;
    channels.group = 4;
    channels.params = {{20, QStringLiteral("Каналы"), QVariant(0x02 | 0x10)}};
    // The panel leaves only bit 1 (0x02). Checking the calibration box adds bit 4 (0x10), so 0x12
    // goes out.
    QTest::newRow("channel switched off on the panel")
        << RigAction([](OptionsDialogRig &rig) { setOnInstrument(rig, 4, 20, QStringLiteral("Каналы"), 0x02); })
        << RigText([](OptionsDialogRig &rig) { return checks(rig); }) << QStringLiteral("1000")
        << RigAction([](OptionsDialogRig &rig) { rig.widget<QCheckBox>("checkBoxChannelCalibr")->setChecked(true); })
        << MbPelkPdu::toPdu(channels).data();

    MbPelkPdu::ReqSetOptions period;
    period.group = 3;
    period.params = {{10, QStringLiteral("Анализов между градуировками"), QVariant(21)}};
    QTest::newRow("option value")
        << RigAction([](OptionsDialogRig &rig) {
               setOnInstrument(rig, 3, 11, QStringLiteral("Период анализа, мин"), 25);
           })
        << RigText([](OptionsDialogRig &rig) { return rig.widget<QSpinBox>("spinBoxAnalysisPeriod")->text(); })
        << QStringLiteral("25") << RigAction([](OptionsDialogRig &rig) {
               rig.widget<QSpinBox>("spinBoxAnalyzesBetweenCalibrations")->setValue(21);
           })
        << MbPelkPdu::toPdu(period).data();

    // The check in column 4 gives flags 0x81, and the high limit written is the 40 read at
    // reopening.
    QTest::newRow("high limit")
        << RigAction([](OptionsDialogRig &rig) { simItem(rig, 5)->highLimit = 40.0f; })
        << RigText([](OptionsDialogRig &rig) {
               const int row = rig.limitsRow(5);
               return row < 0 ? QString() : rig.limitsTable()->item(row, 3)->text();
           })
        << QStringLiteral("40") << RigAction([](OptionsDialogRig &rig) {
               rig.limitsTable()->item(rig.limitsRow(5), 4)->setCheckState(Qt::Checked);
           })
        << pelk(13, u8(0) + u8(1) + i64(5) + f32(5.0f) + f32(40.0f) + u8(0x81));

    // Parameter 8 no longer listed by the instrument, the list in the
    // window not yet read again.
    QTest::newRow("parameter no longer listed")
        << RigAction([](OptionsDialogRig &rig) { simItem(rig, 8)->listed = false; })
        << RigText([](OptionsDialogRig &rig) {
               const bool row = rig.limitsRow(8) >= 0;
               auto *output = rig.widget<QComboBox>("comboBoxNameValue4_20");
               const bool listed = output->findData(QVariant(qulonglong(8))) >= 0;
               return QStringLiteral("%1 %2").arg(row).arg(listed);
           })
        << QStringLiteral("0 0") << RigAction([](OptionsDialogRig &rig) {
               // The write still covers row 5 only. Item 8 is neither in the table nor written.
               rig.limitsTable()->item(rig.limitsRow(5), 4)->setCheckState(Qt::Checked);
           })
        << pelk(13, u8(0) + u8(1) + i64(5) + f32(5.0f) + f32(30.0f) + u8(0x81));
}

// Opened, closed; the instrument changes; opened again: the dialog shows
// what the instrument holds now, and a write of another edit carries it.
void TestDialogOptionsLoad::reopeningReadsAnew()
{
    QFETCH(RigAction, change);
    QFETCH(RigText, shown);
    QFETCH(QString, holds);
    QFETCH(RigAction, edit);
    QFETCH(QByteArray, written);

    OptionsDialogRig rig(DeviceType::Kestra);
    rig.loadAndOpen();
    QVERIFY(shown(rig) != holds);
    // Cancel hides the dialog without writing, so the next open starts a fresh load.
    rig.widget<QPushButton>("pushButtonCancel")->click();
    QVERIFY(rig.dialog->isHidden());

    change(rig);
    rig.open();
    // The load after reopening is awaited, since the check must see its result rather than the
    // values of the earlier opening.
    QTRY_COMPARE(shown(rig), holds);
    edit(rig);
    rig.pressOk();
    QCOMPARE(rig.writeBytes(), QList<QByteArray>{written});
    QVERIFY2(rig.message().contains(QStringLiteral("Изменения записаны")), qPrintable(rig.message()));
}

void TestDialogOptionsLoad::listNotReadAgainShowsNothing_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("subCode");
    QTest::addColumn<QString>("widget"); // shows the list's value
    QTest::addColumn<QString>("part");   // as the message line names it

    QTest::newRow("settings") << int(MbPelkPdu::GetSettings) << -1 << "spinBoxContractHour"
                              << QStringLiteral("контрактный час");
    QTest::newRow("options") << int(MbPelkPdu::SubRequest) << int(MbPelkPdu::GetOptions) << "spinBoxAnalysisPeriod"
                             << QStringLiteral("параметры прибора");
}

// The list read at this opening fails: what an earlier read left in the
// list is neither shown nor written.
void TestDialogOptionsLoad::listNotReadAgainShowsNothing()
{
    QFETCH(int, code);
    QFETCH(int, subCode);
    QFETCH(QString, widget);
    QFETCH(QString, part);

    OptionsDialogRig rig(DeviceType::Kestra);
    rig.loadAndOpen();
    auto *spin = rig.widget<QSpinBox>(widget.toLatin1().constData());
    QVERIFY(spin->isEnabled());
    rig.dialog->hide();
    rig.sim.settings.contractHour = 15;
    setOnInstrument(rig, 3, 11, QStringLiteral("Период анализа, мин"), 25);
    // Every read with this code fails while the fault stays, so this opening's list read cannot
    // succeed.
    rig.sim.setFault(Fault::Exception, -1, code, subCode);
    rig.open();

    // The dash shows that the dialog keeps nothing from the earlier load for this list.
    QCOMPARE(spin->text(), QStringLiteral("—"));
    QVERIFY(!spin->isEnabled());
    QVERIFY2(rig.message().contains(part), qPrintable(rig.message()));
    // Another edit goes out alone.
    rig.widget<QSpinBox>("spinBoxSlaveId1")->setValue(9);
    rig.pressOk();
    // Only the port edit goes out; the list that could not be read adds no write of its own.
    QCOMPARE(rig.writeCodes(), QStringList({"1"}));

    // Read once the instrument answers, as the window's poll loop asks it.
    rig.sim.clearFault();
    // The load is started directly because the fault is gone and the dialog itself does not retry.
    if (code == MbPelkPdu::GetSettings)
        rig.settings.load();
    else
        rig.options.load();
    QTRY_VERIFY(spin->isEnabled());
    QCOMPARE(spin->text(), code == MbPelkPdu::GetSettings ? QStringLiteral("15") : QStringLiteral("25"));
}

// Opened again while its load runs, the instrument changed meanwhile: the
// reads of the first opening are not taken.
void TestDialogOptionsLoad::reopenedWhileLoading()
{
    OptionsDialogRig rig(DeviceType::Kestra);
    rig.loadLists();
    rig.bus.deferred = true;
    rig.create();
    rig.dialog->reInit();
    // The dialog is shown without waiting, so the first load is still in flight when the
    // instrument changes below.
    rig.dialog->show();
    rig.sim.settings.contractHour = 15;
    simItem(rig, 5)->highLimit = 40.0f;
    rig.dialog->hide();
    rig.open();
    QTest::qWait(50);

    auto *hour = rig.widget<QSpinBox>("spinBoxContractHour");
    // The reads from the first opening would show 10 and 30. The second opening's values must win
    // once the late answers arrive.
    QCOMPARE(hour->text(), QStringLiteral("15"));
    QCOMPARE(rig.limitsTable()->item(rig.limitsRow(5), 3)->text(), QStringLiteral("40"));
    hour->setValue(16);
    rig.pressOk();
    // Mode 2 is the value the instrument holds, and the edit changes only the hour.
    QCOMPARE(rig.writeBytes(), QList<QByteArray>{pelk(11, u8(0) + u32(3) + i64(16) + i64(0) + i64(2))});
}

// An answer is handled by the step that sent its request, whatever code it carries.
void TestDialogOptionsLoad::answerOfAnotherCodeRunsNoSaveStep()
{
    OptionsDialogRig rig;
    rig.loadAndOpen();
    // An edit waits for Ok; a stray limits answer must not start writing it.
    rig.widget<QSpinBox>("spinBoxContractHour")->setValue(12);

    quint64 lastId = 0;
    QList<QByteArray> sent;
    // The rig's bus is unhooked so that this test alone answers. Ids start at 1001, so no stray id
    // matches an earlier request.
    QObject::disconnect(rig.dialog.get(), &DialogOptions::sendRequest, &rig.bus, &SimBus::sendRequest);
    QObject::connect(rig.dialog.get(), &DialogOptions::sendRequest, [&](QModbusRequest request, quint64 *pReqId) {
        *pReqId = ++lastId + 1000;
        sent << request.data();
    });
    rig.dialog->hide();
    rig.dialog->reInit();
    // Reopening sends only the first request of the chain, and that request is what the stray
    // answer claims to reply to.
    QCOMPARE(sent.size(), 1);

    ModbusPelkPdu stray;
    stray.pelkCode = MbPelkPdu::SetLimits;
    stray.initData();
    // The id is the pending request's, but the answer carries the limits-write code.
    emit rig.dialog->onResponse(lastId + 1000, QString(), &stray);

    QCOMPARE(sent.size(), 1);
    QCOMPARE(rig.statusLines.size(), 1);
    // The rig's settings object still has 10. The edit of 12 waiting for Ok was not written by the
    // stray answer.
    QCOMPARE(rig.settings.contractHour, qint64(10));
}

void TestDialogOptionsLoad::dialogDeletedWhileLoading()
{
    OptionsDialogRig rig;
    rig.loadLists();
    rig.bus.deferred = true;
    rig.create();
    rig.dialog->reInit();
    // The dialog is destroyed while its ports read is pending.
    rig.dialog.reset();
    // The answer comes to no one.
    QTest::qWait(50);
    // The ports read went out, but no address read followed its answer, so no chain continued
    // after the dialog was gone.
    QCOMPARE(rig.sim.countOf(MbPelkPdu::GetUarts), 1);
    QCOMPARE(rig.sim.countOf(MbPelkPdu::GetAdresIP), 0);
}

QTEST_MAIN(TestDialogOptionsLoad)
#include "tst_dialogoptionsload.moc"
