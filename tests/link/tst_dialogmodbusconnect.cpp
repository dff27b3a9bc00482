/*
 * Qt Test cases for DialogModbusConnect. Each test builds the dialog over a ModbusCfg record and,
 * where needed, an injected list of found serial ports, then reads the widgets back by object
 * name. The tests check port-list order, form defaults, how widget values are copied into the
 * record on Connect, what Cancel does, and language switching. init gives each test a fresh
 * temporary working directory holding two .qm files and clears the application's "Language"
 * property. cleanup removes and empties the shared static translator and restores the working
 * directory, so every test starts with no translation loaded. Record fields are compared as maps,
 * through the cfgFields and namedChild helpers.
 */
#include "tests/link/CfgFields.h"
#include "link/DialogModbusConnect.h"
#include "link/ModbusCfg.h"
#include "tests/support/NamedChild.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// These declarations let QTest data columns and QFETCH carry whole ModbusCfg records and port-name
// lists.
Q_DECLARE_METATYPE(ModbusCfg)
Q_DECLARE_METATYPE(QVector<DialogModbusConnect::PortNames>)

namespace {

// The widgets read the way the settings fields are read from them.
QVariantMap formFields(QWidget &dialog)
{
    // The keys and value types follow those of cfgFields so the two maps can be compared directly.
    // The tab index is turned into uint, which is why tests write 0u for connectType, and the baud
    // text is turned into int.
    return {
        {"connectType", uint(namedChild<QTabWidget>(dialog, "tabWidgetConnectionType")->currentIndex())},
        {"serialPort", namedChild<QComboBox>(dialog, "comboBoxComPort")->currentText()},
        {"modbusAddress", namedChild<QSpinBox>(dialog, "spinBoxModbusAddress")->value()},
        {"bitRate", namedChild<QComboBox>(dialog, "comboBoxBaudRate")->currentText().toInt()},
        {"useModem", namedChild<QGroupBox>(dialog, "groupBoxUseModem")->isChecked()},
        {"telephoneNum", namedChild<QLineEdit>(dialog, "lineEditTelephoneNum")->text()},
        {"ipAddress1", namedChild<QSpinBox>(dialog, "spinBoxIpAddress1")->value()},
        {"ipAddress2", namedChild<QSpinBox>(dialog, "spinBoxIpAddress2")->value()},
        {"ipAddress3", namedChild<QSpinBox>(dialog, "spinBoxIpAddress3")->value()},
        {"ipAddress4", namedChild<QSpinBox>(dialog, "spinBoxIpAddress4")->value()},
        {"ipPort", namedChild<QSpinBox>(dialog, "spinBoxIpPort")->value()},
        {"pollInterval", namedChild<QSpinBox>(dialog, "spinBoxPollInterval")->value()},
        {"autoConnect", namedChild<QCheckBox>(dialog, "checkBoxAutoConnect")->isChecked()},
        {"language", namedChild<QComboBox>(dialog, "comboBoxLanguage")->currentIndex()},
    };
}

// What the port box shows for a stored port text.
QString expectedPort(QWidget &dialog, const QString &stored)
{
    // This mirrors what the dialog does with a stored port text. A text that is one of the items
    // stays selected; otherwise the first item is selected, or an empty string results when the
    // list is empty. For example, "ttyNONE - nobody" with threePorts gives "ttyACM0".
    auto *combo = namedChild<QComboBox>(dialog, "comboBoxComPort");
    if (combo->findText(stored) >= 0)
        return stored;
    return combo->count() > 0 ? combo->itemText(0) : QString();
}

QString language()
{
    // The dialog writes the chosen language name into this application property. init clears it,
    // so only a value set by the dialog can show here.
    return qApp->property("Language").toString();
}

QString loadedFile()
{
    // Only the file name is kept, so comparisons do not depend on the temporary directory path. An
    // empty translator gives an empty string.
    return QFileInfo(DialogModbusConnect::qtLanguageTranslator.filePath()).fileName();
}

using Ports = QVector<DialogModbusConnect::FoundPort>;

// Ports as the machine would report them, by name and manufacturer.
Ports ports(const QVector<DialogModbusConnect::PortNames> &names)
{
    // Each QSerialPortInfo is built from the bare port name, while the pair keeps the
    // manufacturer. This lets the test, not the machine, decide which ports the dialog lists.
    Ports found;
    for (const DialogModbusConnect::PortNames &port : names)
        found.append({QSerialPortInfo(port.first), port});
    return found;
}

// Three ports, listed as "ttyACM0", "ttyS0", "ttyUSB0 - FTDI".
const QVector<DialogModbusConnect::PortNames> threePorts{{"ttyUSB0", "FTDI"}, {"ttyS0", ""}, {"ttyACM0", ""}};

// Every field is moved off its default, and serialPort matches no listed port, so a round trip
// shows which fields the form keeps and which it replaces.
ModbusCfg sample()
{
    ModbusCfg cfg;
    cfg.connectType = 0;
    cfg.serialPort = QStringLiteral("ttyNONE - nobody");
    cfg.modbusAddress = 17;
    cfg.bitRate = 19200;
    cfg.useModem = true;
    cfg.telephoneNum = QStringLiteral("+71234567890");
    cfg.ipAddress1 = 10;
    cfg.ipAddress2 = 1;
    cfg.ipAddress3 = 2;
    cfg.ipAddress4 = 3;
    cfg.ipPort = 1502;
    cfg.pollInterval = 15;
    cfg.autoConnect = true;
    cfg.language = 0;
    return cfg;
}

} // namespace

