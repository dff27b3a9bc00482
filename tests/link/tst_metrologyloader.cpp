// Runs the real program from a scratch directory with a prepared "Tesmar.dll"
// beside it and reads what it showed (through the preloaded modal closer).
#include "modbus/modbuscrc.h"
#include "tesmarcrc.h"

#include <QtTest>

class TestMetrologyLoader : public QObject
{
    Q_OBJECT

private slots:
    void start_data();
    void start();

private:
    enum Library { None, Stand_in, WrongCrc, NotALibrary, Empty, MissingExport, Sparse2GiB, Sparse4GiB };
};


namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Two bytes appended to `bytes` that make its whole CRC equal `target`.
QByteArray withCrc(const QByteArray &bytes, quint16 target)
{
    // The CRC of `bytes` is carried into the two-byte search, so the appended tail completes the
    // CRC of the whole array. All 65536 tails are tried, and an empty array comes back if none of
    // them gives `target`.
    const quint16 start = ModbusCrc::compute(bytes);
    for (int value = 0; value < 0x10000; ++value) {
        const char tail[2] = {char(value & 0xFF), char(value >> 8)};
        if (ModbusCrc::compute(tail, 2, start) == target)
            return bytes + QByteArray(tail, 2);
    }
    return QByteArray();
}

} // namespace

void TestMetrologyLoader::start_data()
{
    QTest::addColumn<int>("library");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");   // box text; %1 is the library path
    QTest::addColumn<bool>("exactMessage"); // else the text only starts with it
    QTest::addColumn<QString>("mentions");

    // An empty `mentions` skips that check. An empty `message` means no box at all, so the program
    // must start normally.
    QTest::newRow("no library") << int(None) << 255 << "Error: Not found file: %1" << true << QString();
    QTest::newRow("wrong CRC") << int(WrongCrc) << 255 << "Error crc of %1" << true << QString();
    QTest::newRow("empty file") << int(Empty) << 255 << "Error crc of %1" << true << QString();
    // The loader's own reason follows this prefix, so only the start is compared, and something
    // must come after it.
    QTest::newRow("right CRC, no library")
        << int(NotALibrary) << 255 << "Error loading Tesmar.dll :" << false << QString();
    QTest::newRow("export missing")
        << int(MissingExport) << 255 << "Error loading Tesmar.dll :" << false << "GetVersion";
    // Sparse files: the size must not pass through an int into a buffer.
    QTest::newRow("2 GiB") << int(Sparse2GiB) << 255 << "Error reading file: %1" << true << QString();
    // 2 GiB is 2^31 bytes, one past the largest int. 4 GiB plus 100 cut to 32 bits leaves 100, a
    // size that looks small.
    QTest::newRow("4 GiB and 100 bytes") << int(Sparse4GiB) << 255 << "Error reading file: %1" << true << QString();
    QTest::newRow("good stand-in") << int(Stand_in) << 0 << QString() << true << QString();
}

void TestMetrologyLoader::start()
{
    QFETCH(int, library);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(bool, exactMessage);
    QFETCH(QString, mentions);

    // The working directory differs from the program's directory, so a Tesmar.dll is reachable
    // only beside the program, never through the current directory.
    QTemporaryDir appDir;
    QTemporaryDir workDir;
    QVERIFY(appDir.isValid() && workDir.isValid());
    const QString program = appDir.filePath("Ksilon");
    const QString libraryPath = appDir.filePath("Tesmar.dll");
    QVERIFY(QFile::copy(KSILON_PROGRAM, program));

    const QByteArray standIn = readFile(TESMAR_LIBRARY);
    QVERIFY(!standIn.isEmpty());
    QCOMPARE(ModbusCrc::compute(standIn), quint16(KSILON_TESMAR_CRC));
    QByteArray content;
    switch (library) {
    case Stand_in:
        content = standIn;
        break;
    case WrongCrc:
        // XOR with 0x0101 flips one bit in each byte of the target, so the file's CRC is always
        // different from the expected one.
        content = withCrc(standIn, quint16(KSILON_TESMAR_CRC ^ 0x0101));
        break;
    case NotALibrary:
        // The CRC is right, so the program gets past the CRC check and fails only when it loads
        // the file.
        content = withCrc("this is no shared library", KSILON_TESMAR_CRC);
        break;
    case MissingExport:
        // Bytes after the end of an ELF file do not stop it from loading.
        content = withCrc(readFile(TESMAR_NOVERSION_LIBRARY), KSILON_TESMAR_CRC);
        break;
    // None, Empty and both Sparse rows leave `content` empty. Empty writes a zero-length file, and
    // the Sparse rows grow it below.
    default:
        break;
    }
    if (library != None) {
        QFile file(libraryPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), qint64(content.size()));
        const qint64 GiB = qint64(1) << 30;
        if (library == Sparse2GiB)
            QVERIFY(file.resize(2 * GiB));
        if (library == Sparse4GiB)
            QVERIFY(file.resize(4 * GiB + 100));
    }

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The preloaded closer writes SHOWN: and BOX: lines to stderr, which are parsed below.
    env.insert("LD_PRELOAD", MODAL_CLOSER);
    // Turns off ASan's check that its runtime comes first, which the preload would break.
    env.insert("ASAN_OPTIONS", "verify_asan_link_order=0");
    env.insert("KSILON_TEST_QUIT_AFTER_SHOW", "1");
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workDir.path());
    process.start(program, QStringList());
    // A program still running after 60 seconds fails the test instead of blocking it.
    QVERIFY(process.waitForFinished(60000));
    const QString err = QString::fromUtf8(process.readAllStandardError());

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == exitCode, qPrintable(err));

    const QStringList shown = err.split('\n').filter(QRegularExpression("^SHOWN:"));
    const QStringList boxes = err.split('\n').filter(QRegularExpression("^BOX:"));
    if (message.isEmpty()) {
        QVERIFY2(boxes.isEmpty(), qPrintable(err));
        // The main window opens the connection dialog while it is built,
        // then main shows the window itself.
        QCOMPARE(shown, (QStringList{QString::fromUtf8("SHOWN:DialogModbusConnect:Соединиться..."),
                                     QString::fromUtf8("SHOWN:MainWindow:Ксилон")}));
        return;
    }
    // One error box and no other window.
    QCOMPARE(shown, QStringList{"SHOWN:QMessageBox:Error"});
    QCOMPARE(boxes.size(), 1);
    // The prefix is cut, leaving only the box text; this assumes the box title is Error.
    const QString text = boxes.first().mid(QStringLiteral("BOX:Error|").size());
    // For example, "Error crc of %1" becomes "Error crc of <appDir>/Tesmar.dll".
    const QString expected = message.contains("%1") ? message.arg(libraryPath) : message;
    if (exactMessage)
        QCOMPARE(text, expected);
    else
        QVERIFY2(text.startsWith(expected) && text.size() > expected.size(), qPrintable(text));
    if (!mentions.isEmpty())
        QVERIFY2(text.contains(mentions), qPrintable(text));
}

QTEST_GUILESS_MAIN(TestMetrologyLoader)
#include "tst_metrologyloader.moc"
