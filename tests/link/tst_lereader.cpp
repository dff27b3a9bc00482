/*
 * Table-driven tests of LeReader, which reads little-endian values from a QByteArray. Each row
 * gives a byte string, a space-separated sequence of reads, the values expected as text, the final
 * position and whether overrun is set. The rows fix the reader's rules. Fixed-width text stops at
 * a NUL byte but consumes its whole width. Prefixed text has a 16-bit length and is followed by
 * one more consumed byte. Once a read does not fit, overrun is set, the position stops there, and
 * that read and every later read give zero or empty, even if they would fit.
 */
#include "link/LeReader.h"

#include <QtTest>

class TestLeReader : public QObject
{
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
    void overrunYieldsEmptyValues();
};

namespace {

// Runs one read named like "u16", "text:4", "ptext", "bytes:2" or "skip:1"
// and gives its value as text.
QString readOne(LeReader &in, const QString &op)
{
    // The count comes after ':' and defaults to 0; a non-number also gives 0 through toInt.
    const QStringList parts = op.split(QLatin1Char(':'));
    const QString kind = parts.at(0);
    const int count = parts.size() > 1 ? parts.at(1).toInt() : 0;
    if (kind == QLatin1String("u8"))
        return QString::number(in.readU8());
    if (kind == QLatin1String("i8"))
        return QString::number(in.readI8());
    if (kind == QLatin1String("u16"))
        return QString::number(in.readU16());
    if (kind == QLatin1String("i16"))
        return QString::number(in.readI16());
    if (kind == QLatin1String("u32"))
        return QString::number(in.readU32());
    if (kind == QLatin1String("i32"))
        return QString::number(in.readI32());
    if (kind == QLatin1String("u64"))
        return QString::number(in.readU64());
    if (kind == QLatin1String("i64"))
        return QString::number(in.readI64());
    if (kind == QLatin1String("f32"))
        return QString::number(double(in.readFloat()));
    if (kind == QLatin1String("f64"))
        return QString::number(in.readDouble());
    if (kind == QLatin1String("text"))
        return in.readText(count);
    if (kind == QLatin1String("ptext"))
        return in.readPrefixedText();
    if (kind == QLatin1String("bytes"))
        return QString::fromLatin1(in.readBytes(count).toHex());
    if (kind == QLatin1String("skip")) {
        in.skip(count);
        return QString();
    }
    // An unknown op gives text no expected value contains, so a misspelt read in a row fails the
    // comparison.
    return QStringLiteral("unknown read ") + op;
}

} // namespace