class TestDialogModbusConnect : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void portList_data();
    void portList();
    void formDefaultsAreRecordDefaults();
    void settingsRoundTrip_data();
    void settingsRoundTrip();
    void cancelKeepsRecord();
    void languageFromSettings_data();
    void languageFromSettings();
    void languageSwitchAndBack();
    void missingTranslationShowsSourceTexts();

private:
    void copyTranslations();

    // A fresh temporary directory is used per test; previousDir is the working directory to go
    // back to in cleanup.
    std::unique_ptr<QTemporaryDir> dir;
    QString previousDir;
};

void TestDialogModbusConnect::init()
{
    // Translations are looked up relative to the working directory.
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    // The old path is saved before switching, so cleanup can restore it before the temporary
    // directory is deleted.
    previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir->path()));
    copyTranslations();
    qApp->setProperty("Language", QVariant());
}

void TestDialogModbusConnect::copyTranslations()
{
    // KSILON_QM_RU and KSILON_QM_EN name the built translation files. They are copied under the
    // file names the tests expect the dialog to load.
    QVERIFY(QFile::copy(QStringLiteral(KSILON_QM_RU), dir->filePath("Ksilon_ru_RU.qm")));
    QVERIFY(QFile::copy(QStringLiteral(KSILON_QM_EN), dir->filePath("Ksilon_en_EN.qm")));
}

void TestDialogModbusConnect::cleanup()
{
    // Back to no translation for the next test.
    QCoreApplication::removeTranslator(&DialogModbusConnect::qtLanguageTranslator);
    // A load that fails discards the translator's previous contents, leaving it empty. The QVERIFY
    // confirms the load really failed, so the next test sees no translation.
    QVERIFY(!DialogModbusConnect::qtLanguageTranslator.load(QStringLiteral("no-such-translation")));
    // This delivers the LanguageChange events queued by removeTranslator before the next test
    // starts.
    QCoreApplication::processEvents();
    // The working directory is moved back before dir.reset deletes the temporary directory, so
    // that directory is not current while it is removed.
    QDir::setCurrent(previousDir);
    dir.reset();
}

void TestDialogModbusConnect::portList_data()
{
    using Names = QVector<DialogModbusConnect::PortNames>;
    QTest::addColumn<Names>("found");
    QTest::addColumn<QStringList>("items");

    // The expected lists show plain code-unit order: upper case sorts before lower case ("COM2"
    // before "com1"). A known manufacturer is appended after " - ", and equal port names keep
    // their input order.
    QTest::newRow("code-unit order")
        << Names{{"ttyUSB1", ""}, {"ttyS0", ""}, {"ttyACM0", ""}} << QStringList{"ttyACM0", "ttyS0", "ttyUSB1"};
    QTest::newRow("upper case first") << Names{{"com1", ""}, {"COM2", ""}} << QStringList{"COM2", "com1"};
    QTest::newRow("manufacturer when known")
        << Names{{"ttyUSB0", "FTDI"}, {"ttyS0", ""}} << QStringList{"ttyS0", "ttyUSB0 - FTDI"};
    QTest::newRow("equal names keep their order")
        << Names{{"ttyUSB0", "B"}, {"ttyS0", ""}, {"ttyUSB0", "A"}, {"ttyUSB0", ""}}
        << QStringList{"ttyS0", "ttyUSB0 - B", "ttyUSB0 - A", "ttyUSB0"};
    QTest::newRow("in order already") << Names{{"a", ""}, {"b", ""}} << QStringList{"a", "b"};
    QTest::newRow("one port") << Names{{"ttyS3", "Acme"}} << QStringList{"ttyS3 - Acme"};
    QTest::newRow("none") << Names{} << QStringList{};
}

