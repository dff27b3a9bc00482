/*
 * Checks how ModbusCfg reads and writes the Ksilon.cfg settings file. Each test runs in a fresh
 * temporary working directory, so the relative file name resolves there. Load cases write raw
 * bytes with writeFile and call loadFromFile while StdoutCapture redirects standard output. They
 * then compare every field reported by cfgFields against a default-built object with only the
 * listed fields changed. Echo cases compare the captured output itself, and save cases read the
 * written bytes back with readFile. A capture must be taken or destroyed before its file is read,
 * because restoring is what flushes the buffered output into it.
 */
#include "tests/link/CfgFields.h"
#include "link/ModbusCfg.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {


// Bytes of a literal that may hold NULs.
template <int N>
QByteArray bytes(const char (&text)[N])
{
    // N counts the literal's terminating NUL, so N - 1 keeps every byte before it, embedded NULs
    // included, where the const char* constructor would stop at the first one.
    return QByteArray(text, N - 1);
}

// QVERIFY and QCOMPARE return only from this helper, so a failed write is recorded but the calling
// test goes on.
void writeFile(const QString &name, const QByteArray &content)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), qint64(content.size()));
}

QByteArray readFile(const QString &name)
{
    QFile file(name);
    // A marker text instead of an empty array, so a comparison against expected content fails
    // visibly when the file cannot be opened.
    if (!file.open(QIODevice::ReadOnly))
        return "<cannot open>";
    return file.readAll();
}

// Sends standard output to a file while it lives.
class StdoutCapture
{
public:
    // Flushes first so text already buffered goes to the old target, keeps a duplicate of the
    // original descriptor, then points descriptor 1 at the truncated file; the temporary fd can be
    // closed because descriptor 1 now refers to the file.
    explicit StdoutCapture(const QString &path) : path(path)
    {
        std::fflush(stdout);
        saved = dup(STDOUT_FILENO);
        const int fd = open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDOUT_FILENO);
        close(fd);
    }
    ~StdoutCapture() { restore(); }

    // Restores before reading, so the flush in restore has put everything printed into the file; a
    // second call just reads the file again.
    QByteArray take()
    {
        restore();
        return readFile(path);
    }

private:
    void restore()
    {
        // saved is -1 once restored, so take followed by the destructor restores only once.
        if (saved < 0)
            return;
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
        saved = -1;
    }

    QString path;
    int saved = -1;
};

// Relative name, resolved against the current directory that init sets for each test.
const char cfgName[] = "Ksilon.cfg";

} // namespace

class TestModbusCfg : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void loadFields_data();
    void loadFields();
    void loadEcho_data();
    void loadEcho();
    void missingFileKeepsDefaultsSilently();
    void unreadableFile();
    void savedText();
    void savedTextIsLatin1();
    void roundTrip();
    void unwritableFileLeftAlone();

private:
    // Recreated in init for every test function and data row, so no file carries over between
    // cases.
    std::unique_ptr<QTemporaryDir> dir;
    QString previousDir;
};

void TestModbusCfg::init()
{
    // Each test in a directory of its own: the file is looked up relative to it.
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir->path()));
}

// Returns to the old directory before the temporary one is removed, so the process does not sit in
// a deleted directory.
void TestModbusCfg::cleanup()
{
    QDir::setCurrent(previousDir);
    dir.reset();
}

