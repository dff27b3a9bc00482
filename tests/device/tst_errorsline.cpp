/*
 * Drives ErrorsLine, a combo box, through setErrCode with 64-bit error words and checks the texts
 * it lists for each device kind and firmware. Each case first stores the kind and firmware as qApp
 * properties, then passes a word and reads the entries back; decode() is the shared body of the
 * table-driven cases. init gives every test a fresh hidden line under one window and an
 * InstantList with limited instants, because the limit-pair bits are found through that list. The
 * cases cover the old Lumo table, the Kestrin table, the module codes and fixed bits of the other
 * kinds, the limit pairs, hiding on zero, rebuilding only on a new word and translation.
 */
#include "device/ErrorsLine.h"
#include "device/InstantList.h"
#include "link/DeviceType.h"

#include <QApplication>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

// Single-bit mask for bit n of the 64-bit error word; n must lie in 0..63, since shifting 1ULL by
// 64 or more is undefined in C++.
constexpr unsigned long long bit(int n)
{
    return 1ULL << n;
}

// Old Lumo firmware.
const QString belowNorm = QStringLiteral("Один из параметров ниже критерия нормы!");
const QString aboveNorm = QStringLiteral("Один из параметров выше критерия нормы!");
const QString channelSetting = QStringLiteral("Ошибка выставки канала!");
const QString adcI2c = QStringLiteral("ADC: Ошибка обмена по шине i2c.");
const QString termoI2c = QStringLiteral("TERMO: Ошибка обмена по шине i2c.");
// Portable oxygen analyser.
const QString battery = QStringLiteral("Разряжена батарея!");
// Kestrin texts: TSP at bit 0, detector at bit 1 and battery at bit 8, yet the line lists battery
// first.
const QString tsp = QStringLiteral("Авария ТСП!");
const QString detector = QStringLiteral("Температура детектора ниже уставки!");
// Fixed bits of the other kinds.
const QString canals = QStringLiteral("CANALS: Ошибка связи с модулем");
// Fixed bits on the kinds that are not old Lumo or Kestrin: canals at bit 4, LUA at bit 5 and the
// clock at bit 63, listed in that order after the module text.
const QString lua = QStringLiteral("LUA: Зависание скрипта");
const QString rtc = QStringLiteral("RTC: Ошибка установки времени устройства.");

// Text builders that end in a code taken from the low bits of the word; below and above take an
// instant name instead.
QString ortiks(int n) { return QStringLiteral("Ортикс: Связь по шине RS232 - ошибка %1").arg(n); }
QString kv207(int n) { return QStringLiteral("KV-207: Связь по шине RS232 - ошибка %1").arg(n); }
QString quarn(int n) { return QStringLiteral("Quarn: Связь с анализатором - ошибка %1").arg(n); }
QString sensors(int n) { return QStringLiteral("Связь с датчиками - ошибка %1").arg(n); }
QString adc(int n) { return QStringLiteral("ADC: Связь с модулем - ошибка %1").arg(n); }
QString termo(int n) { return QStringLiteral("TERMO: Связь с модулем - ошибка %1").arg(n); }
// Limit-pair texts: the lower bit of a pair gives below and the upper bit gives above, as the
// limitPairs rows show.
QString below(const QString &name) { return QStringLiteral("Параметр %1 ниже мин. уставки").arg(name); }
QString above(const QString &name) { return QStringLiteral("Параметр %1 выше макс. уставки").arg(name); }

// setErrCode reads these properties when it builds new entries, so a case must set them before it
// passes a new word (see rebuiltOnlyOnNewWord).
void setDevice(int type, int version, int subVersion)
{
    qApp->setProperty("DeviceType", type);
    qApp->setProperty("DeviceVersion", version);
    qApp->setProperty("DeviceSubVersion", subVersion);
}

// Instants with ids 10, 11, ...: '+' has limit control, '-' has none; each
// is named T<id>.
void fillInstants(InstantList *list, const QString &pattern)
{
    // Clears first, so a pattern replaces init's default +-+ instead of adding to it.
    list->clear();
    // Inserted from the highest id down: the pairs follow the ids, not the
    // order the items came in.
    for (int i = pattern.size() - 1; i >= 0; --i) {
        InstantItem item;
        item.id = 10 + i;
        item.name = QStringLiteral("T%1").arg(item.id);
        // 0x81 marks an instant as limited; an instant with 0 takes no bits of the word.
        item.limitFlags = pattern.at(i) == QLatin1Char('+') ? 0x81 : 0;
        list->insert(item.id, item);
    }
}

} // namespace