void TestDialogModbusConnect::portList()
{
    QFETCH(QVector<DialogModbusConnect::PortNames>, found);
    QFETCH(QStringList, items);

    // With no record, only the list building is exercised.
    DialogModbusConnect dialog(nullptr, nullptr, ports(found));
    auto *combo = namedChild<QComboBox>(dialog, "comboBoxComPort");
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i)
        shown << combo->itemText(i);
    QCOMPARE(shown, items);
    // serialPortInfos is static and must have one entry per listed item after each construction.
    QCOMPARE(DialogModbusConnect::serialPortInfos.size(), items.size());
    // The first item is the current one; Connect writes its text.
    QCOMPARE(combo->currentIndex(), items.isEmpty() ? -1 : 0);
    // The "<unset>" text matches no item, so equality proves Connect wrote the current item's
    // text. With no ports, items.value(0) is an empty QString, and Connect must write that.
    ModbusCfg cfg;
    cfg.serialPort = QStringLiteral("<unset>");
    DialogModbusConnect withRecord(nullptr, &cfg, ports(found));
    namedChild<QPushButton>(withRecord, "pushButtonConnect")->click();
    QCOMPARE(cfg.serialPort, items.value(0));
}

void TestDialogModbusConnect::formDefaultsAreRecordDefaults()
{
    DialogModbusConnect dialog(nullptr, nullptr);
    // Even without a record, building the dialog sets "Language" to the Russian entry.
    QCOMPARE(language(), QStringLiteral("Русский"));

    // The form must show a default record's values, except serialPort. That becomes whatever this
    // constructor lists first, or empty if it lists nothing.
    QVariantMap expected = cfgFields(ModbusCfg());
    expected["serialPort"] = expectedPort(dialog, QString());
    QCOMPARE(formFields(dialog), expected);

    // Connect with no record: nothing to write into, the signal still goes out.
    QList<ModbusCfg *> passed;
    // The signal carries the record pointer; here it must be null, delivered exactly once.
    connect(&dialog, &DialogModbusConnect::startConnect, this, [&](ModbusCfg *cfg) { passed << cfg; });
    namedChild<QPushButton>(dialog, "pushButtonConnect")->click();
    QCOMPARE(passed, QList<ModbusCfg *>{nullptr});
}

void TestDialogModbusConnect::settingsRoundTrip_data()
{
    QTest::addColumn<ModbusCfg>("stored");
    QTest::addColumn<QVariantMap>("changed"); // fields Connect writes differently from the record

    QTest::newRow("serial") << sample() << QVariantMap{};
    ModbusCfg cfg = sample();
    cfg.connectType = 1;
    QTest::newRow("ethernet writes the serial fields too") << cfg << QVariantMap{};
    cfg = sample();
    cfg.bitRate = 12345;
    // 12345 is not an entry of the baud list, so the form falls back to 9600, and Connect writes
    // 9600 back.
    QTest::newRow("bitRate not in the list") << cfg << QVariantMap{{"bitRate", 9600}};
    cfg = sample();
    cfg.connectType = 7;
    // Tab index 7 does not exist, so the first tab is current, and Connect writes 0.
    QTest::newRow("connectType not a tab") << cfg << QVariantMap{{"connectType", 0u}};
    cfg = sample();
    cfg.pollInterval = 3000;
    cfg.useModem = false;
    cfg.autoConnect = false;
    cfg.modbusAddress = 0;
    cfg.ipPort = 65535;
    // 3000 is clamped to the spin box maximum of 2000. The other edge values (address 0, port
    // 65535, both flags false) come back unchanged.
    QTest::newRow("edge values, poll interval above range") << cfg << QVariantMap{{"pollInterval", 2000}};
    cfg = sample();
    cfg.serialPort = QStringLiteral("ttyUSB0 - FTDI");
    // "ttyUSB0 - FTDI" is the third item and stays selected.
    QTest::newRow("stored port present, not the first") << cfg << QVariantMap{};
    cfg.serialPort = QStringLiteral("ttyUSB0");
    // A bare "ttyUSB0" matches no item exactly, so the check below expects the first item instead.
    QTest::newRow("stored port with another manufacturer") << cfg << QVariantMap{};
}