void TestModbusCfg::loadFields_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QVariantMap>("changed"); // fields that differ from the defaults

    QTest::newRow("only bitRate") << QByteArray("bitRate=19200\n") << QVariantMap{{"bitRate", 19200}};
    // The file ends with a blank line, as saveToFile writes it.
    QTest::newRow("every key") << QByteArray("connectType=1\nserialPort=ttyUSB0 - FTDI\nmodbusAddress=17\n"
                                             "bitRate=115200\nuseModem=1\ntelephoneNum=+71234567890\n"
                                             "ipAddress1=10\nipAddress2=1\nipAddress3=2\nipAddress4=3\n"
                                             "ipPort=1502\npollInterval=15\nautoConnect=1\nlanguage=1\n\n")
                               << QVariantMap{{"connectType", 1u},
                                              {"serialPort", "ttyUSB0 - FTDI"},
                                              {"modbusAddress", 17},
                                              {"bitRate", 115200},
                                              {"useModem", true},
                                              {"telephoneNum", "+71234567890"},
                                              {"ipAddress1", 10},
                                              {"ipAddress2", 1},
                                              {"ipAddress3", 2},
                                              {"ipAddress4", 3},
                                              {"ipPort", 1502},
                                              {"pollInterval", 15},
                                              {"autoConnect", true},
                                              {"language", 1}};
    // Letters, an empty value, a fraction and a negative connectType all come out as 0.
    QTest::newRow("not numbers read as 0")
        << QByteArray("bitRate=fast\nmodbusAddress=x1\nipPort=\nlanguage=1.5\nconnectType=-1\n")
        << QVariantMap{{"bitRate", 0}, {"modbusAddress", 0}, {"ipPort", 0}, {"language", 0}, {"connectType", 0u}};
    // The value wraps instead of being clamped: 70000 - 65536 = 4464.
    QTest::newRow("ipPort cut to 16 bits") << QByteArray("ipPort=70000\n") << QVariantMap{{"ipPort", 4464}};
    // Wraps modulo 256: 300 - 256 = 44.
    QTest::newRow("modbusAddress cut to 8 bits")
        << QByteArray("modbusAddress=300\n") << QVariantMap{{"modbusAddress", 44}};
    // -1 wraps to 255 and 256 to 0.
    QTest::newRow("negative octet cut to 8 bits")
        << QByteArray("ipAddress1=-1\nipAddress4=256\n") << QVariantMap{{"ipAddress1", 255}, {"ipAddress4", 0}};
    // Any non-zero number, negative included, reads as true.
    QTest::newRow("flags: any non-zero is set")
        << QByteArray("useModem=5\nautoConnect=-1\n") << QVariantMap{{"useModem", true}, {"autoConnect", true}};
    // Text values stop at the first ';' and, in the next row, at a second '='.
    QTest::newRow("text cut at ;") << QByteArray("serialPort=ttyS0 - Acme;x\n")
                                   << QVariantMap{{"serialPort", "ttyS0 - Acme"}};
    QTest::newRow("text cut at =") << QByteArray("telephoneNum=+7=123\n") << QVariantMap{{"telephoneNum", "+7"}};
    QTest::newRow("empty text") << QByteArray("telephoneNum=\n") << QVariantMap{{"telephoneNum", ""}};
    // Text is read as UTF-8, while savedTextIsLatin1 shows that saving writes Latin-1.
    QTest::newRow("UTF-8 text") << QByteArray("serialPort=ttyUSB0 - Завод\n")
                                << QVariantMap{{"serialPort", QStringLiteral("ttyUSB0 - Завод")}};
    // None of these changes a field: a misspelt key, a key with no '=', an empty key, a line
    // starting with ';' and one with a leading space.
    QTest::newRow("unknown keys and junk")
        << QByteArray("baudRate=19200\nbitRate\n=1200\n;bitRate=1200\n bitRate=1200\n\n")
        << QVariantMap{};
    // Keys match case-sensitively.
    QTest::newRow("wrong-case keys") << QByteArray("Language=1\nBITRATE=1200\nipport=1\n") << QVariantMap{};
    QTest::newRow("later line wins") << QByteArray("bitRate=1200\nbitRate=2400\n")
                                     << QVariantMap{{"bitRate", 2400}};
    // On each line only the bytes before a NUL count; the rest up to the line feed is dropped and
    // the next line is read normally.
    QTest::newRow("NUL ends the line") << bytes("bitRate=19200\0garbage=1\nserialPort=tty\0S0\nipPort=503\n")
                                       << QVariantMap{{"bitRate", 19200}, {"serialPort", "tty"}, {"ipPort", 503}};
    // The NUL leaves "bit" with no '=', so nothing is set.
    QTest::newRow("NUL before =") << bytes("bit\0Rate=1200\n") << QVariantMap{};
    QTest::newRow("CR LF line ends") << QByteArray("bitRate=19200\r\nserialPort=ttyS0\r\n")
                                     << QVariantMap{{"bitRate", 19200}, {"serialPort", "ttyS0"}};
    QTest::newRow("no final line feed") << QByteArray("ipPort=1502\nlanguage=1") << QVariantMap{{"ipPort", 1502}, {"language", 1}};
    QTest::newRow("empty file") << QByteArray() << QVariantMap{};
}