class TestErrorsLine : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void oldLumo_data();
    void oldLumo();
    void kestrin_data();
    void kestrin();
    void otherKinds_data();
    void otherKinds();
    void limitPairs_data();
    void limitPairs();
    void limitPairsNeedInstantList();
    void zeroWordHides();
    void zeroOnZeroChangesNothing();
    void rebuiltOnlyOnNewWord();
    void vantorShowsEmptyLine();
    void translated();

private:
    // Shared body of the data-driven cases: sets the device, passes the word, checks that the line
    // is shown and lists exactly the expected texts in order, none with an icon or item data.
    void decode();

    // Parent of every line; it lives as long as the test object, so cleanup deletes each line
    // itself.
    QWidget window;
    // Owned here; the line holds only a raw pointer to it.
    std::unique_ptr<InstantList> instants;
    ErrorsLine *line = nullptr;
};

void TestErrorsLine::init()
{
    instants = std::make_unique<InstantList>();
    // Parented to window but deleted in cleanup, so lines from earlier tests do not pile up under
    // the window.
    line = new ErrorsLine(&window);
    // Without this pointer the line decodes no limit pairs (see limitPairsNeedInstantList).
    line->instants = instants.get();
    // Starts hidden, so each !isHidden check shows that setErrCode itself shows the line.
    line->hide();
    // Two limited instants hold bits 6 to 9 on the kinds that have limits.
    fillInstants(instants.get(), QStringLiteral("+-+"));
}

void TestErrorsLine::cleanup()
{
    // The line goes before the list because it still points into it.
    delete line;
    line = nullptr;
    instants.reset();
}

// All entry texts in order, so a case compares the whole line in one step.
static QStringList entries(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// Columns shared by the three decode tables: device kind, firmware version and sub-version, the
// word, and the texts in order.
static void addColumns()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("subVersion");
    QTest::addColumn<qulonglong>("word");
    QTest::addColumn<QStringList>("expected");
}

void TestErrorsLine::decode()
{
    QFETCH(int, type);
    QFETCH(int, version);
    QFETCH(int, subVersion);
    QFETCH(qulonglong, word);
    QFETCH(QStringList, expected);

    setDevice(type, version, subVersion);
    line->setErrCode(word);
    QVERIFY(!line->isHidden());
    QCOMPARE(entries(line), expected);
    // Entries carry plain text only: no icon and no user data.
    for (int i = 0; i < line->count(); ++i) {
        QVERIFY(line->itemIcon(i).isNull());
        QVERIFY(!line->itemData(i).isValid());
    }
}

void TestErrorsLine::oldLumo_data()
{
    addColumns();
    const int lumo = DeviceType::Lumo;
    // Bits 0 to 4 give the five table texts in bit order; bit 63 adds the TERMO i2c text a second
    // time, after bit 4's.
    QTest::newRow("every bit of the table") << lumo << 1 << 0 << qulonglong(0x1F | bit(63))
                                            << QStringList{belowNorm, aboveNorm, channelSetting, adcI2c, termoI2c, termoI2c};
    QTest::newRow("below norm") << lumo << 1 << 0 << qulonglong(0x01) << QStringList{belowNorm};
    QTest::newRow("above norm, channel") << lumo << 1 << 0 << qulonglong(0x06) << QStringList{aboveNorm, channelSetting};
    QTest::newRow("ADC i2c") << lumo << 1 << 0 << qulonglong(0x08) << QStringList{adcI2c};
    QTest::newRow("bit 63 alone") << lumo << 1 << 0 << qulonglong(bit(63)) << QStringList{termoI2c};
    QTest::newRow("bits 4 and 63") << lumo << 1 << 0 << qulonglong(bit(4) | bit(63)) << QStringList{termoI2c, termoI2c};
    // No fixed bits and no limit pairs on this firmware.
    QTest::newRow("other bits") << lumo << 1 << 0 << qulonglong(0x3C0 | bit(5) | bit(31) | bit(32) | bit(62))
                                << QStringList{};
    // Version 0 with any sub-version, even 0xFFFF, still takes the old table; version 1 takes it
    // only with sub-version 0, since 1.1 decodes as the other kinds.
    QTest::newRow("firmware 0.5") << lumo << 0 << 5 << qulonglong(0x05) << QStringList{belowNorm, channelSetting};
    QTest::newRow("firmware 0.65535") << lumo << 0 << 0xFFFF << qulonglong(0x10) << QStringList{termoI2c};
}