void TestDialogModbusConnect::settingsRoundTrip()
{
    QFETCH(ModbusCfg, stored);
    QFETCH(QVariantMap, changed);

    ModbusCfg cfg = stored;
    DialogModbusConnect dialog(nullptr, &cfg, ports(threePorts));
    // The record is compared right after construction to prove the dialog only reads it.
    QCOMPARE(cfgFields(cfg), cfgFields(stored)); // building the dialog writes nothing

    // A stored port that is not listed leaves the first one selected.
    QVariantMap expected = cfgFields(stored);
    if (!QStringList{"ttyACM0", "ttyS0", "ttyUSB0 - FTDI"}.contains(stored.serialPort))
        expected["serialPort"] = QStringLiteral("ttyACM0");
    // Fields the form writes differently are overlaid after the port substitution.
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        expected[it.key()] = it.value();
    QCOMPARE(formFields(dialog), expected);

    QList<ModbusCfg *> passed;
    connect(&dialog, &DialogModbusConnect::startConnect, this, [&](ModbusCfg *p) {
        passed << p;
        // Checking inside the slot proves the record is already updated when the signal is
        // emitted.
        QCOMPARE(cfgFields(*p), expected); // written before the signal goes out
    });
    namedChild<QPushButton>(dialog, "pushButtonConnect")->click();
    // The signal passes the very record given to the constructor, not a copy.
    QCOMPARE(passed, QList<ModbusCfg *>{&cfg});
    QCOMPARE(cfgFields(cfg), expected);
}

void TestDialogModbusConnect::cancelKeepsRecord()
{
    ModbusCfg cfg = sample();
    DialogModbusConnect dialog(nullptr, &cfg);
    // The dialog is shown first so that isHidden can prove Cancel hid it.
    dialog.show();
    QList<ModbusCfg *> passed;
    connect(&dialog, &DialogModbusConnect::startConnect, this, [&](ModbusCfg *p) { passed << p; });

    // Six fields are edited in the widgets without pressing Connect.
    namedChild<QTabWidget>(dialog, "tabWidgetConnectionType")->setCurrentIndex(1);
    namedChild<QSpinBox>(dialog, "spinBoxModbusAddress")->setValue(99);
    namedChild<QComboBox>(dialog, "comboBoxBaudRate")->setCurrentText(QStringLiteral("57600"));
    namedChild<QLineEdit>(dialog, "lineEditTelephoneNum")->setText(QStringLiteral("+79990000000"));
    namedChild<QSpinBox>(dialog, "spinBoxIpAddress4")->setValue(200);
    namedChild<QCheckBox>(dialog, "checkBoxAutoConnect")->setChecked(false);

    // Cancel must hide the dialog, emit nothing and leave the record as it was.
    namedChild<QPushButton>(dialog, "pushButtonCancel")->click();
    QVERIFY(dialog.isHidden());
    QVERIFY(passed.isEmpty());
    QCOMPARE(cfgFields(cfg), cfgFields(sample()));

    // The edits stayed in the widgets; a later Connect writes them.
    namedChild<QPushButton>(dialog, "pushButtonConnect")->click();
    QCOMPARE(passed, QList<ModbusCfg *>{&cfg});
    QVERIFY(dialog.isHidden()); // Connect does not show or hide the dialog
    QVariantMap expected = cfgFields(sample());
    // No port list was injected, so the expected port depends on what this constructor lists.
    expected["serialPort"] = expectedPort(dialog, sample().serialPort);
    expected["connectType"] = 1u;
    expected["modbusAddress"] = 99;
    expected["bitRate"] = 57600;
    expected["telephoneNum"] = QStringLiteral("+79990000000");
    expected["ipAddress4"] = 200;
    expected["autoConnect"] = false;
    QCOMPARE(cfgFields(cfg), expected);
}

void TestDialogModbusConnect::languageFromSettings_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("file");     // loaded translation, empty: none
    QTest::addColumn<QString>("property"); // "Language"
    QTest::addColumn<QString>("button");   // text of the Connect button once retranslated

    // Index 0 loads no file and keeps the source texts. Indexes 1, 5 and -1 all load the English
    // file, but only index 1 sets "Language"; the others leave it an empty string.
    QTest::newRow("Russian loads nothing") << 0 << QString() << QStringLiteral("Русский") << QStringLiteral("Подключить");
    QTest::newRow("English") << 1 << QStringLiteral("Ksilon_en_EN.qm") << QStringLiteral("English")
                             << QStringLiteral("Connect");
    QTest::newRow("index past the items") << 5 << QStringLiteral("Ksilon_en_EN.qm") << QString()
                                          << QStringLiteral("Connect");
    QTest::newRow("negative index") << -1 << QStringLiteral("Ksilon_en_EN.qm") << QString()
                                    << QStringLiteral("Connect");
}