void TestModbusCfg::loadFields()
{
    QFETCH(QByteArray, content);
    QFETCH(QVariantMap, changed);

    writeFile(cfgName, content);
    ModbusCfg cfg;
    // Captured only to keep the echo out of the test log; loadEcho checks the echo itself.
    StdoutCapture capture(dir->filePath("stdout"));
    QVERIFY(cfg.loadFromFile());
    capture.take();

    // Starts from a default-built object's fields, so a row lists only what it changes.
    QVariantMap expected = cfgFields(ModbusCfg());
    for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
        // A misspelt key in a row fails here instead of quietly adding an expectation.
        QVERIFY2(expected.contains(it.key()), qPrintable(it.key()));
        expected[it.key()] = it.value();
    }
    const QVariantMap actual = cfgFields(cfg);
    // Checks key by key so the failure names the field and both values; keys present only in
    // actual are not checked.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(actual.value(it.key()) == it.value(),
                 qPrintable(QStringLiteral("%1: %2, expected %3")
                                .arg(it.key(), actual.value(it.key()).toString(), it.value().toString())));
}

void TestModbusCfg::loadEcho_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("echo");

    // Every line read is printed followed by "\n\r", whether its key is known or not.
    QTest::newRow("every line, known or not")
        << QByteArray("bitRate=19200\nfoo\n") << QByteArray("bitRate=19200\n\rfoo\n\r");
    QTest::newRow("blank line") << QByteArray("\nlanguage=0\n") << QByteArray("\n\rlanguage=0\n\r");
    // The CR of a CR LF ending is not echoed.
    QTest::newRow("CR LF line end") << QByteArray("bitRate=1\r\n") << QByteArray("bitRate=1\n\r");
    // The echo also stops at the NUL.
    QTest::newRow("up to NUL") << bytes("bitRate=1\0xyz\n") << QByteArray("bitRate=1\n\r");
    // A last line without a line feed is still echoed with "\n\r".
    QTest::newRow("no final line feed") << QByteArray("a=1\nb=2") << QByteArray("a=1\n\rb=2\n\r");
    QTest::newRow("UTF-8 kept") << QByteArray("serialPort=Завод\n") << QByteArray("serialPort=Завод\n\r");
}

void TestModbusCfg::loadEcho()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, echo);

    writeFile(cfgName, content);
    ModbusCfg cfg;
    StdoutCapture capture(dir->filePath("stdout"));
    const bool loaded = cfg.loadFromFile();
    QCOMPARE(capture.take(), echo);
    QVERIFY(loaded);
}

void TestModbusCfg::missingFileKeepsDefaultsSilently()
{
    ModbusCfg cfg;
    cfg.bitRate = 19200; // a value the reader must not touch
    StdoutCapture capture(dir->filePath("stdout"));
    const bool loaded = cfg.loadFromFile();
    // With no file there is no echo at all, and the result is false.
    QCOMPARE(capture.take(), QByteArray());
    QVERIFY(!loaded);

    ModbusCfg expected;
    expected.bitRate = 19200;
    QCOMPARE(cfgFields(cfg), cfgFields(expected));
}

void TestModbusCfg::unreadableFile()
{
    // A directory with the file's name makes opening for reading fail while the name exists.
    QVERIFY(QDir().mkdir(cfgName));
    ModbusCfg cfg;
    StdoutCapture capture(dir->filePath("stdout"));
    const bool loaded = cfg.loadFromFile();
    QCOMPARE(capture.take(), QByteArray());
    QVERIFY(!loaded);
    QCOMPARE(cfgFields(cfg), cfgFields(ModbusCfg()));
}