void TestErrorsLine::oldLumo()
{
    decode();
}

void TestErrorsLine::kestrin_data()
{
    addColumns();
    const int kestrin = DeviceType::Kestrin;
    // 0x103 sets bits 0, 1 and 8 and gives battery, TSP, detector: battery comes first though its
    // bit is the highest.
    QTest::newRow("all three, battery first") << kestrin << 1 << 0 << qulonglong(0x103)
                                              << QStringList{battery, tsp, detector};
    // The rows use firmware 1.0, 2.3 and 0.0 with the same table.
    QTest::newRow("battery") << kestrin << 2 << 3 << qulonglong(0x100) << QStringList{battery};
    QTest::newRow("detector") << kestrin << 0 << 0 << qulonglong(0x02) << QStringList{detector};
    // Only bits 0, 1 and 8 count on this kind: bits 2 to 7, 9, 62 and 63 give nothing, not even
    // the clock text.
    QTest::newRow("other bits") << kestrin << 1 << 1 << qulonglong(0xFC | bit(9) | bit(62) | bit(63))
                                << QStringList{};
}

void TestErrorsLine::kestrin()
{
    decode();
}

void TestErrorsLine::otherKinds_data()
{
    addColumns();
    // The low four bits are a module error code: 0x23 gives code 3 from bits 0-3 and LUA from bit
    // 5.
    QTest::newRow("Brisa") << int(DeviceType::Brisa) << 1 << 0 << qulonglong(0x23) << QStringList{ortiks(3), lua};
    // 0x0F is the largest code the four low bits hold.
    QTest::newRow("Zorvex") << int(DeviceType::Zorvex) << 1 << 0 << qulonglong(0x0F) << QStringList{kv207(15)};
    QTest::newRow("Quarn") << int(DeviceType::Quarn) << 1 << 0 << qulonglong(0x01) << QStringList{quarn(1)};
    // Harlen, Pleko, Quendra and Sendra share the sensors text.
    QTest::newRow("Harlen") << int(DeviceType::Harlen) << 1 << 0 << qulonglong(0x05) << QStringList{sensors(5)};
    QTest::newRow("Pleko") << int(DeviceType::Pleko) << 1 << 0 << qulonglong(0x02) << QStringList{sensors(2)};
    QTest::newRow("Quendra") << int(DeviceType::Quendra) << 1 << 0 << qulonglong(0x08) << QStringList{sensors(8)};
    QTest::newRow("Sendra") << int(DeviceType::Sendra) << 1 << 0 << qulonglong(0x0C) << QStringList{sensors(12)};
    // The module pair: ADC in the low two bits, TERMO in the next two.
    QTest::newRow("Kestra ADC and TERMO") << int(DeviceType::Kestra) << 1 << 0 << qulonglong(0x0E)
                                          << QStringList{adc(2), termo(3)};
    // With the ADC half zero only the TERMO text appears, and the reverse in the next row: a zero
    // half adds nothing.
    QTest::newRow("Kestra TERMO only") << int(DeviceType::Kestra) << 1 << 0 << qulonglong(0x0C)
                                       << QStringList{termo(3)};
    QTest::newRow("Kestra ADC only") << int(DeviceType::Kestra) << 1 << 0 << qulonglong(0x03) << QStringList{adc(3)};
    // Oberan, Unknown and a kind number outside the enum also decode as the ADC/TERMO pair: 0x06
    // gives ADC 2 and TERMO 1.
    QTest::newRow("Oberan") << int(DeviceType::Oberan) << 1 << 0 << qulonglong(0x05) << QStringList{adc(1), termo(1)};
    QTest::newRow("Unknown") << int(DeviceType::Unknown) << 1 << 0 << qulonglong(0x06) << QStringList{adc(2), termo(1)};
    QTest::newRow("unlisted kind") << 42 << 1 << 0 << qulonglong(0x04) << QStringList{termo(1)};
    // 0x09 = 1001b: ADC 1 from bits 0-1 and TERMO 2 from bits 2-3.
    QTest::newRow("Lumo firmware 1.1") << int(DeviceType::Lumo) << 1 << 1 << qulonglong(0x09)
                                       << QStringList{adc(1), termo(2)};
    // From Lumo 1.1 on, bits 4 and 63 read as the fixed canals and clock bits, not as TERMO i2c.
    QTest::newRow("Lumo firmware 1.1, bits 4 and 63") << int(DeviceType::Lumo) << 1 << 1
                                                      << qulonglong(bit(4) | bit(63)) << QStringList{canals, rtc};
    QTest::newRow("Lumo firmware 2.0") << int(DeviceType::Lumo) << 2 << 0 << qulonglong(0x20) << QStringList{lua};
    // 0x30 is bits 4 and 5; with a zero module code the line lists only the fixed texts.
    QTest::newRow("fixed bits only") << int(DeviceType::Brisa) << 1 << 0 << qulonglong(0x30 | bit(63))
                                     << QStringList{canals, lua, rtc};
    // 0x3F gives code 15 from the low bits plus canals and LUA, with the clock from bit 63: module
    // text first, then the fixed texts in bit order.
    QTest::newRow("everything at once") << int(DeviceType::Quarn) << 1 << 0 << qulonglong(0x3F | bit(63))
                                        << QStringList{quarn(15), canals, lua, rtc};
    QTest::newRow("bit 63 alone") << int(DeviceType::Harlen) << 1 << 0 << qulonglong(bit(63)) << QStringList{rtc};
    // Bits that no limited instant holds say nothing.
    QTest::newRow("unheld high bits") << int(DeviceType::Sendra) << 1 << 0
                                      << qulonglong(bit(10) | bit(31) | bit(32) | bit(62)) << QStringList{};
}

