// The about dialog: its texts before and after an instrument is identified,
// the logo per language, and the metrology library's line, with the library
// given at build time (one whose version text is null, in a second build).
#include "link/MetrologyDriver.h"
#include "modbus/modbuscrc.h"
#include "ui/DialogAbout.h"

#include <QLabel>
#include <QtTest>

// Each test builds its own DialogAbout and calls reInit() to fill the labels from application
// properties; init() clears the instrument properties first, so no row sees values left by
// another.
class TestDialogAbout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void deviceDescription_data();
    void deviceDescription();
    void logoPerLanguage_data();
    void logoPerLanguage();
    void libraryLine_data();
    void libraryLine();
    void productName();
};

namespace {

// The properties that init() clears; TesmarCrc is not among them, so it keeps whatever the last
// libraryLine row set.
const char *const deviceProperties[] = {"DeviceModel", "DeviceSn",   "DeviceVersion", "DeviceSubVersion",
                                        "DeviceDate",  "DeviceCrc", "Language"};

// Text of the named QLabel child; the name must exist in the dialog, as a missing child is
// dereferenced unchecked.
QString text(const DialogAbout &dialog, const char *name)
{
    return dialog.findChild<QLabel *>(QLatin1String(name))->text();
}

} // namespace

void TestDialogAbout::initTestCase()
{
    // Loads the library at the build-time path, passing the Modbus CRC of its file bytes; load
    // must return 0.
    QFile file(QStringLiteral(TESMAR_LIBRARY));
    QVERIFY2(file.open(QIODevice::ReadOnly), TESMAR_LIBRARY);
    QCOMPARE(metrologyDriver.load(QStringLiteral(TESMAR_LIBRARY), ModbusCrc::compute(file.readAll())), 0);
}

void TestDialogAbout::init()
{
    // Setting a null QVariant removes the dynamic property, so each test starts as if no
    // instrument had been identified.
    for (const char *name : deviceProperties)
        qApp->setProperty(name, QVariant());
}

void TestDialogAbout::deviceDescription_data()
{
    QTest::addColumn<bool>("identified");
    QTest::addColumn<QString>("description");

    // With no properties, every field is empty but the captions and separators stay, e.g. the
    // version line keeps its dot and "от" with nothing around them.
    QTest::newRow("no instrument yet") << false
                                       << "Наименование : \nСерийный номер : \nВерсия микропрограммы: . от \n\n"
                                          "Контрольная сумма прибора: ";
    // Version 3 and subversion 7 appear as 3.7; serial, date and CRC appear exactly as set.
    QTest::newRow("identified") << true
                                << "Наименование : Люмо\nСерийный номер : 01234567\nВерсия микропрограммы: 3.7 "
                                   "от 14.12.2026\n\nКонтрольная сумма прибора: 01A2BH";
}

void TestDialogAbout::deviceDescription()
{
    QFETCH(bool, identified);
    QFETCH(QString, description);

    DialogAbout dialog;
    dialog.reInit();
    if (identified) {
        // Set after the first showing: the next reInit picks them up.
        qApp->setProperty("DeviceModel", QStringLiteral("Люмо"));
        qApp->setProperty("DeviceSn", QStringLiteral("01234567"));
        qApp->setProperty("DeviceVersion", 3);
        qApp->setProperty("DeviceSubVersion", 7);
        qApp->setProperty("DeviceDate", QStringLiteral("14.12.2026"));
        qApp->setProperty("DeviceCrc", QStringLiteral("01A2BH"));
        dialog.reInit();
    }
    QCOMPARE(text(dialog, "labelDeviceDescription"), description);
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("labelDeviceDescription"))->frameShape(), QFrame::Box);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("О программе"));
}

void TestDialogAbout::logoPerLanguage_data()
{
    QTest::addColumn<QVariant>("language");
    QTest::addColumn<QString>("logo");

    QTest::newRow("Russian") << QVariant(QStringLiteral("Русский")) << ":/rec/ico/PELK_ru.bmp";
    QTest::newRow("English") << QVariant(QStringLiteral("English")) << ":/rec/ico/PELK_en.bmp";
    // Only the exact capitalised Russian text selects the Russian logo; lower case, English and an
    // unset property all show the English one.
    QTest::newRow("other text") << QVariant(QStringLiteral("русский")) << ":/rec/ico/PELK_en.bmp";
    QTest::newRow("not set") << QVariant() << ":/rec/ico/PELK_en.bmp";
}

void TestDialogAbout::logoPerLanguage()
{
    QFETCH(QVariant, language);
    QFETCH(QString, logo);

    DialogAbout dialog;
    qApp->setProperty("Language", language);
    dialog.reInit();
    const QPixmap shown = dialog.findChild<QLabel *>(QStringLiteral("labelPelk"))->pixmap(Qt::ReturnByValue);
    QVERIFY(!shown.isNull());
    const QImage expected(logo);
    QVERIFY(!expected.isNull());
    // Both images are converted to RGB32 before comparing, so the on-screen pixmap and the
    // resource loaded as a QImage compare by pixels, not by storage format.
    QCOMPARE(shown.toImage().convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
}

void TestDialogAbout::libraryLine_data()
{
    QTest::addColumn<QVariant>("crc");
    QTest::addColumn<QString>("shown");

    // The CRC appears as five upper-case hex digits, zero-padded, followed by H: 0xAB gives
    // 000ABH, and an unset property gives the same text as zero.
    QTest::newRow("four digits") << QVariant(0x1A2B) << "01A2BH";
    QTest::newRow("padded to four") << QVariant(0xAB) << "000ABH";
    QTest::newRow("zero") << QVariant(0) << "00000H";
    QTest::newRow("not set") << QVariant() << "00000H";
    QTest::newRow("upper case") << QVariant(0xBEEF) << "0BEEFH";
}

void TestDialogAbout::libraryLine()
{
    QFETCH(QVariant, crc);
    QFETCH(QString, shown);

    DialogAbout dialog;
    qApp->setProperty("TesmarCrc", crc);
    dialog.reInit();
    // The version part must equal EXPECTED_VERSION, which the build defines together with
    // TESMAR_LIBRARY.
    QCOMPARE(text(dialog, "labelMetrologyPart"),
             QStringLiteral("\"Tesmar.dll\": версия %1, контрольная сумма %2").arg(QStringLiteral(EXPECTED_VERSION), shown));
}

void TestDialogAbout::productName()
{
    DialogAbout dialog;
    dialog.reInit();
    QCOMPARE(text(dialog, "labelProductName"), QStringLiteral("ПО \"Ксилон\": версия 2.0.7.170"));
    QVERIFY(!text(dialog, "labelRights").isEmpty());
    QVERIFY(!text(dialog, "labelCompanyName").isEmpty());
    // label_4 is the caption above the instrument description checked in deviceDescription.
    QCOMPARE(text(dialog, "label_4"), QStringLiteral("Описание прибора:"));
}

// QTEST_MAIN creates the application object whose properties every test reads and sets through
// qApp.
QTEST_MAIN(TestDialogAbout)
#include "tst_dialogabout.moc"