void TestDialogModbusConnect::languageFromSettings()
{
    QFETCH(int, stored);
    QFETCH(QString, file);
    QFETCH(QString, property);
    QFETCH(QString, button);

    ModbusCfg cfg;
    cfg.language = stored;
    DialogModbusConnect dialog(nullptr, &cfg);
    QCOMPARE(loadedFile(), file);
    // The translator is empty exactly when no file is expected.
    QCOMPARE(DialogModbusConnect::qtLanguageTranslator.isEmpty(), file.isEmpty());
    QCOMPARE(language(), property);
    // QTRY is used because widget texts are retranslated through LanguageChange events delivered
    // later by the event loop.
    QTRY_COMPARE(namedChild<QPushButton>(dialog, "pushButtonConnect")->text(), button);
    // Applying the stored language must not rewrite it in the record.
    QCOMPARE(cfg.language, stored);
}

void TestDialogModbusConnect::languageSwitchAndBack()
{
    DialogModbusConnect dialog(nullptr, nullptr);
    // Every sendToStatusLine emission is recorded, and each one during the switch must carry
    // "LanguageChange".
    QSignalSpy status(&dialog, &DialogModbusConnect::sendToStatusLine);
    auto *combo = namedChild<QComboBox>(dialog, "comboBoxLanguage");
    auto *connectButton = namedChild<QPushButton>(dialog, "pushButtonConnect");
    auto *phone = namedChild<QLineEdit>(dialog, "lineEditTelephoneNum");
    phone->setText(QStringLiteral("+79998887766"));
    QCOMPARE(language(), QStringLiteral("Русский"));
    QCOMPARE(loadedFile(), QString());

    // The translation file is loaded as soon as the index changes, while button and title texts
    // update later.
    combo->setCurrentIndex(1);
    QCOMPARE(loadedFile(), QStringLiteral("Ksilon_en_EN.qm"));
    QCOMPARE(language(), QStringLiteral("English"));
    QTRY_COMPARE(connectButton->text(), QStringLiteral("Connect"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Connect..."));
    QVERIFY(!status.isEmpty());
    for (const QList<QVariant> &args : qAsConst(status))
        QCOMPARE(args.at(0).toString(), QStringLiteral("LanguageChange"));
    // Retranslation must leave field values untouched.
    QCOMPARE(phone->text(), QStringLiteral("+79998887766")); // a value, not a text to translate

    // The Russian item now reads in English; it still leads back to Russian,
    // and "Language" holds the item's untranslated text.
    QCOMPARE(combo->itemText(0), QStringLiteral("Russian"));
    {
        // With no record, the new dialog selects the first entry and sets the property back to
        // Russian, even though the English translator stays loaded. It is destroyed before the
        // switch back.
        DialogModbusConnect second(nullptr, nullptr); // built while English is loaded
        QCOMPARE(namedChild<QComboBox>(second, "comboBoxLanguage")->currentText(), QStringLiteral("Russian"));
        QCOMPARE(language(), QStringLiteral("Русский"));
    }
    status.clear();
    // Switching back to Russian loads the ru file rather than emptying the translator, unlike a
    // fresh start, where Russian loads nothing.
    combo->setCurrentIndex(0);
    QCOMPARE(loadedFile(), QStringLiteral("Ksilon_ru_RU.qm"));
    QCOMPARE(language(), QStringLiteral("Русский"));
    QTRY_COMPARE(connectButton->text(), QStringLiteral("Подключить"));
    QCOMPARE(combo->itemText(0), QStringLiteral("Русский"));
    QVERIFY(!status.isEmpty());
    QCOMPARE(phone->text(), QStringLiteral("+79998887766"));
}

void TestDialogModbusConnect::missingTranslationShowsSourceTexts()
{
    // With the English file gone, the load fails. The property still reads "English", but the
    // translator stays empty, so the Russian source texts remain.
    QVERIFY(QFile::remove(dir->filePath("Ksilon_en_EN.qm")));
    DialogModbusConnect dialog(nullptr, nullptr);
    namedChild<QComboBox>(dialog, "comboBoxLanguage")->setCurrentIndex(1);
    QCOMPARE(language(), QStringLiteral("English"));
    QVERIFY(DialogModbusConnect::qtLanguageTranslator.isEmpty());
    // This flushes any pending LanguageChange events, because the check below is a plain QCOMPARE.
    QCoreApplication::processEvents();
    QCOMPARE(namedChild<QPushButton>(dialog, "pushButtonConnect")->text(), QStringLiteral("Подключить"));
}

// QTEST_MAIN creates the QApplication that widgets and qApp need.
QTEST_MAIN(TestDialogModbusConnect)
#include "tst_dialogmodbusconnect.moc"