void TestModbusCfg::savedText()
{
    ModbusCfg cfg;
    cfg.connectType = 1;
    cfg.serialPort = QStringLiteral("ttyUSB0 - FTDI");
    cfg.modbusAddress = 247;
    cfg.bitRate = 115200;
    cfg.useModem = true;
    cfg.telephoneNum = QStringLiteral("+71234567890");
    cfg.ipAddress1 = 10;
    cfg.ipAddress2 = 0;
    cfg.ipAddress3 = 255;
    cfg.ipAddress4 = 7;
    cfg.ipPort = 65535;
    cfg.pollInterval = 2000;
    cfg.autoConnect = true;
    cfg.language = 1;

    writeFile(cfgName, QByteArray(4096, 'x')); // old, longer contents go
    QVERIFY(cfg.saveToFile());
    // Keys come in a fixed order, booleans as 1, and a blank line ends the text; nothing of the
    // 4096 'x' remains, so the old file is truncated.
    QCOMPARE(readFile(cfgName), QByteArray("connectType=1\n"
                                           "serialPort=ttyUSB0 - FTDI\n"
                                           "modbusAddress=247\n"
                                           "bitRate=115200\n"
                                           "useModem=1\n"
                                           "telephoneNum=+71234567890\n"
                                           "ipAddress1=10\n"
                                           "ipAddress2=0\n"
                                           "ipAddress3=255\n"
                                           "ipAddress4=7\n"
                                           "ipPort=65535\n"
                                           "pollInterval=2000\n"
                                           "autoConnect=1\n"
                                           "language=1\n"
                                           "\n"));
}

void TestModbusCfg::savedTextIsLatin1()
{
    ModbusCfg cfg;
    cfg.serialPort = QStringLiteral("ttyS0 - Zoé");
    cfg.telephoneNum = QStringLiteral("Завод");
    QVERIFY(cfg.saveToFile());
    const QByteArray text = readFile(cfgName);
    // é is written as its single Latin-1 byte 0xE9; characters outside Latin-1 become one '?'
    // each, so five Cyrillic letters give five.
    QVERIFY2(text.contains("\nserialPort=ttyS0 - Zo\xe9\n"), text.constData());
    QVERIFY2(text.contains("\ntelephoneNum=?????\n"), text.constData());
}

void TestModbusCfg::roundTrip()
{
    // Includes zero for modbusAddress and ipPort and a serialPort with spaces.
    ModbusCfg saved;
    saved.connectType = 1;
    saved.serialPort = QStringLiteral("ttyACM0 - Acme Ltd");
    saved.modbusAddress = 0;
    saved.bitRate = 1200;
    saved.useModem = true;
    saved.telephoneNum = QStringLiteral("+79001112233");
    saved.ipAddress1 = 172;
    saved.ipAddress2 = 16;
    saved.ipAddress3 = 254;
    saved.ipAddress4 = 1;
    saved.ipPort = 0;
    saved.pollInterval = 5;
    saved.autoConnect = true;
    saved.language = 1;
    QVERIFY(saved.saveToFile());

    ModbusCfg loaded;
    StdoutCapture capture(dir->filePath("stdout"));
    QVERIFY(loaded.loadFromFile());
    capture.take();
    QCOMPARE(cfgFields(loaded), cfgFields(saved));

    // And the defaults survive their own round trip.
    QVERIFY(ModbusCfg().saveToFile());
    ModbusCfg reloaded;
    // A non-default value before loading, so the comparison shows the file overwrote it.
    reloaded.bitRate = 1;
    StdoutCapture again(dir->filePath("stdout"));
    QVERIFY(reloaded.loadFromFile());
    again.take();
    QCOMPARE(cfgFields(reloaded), cfgFields(ModbusCfg()));
}

void TestModbusCfg::unwritableFileLeftAlone()
{
    QVERIFY(QDir().mkdir(cfgName));
    // saveToFile returns false when the name is a directory, and the next line shows the directory
    // is neither removed nor replaced.
    QVERIFY(!ModbusCfg().saveToFile());
    QVERIFY(QFileInfo(cfgName).isDir());
}

QTEST_GUILESS_MAIN(TestModbusCfg)
#include "tst_modbuscfg.moc"