void TestErrorsLine::otherKinds()
{
    decode();
}

void TestErrorsLine::limitPairs_data()
{
    // limited is a fillInstants pattern; the firmware is fixed at 1.1, so the Lumo row uses pair
    // decoding.
    QTest::addColumn<QString>("limited");
    QTest::addColumn<int>("type");
    QTest::addColumn<qulonglong>("word");
    QTest::addColumn<QStringList>("expected");

    const int harlen = DeviceType::Harlen;
    // T11 is unlimited, so T10 owns bits 6-7 and T12 bits 8-9; 0x180 sets bit 7, T10's upper bit
    // (above), and bit 8, T12's lower bit (below).
    QTest::newRow("pairs skip unlimited instants") << "+-+" << harlen << qulonglong(0x180)
                                                   << QStringList{above("T10"), below("T12")};
    // 0xC0 sets both bits of T10's pair: below, then above.
    QTest::newRow("both bits of one pair") << "+" << harlen << qulonglong(0xC0)
                                           << QStringList{below("T10"), above("T10")};
    QTest::newRow("first limited instant takes bit 6") << "--+" << harlen << qulonglong(0x40)
                                                       << QStringList{below("T12")};
    // 0x61: code 1 from the low bits, LUA from bit 5, and bit 6 as T10's lower bit; module text,
    // then fixed, then limit texts.
    QTest::newRow("after the module and fixed bits") << "+" << int(DeviceType::Quarn) << qulonglong(0x61)
                                                     << QStringList{quarn(1), lua, below("T10")};
    QTest::newRow("Lumo 1.1 has limits") << "++" << int(DeviceType::Lumo) << qulonglong(0x200)
                                         << QStringList{above("T11")};
    // Pair k takes bits 6+2k and 7+2k: bit 32 is the lower bit of pair 13 (T23), bit 37 the upper
    // bit of pair 15 (T25).
    QTest::newRow("pairs past bit 31") << QString(16, QLatin1Char('+')) << harlen << qulonglong(bit(32) | bit(37))
                                       << QStringList{below("T23"), above("T25")};
    // Pair 28, the 29th (T38), takes bits 62 and 63, the last in the word; the clock text from bit
    // 63 comes before the limit texts.
    QTest::newRow("29th pair is bits 62 and 63") << QString(29, QLatin1Char('+')) << harlen
                                                 << qulonglong(bit(62) | bit(63))
                                                 << QStringList{rtc, below("T38"), above("T38")};
    // Bit 63 is both the clock bit and the upper bit of the 29th pair.
    QTest::newRow("limited beyond the 29th take no bits") << QString(31, QLatin1Char('+')) << harlen
                                                          << qulonglong(bit(63)) << QStringList{rtc, above("T38")};
    // 0x3C0 covers bits 6 to 9, yet with no limited instant there is no pair, so nothing is
    // listed.
    QTest::newRow("no limited instants") << "---" << harlen << qulonglong(0x3C0) << QStringList{};
}