void TestLeReader::reads_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("reads");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("overrun");

    const auto hex = [](const char *text) { return QByteArray::fromHex(text); };
    // Values are split on '|', so an empty value is an empty field: "|0" means an empty result,
    // then 0.
    const auto list = [](const char *text) { return QString::fromUtf8(text).split(QLatin1Char('|')); };

    // "0201" read as u16 is 0x0102 = 258, and the widths add up to 1 + 2 + 4 + 8 = 15 bytes.
    QTest::newRow("unsigned widths")
        << hex("01" "0201" "04030201" "0807060504030201") << "u8 u16 u32 u64"
        << list("1|258|16909060|72623859790382856") << 15 << false;
    QTest::newRow("signed widths")
        << hex("FF" "FEFF" "FDFFFFFF" "FCFFFFFFFFFFFFFF") << "i8 i16 i32 i64" << list("-1|-2|-3|-4") << 15 << false;
    QTest::newRow("top values unsigned")
        << hex("FF" "FFFF" "FFFFFFFF" "FFFFFFFFFFFFFFFF") << "u8 u16 u32 u64"
        << list("255|65535|4294967295|18446744073709551615") << 15 << false;
    // 0000C03F read little-endian is 0x3FC00000, the float 1.5; 000000000000F83F is the double
    // 1.5. The position ends at 4 + 8 = 12.
    QTest::newRow("float and double")
        << hex("0000C03F" "000000000000F83F") << "f32 f64" << list("1.5|1.5") << 12 << false;
    QTest::newRow("last read ends at the end") << hex("AA0102") << "u8 u16" << list("170|513") << 3 << false;
    QTest::newRow("read past the end") << hex("010203") << "u32" << list("0") << 0 << true;
    // The u16 takes two bytes (513). The u32 needs four but only two are left, so it gives 0, and
    // the u8 gives 0 although one byte would fit. The position stays at 2.
    QTest::newRow("whole fields before the overrun kept")
        << hex("01020304") << "u16 u32 u8" << list("513|0|0") << 2 << true;
    QTest::newRow("nothing after the first overrun, even what would fit")
        << hex("0102") << "u32 u8 u16" << list("0|0|0") << 0 << true;
    QTest::newRow("empty data") << QByteArray() << "u8" << list("0") << 0 << true;
    // The bytes are A, B, NUL, C. The text stops at NUL ("AB") but moves four bytes, so the u8
    // reads 07.
    QTest::newRow("text up to NUL, whole width consumed")
        << hex("41420043" "07") << "text:4 u8" << list("AB|7") << 5 << false;
    QTest::newRow("text without NUL takes the full width, no more")
        << hex("41424344" "45") << "text:4 u8" << list("ABCD|69") << 5 << false;
    // The four bytes before the NUL decode as UTF-8 to the two letters in the expected value.
    QTest::newRow("text as UTF-8") << hex("D09FD180" "00") << "text:5" << list("Пр") << 5 << false;
    QTest::newRow("text wider than the rest") << hex("414243") << "text:4" << list("") << 0 << true;
    // The prefixed text consumes 2 length bytes, 3 text bytes and 1 byte after them, so the u8
    // reads 09 at position 6.
    QTest::newRow("prefixed text and the byte after it")
        << hex("0300" "414243" "00" "09") << "ptext u8" << list("ABC|9") << 7 << false;
    // Length 4 covers A, NUL, B, C; the value ends at NUL. The extra byte FF is also consumed, so
    // the u8 reads 05, and the position ends at 2 + 4 + 1 + 1 = 8.
    QTest::newRow("prefixed text stops at NUL, steps over all of it")
        << hex("0400" "41004243" "FF" "05") << "ptext u8" << list("A|5") << 8 << false;
    QTest::newRow("empty prefixed text") << hex("0000" "00") << "ptext" << list("") << 3 << false;
    // Length 10 exceeds the 4 bytes left. The 2 length bytes stay consumed, and the u8 after it
    // gives 0.
    QTest::newRow("prefixed text longer than the rest")
        << hex("0A00" "414243" "00") << "ptext u8" << list("|0") << 2 << true;
    // Both text bytes are present, but the byte after them is missing, so the read fails at
    // position 2.
    QTest::newRow("prefixed text without its last byte") << hex("0200" "4142") << "ptext" << list("") << 2 << true;
    QTest::newRow("length of a prefixed text cut") << hex("02") << "ptext" << list("") << 0 << true;
    // skip returns an empty string, hence the leading empty value.
    QTest::newRow("bytes and skip") << hex("0102030405") << "skip:1 bytes:3 u8" << list("|020304|5") << 5 << false;
    QTest::newRow("bytes past the end") << hex("0102") << "bytes:3" << list("") << 0 << true;
    QTest::newRow("skip past the end") << hex("0102") << "skip:3 u8" << list("|0") << 0 << true;
    // A negative count counts as an overrun at position 0, and the following u8 gives 0.
    QTest::newRow("negative count") << hex("0102") << "bytes:-1 u8" << list("|0") << 0 << true;
}

void TestLeReader::reads()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, reads);
    QFETCH(QStringList, values);
    QFETCH(int, position);
    QFETCH(bool, overrun);

    // All reads share one reader, so an overrun in one read affects the reads after it.
    LeReader in(data);
    QStringList got;
    for (const QString &op : reads.split(QLatin1Char(' ')))
        got << readOne(in, op);
    QCOMPARE(got, values);
    QCOMPARE(in.position(), position);
    QCOMPARE(in.remaining(), data.size() - position);
    QCOMPARE(in.overrun(), overrun);
}

void TestLeReader::overrunYieldsEmptyValues()
{
    // Two bytes cannot hold an i64. That read and every later one give zero or empty, and the
    // position stays 0.
    LeReader in(QByteArray::fromHex("0100"));
    QCOMPARE(in.readI64(), qint64(0));
    QVERIFY(in.overrun());
    QCOMPARE(in.readFloat(), 0.0f);
    QCOMPARE(in.readDouble(), 0.0);
    QVERIFY(in.readText(1).isEmpty());
    QVERIFY(in.readBytes(1).isEmpty());
    QCOMPARE(in.position(), 0);
}

// No QApplication is needed, so the appless main is used.
QTEST_APPLESS_MAIN(TestLeReader)
#include "tst_lereader.moc"