void TestErrorsLine::limitPairs()
{
    QFETCH(QString, limited);
    QFETCH(int, type);
    QFETCH(qulonglong, word);
    QFETCH(QStringList, expected);

    // Replaces init's pattern before the word is passed.
    fillInstants(instants.get(), limited);
    setDevice(type, 1, 1);
    line->setErrCode(word);
    QCOMPARE(entries(line), expected);
}

void TestErrorsLine::limitPairsNeedInstantList()
{
    // With no list, pair bits 6 and 7 of 0xC1 say nothing; only the sensors code 1 from the low
    // bits is listed.
    line->instants = nullptr;
    setDevice(DeviceType::Harlen, 1, 0);
    line->setErrCode(0xC1);
    QVERIFY(!line->isHidden());
    QCOMPARE(entries(line), QStringList{sensors(1)});
}

void TestErrorsLine::zeroWordHides()
{
    setDevice(DeviceType::Brisa, 1, 0);
    line->setErrCode(0x23);
    QVERIFY(!line->isHidden());
    QCOMPARE(line->count(), 2);

    // A zero word after a nonzero one empties and hides the line.
    line->setErrCode(0);
    QVERIFY(line->isHidden());
    QCOMPARE(line->count(), 0);
}

void TestErrorsLine::zeroOnZeroChangesNothing()
{
    // As the form builds it: placeholder entries, shown.
    line->addItems({QStringLiteral("Текст ошибки 1"), QStringLiteral("Текст ошибки 2")});
    line->show();
    // The line starts from a zero word, so zero again is no new word: the placeholders and the
    // shown state stay.
    line->setErrCode(0);
    QVERIFY(!line->isHidden());
    QCOMPARE(line->count(), 2);
}

void TestErrorsLine::rebuiltOnlyOnNewWord()
{
    setDevice(DeviceType::Brisa, 1, 0);
    line->setErrCode(0x23);
    const QStringList first = entries(line);

    // Another kind shows only with the next different word.
    setDevice(DeviceType::Quarn, 1, 0);
    // Same word after the kind changed: the entries stay the Brisa ones, because the line rebuilds
    // only when the word differs.
    line->setErrCode(0x23);
    QCOMPARE(entries(line), first);
    // 0x22 gives Quarn code 2 and LUA under the new kind.
    line->setErrCode(0x22);
    QCOMPARE(entries(line), (QStringList{quarn(2), lua}));
}

void TestErrorsLine::vantorShowsEmptyLine()
{
    setDevice(DeviceType::Vantor, 1, 0);
    // Vantor lists no text for any bit, yet a nonzero word still shows the line.
    line->setErrCode(0x3F | bit(63));
    QVERIFY(!line->isHidden());
    QCOMPARE(line->count(), 0);
}

void TestErrorsLine::translated()
{
    QTranslator english;
    // KSILON_QM_EN is a build-time macro naming the English translation file; the load must
    // succeed for the checks below to mean anything.
    QVERIFY(english.load(QStringLiteral(KSILON_QM_EN)));
    QCoreApplication::installTranslator(&english);
    setDevice(DeviceType::Brisa, 1, 0);
    line->setErrCode(0x21);
    // Removed before the checks: the texts were translated when setErrCode built them, so they
    // stay English.
    QCoreApplication::removeTranslator(&english);
    QCOMPARE(line->count(), 2);
    QVERIFY(!line->itemText(0).isEmpty());
    // The translated texts differ from the Russian ones, while the code from the word still ends
    // the first text.
    QVERIFY(line->itemText(0) != ortiks(1));
    QVERIFY(line->itemText(0).endsWith(QLatin1String(" 1")));
    QVERIFY(line->itemText(1) != lua);
}

// QTEST_MAIN creates a QApplication, which the widget under test and the qApp properties need.
QTEST_MAIN(TestErrorsLine)
#include "tst_errorsline.moc"
