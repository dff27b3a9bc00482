/*
 * Checks the pictures under the :/rec/ico/ resource prefix. Each listed file must exist, decode in
 * its expected format and size, hold more than one colour, and load as both a pixmap and an icon.
 * The window icon must carry 16, 24, 32 and 48 pixel frames with transparent corners. Both logo
 * bitmaps must store 24 bits per pixel and differ from each other.
 */
#include <QtTest>
#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>

// The pictures the program's windows take from ":/rec/ico/".
class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void loads_data();
    void loads();
    void windowIconHasEverySize();
    void logosAreTrueColourBitmaps_data();
    void logosAreTrueColourBitmaps();
    void logosDifferInLettering();
};

void TestResources::loads_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("size");

    const QSize toolBar(24, 24);
    // The .ico holds several frames, and the first frame read is expected to be the 16x16 one. The
    // toolbar pictures all share 24x24.
    QTest::newRow("window") << "DravoOPC.ico" << QByteArray("ico") << QSize(16, 16);
    QTest::newRow("archives") << "history24_h.png" << QByteArray("png") << toolBar;
    QTest::newRow("set time") << "timer24_h.png" << QByteArray("png") << toolBar;
    QTest::newRow("stop") << "stop_blue24_h.png" << QByteArray("png") << toolBar;
    QTest::newRow("automatic") << "auto_h.png" << QByteArray("png") << toolBar;
    QTest::newRow("run once") << "play_blue24_h.png" << QByteArray("png") << toolBar;
    QTest::newRow("channel 1") << "channel1.png" << QByteArray("png") << toolBar;
    QTest::newRow("channel 2") << "channel2.png" << QByteArray("png") << toolBar;
    QTest::newRow("channel 3") << "channel3.png" << QByteArray("png") << toolBar;
    QTest::newRow("charts") << "chart.png" << QByteArray("png") << toolBar;
    QTest::newRow("tables") << "table.png" << QByteArray("png") << toolBar;
    QTest::newRow("calibration gas") << "pgs.png" << QByteArray("png") << toolBar;
    QTest::newRow("logo ru") << "PELK_ru.bmp" << QByteArray("bmp") << QSize(119, 54);
    QTest::newRow("logo en") << "PELK_en.bmp" << QByteArray("bmp") << QSize(119, 54);
}

void TestResources::loads()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QFETCH(QSize, size);
    const QString path = QStringLiteral(":/rec/ico/") + name;

    QVERIFY2(QFile::exists(path), qPrintable(path));
    QImageReader reader(path);
    QCOMPARE(reader.format(), format);
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), size);
    // Not a blank: a picture has more than one colour.
    const QRgb first = image.pixel(0, 0);
    bool varies = false;
    for (int y = 0; y < image.height() && !varies; ++y)
        for (int x = 0; x < image.width() && !varies; ++x)
            varies = image.pixel(x, y) != first;
    QVERIFY(varies);

    QVERIFY(!QPixmap(path).isNull());
    const QIcon icon(path);
    QVERIFY(!icon.isNull());
    // The icon must also give a pixmap at the size expected for the file.
    QVERIFY(!icon.pixmap(size).isNull());
}

void TestResources::windowIconHasEverySize()
{
    const QString path = QStringLiteral(":/rec/ico/DravoOPC.ico");
    QImageReader reader(path);
    QList<QSize> sizes;
    // Reads every frame; jumpToNextImage returns false after the last one, which ends the loop.
    do {
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QVERIFY(image.hasAlphaChannel());
        // Transparent corners: the tile is rounded.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        sizes.append(image.size());
    } while (reader.jumpToNextImage());
    for (int s : { 16, 24, 32, 48 })
        QVERIFY2(sizes.contains(QSize(s, s)), qPrintable(QString::number(s)));

    const QIcon icon(path);
    QVERIFY(icon.availableSizes().contains(QSize(16, 16)));
    QVERIFY(icon.availableSizes().contains(QSize(48, 48)));
}

void TestResources::logosAreTrueColourBitmaps_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("ru") << "PELK_ru.bmp";
    QTest::newRow("en") << "PELK_en.bmp";
}

void TestResources::logosAreTrueColourBitmaps()
{
    QFETCH(QString, name);
    QFile file(QStringLiteral(":/rec/ico/") + name);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bmp = file.readAll();
    // 54 bytes are a 14-byte file header plus a 40-byte info header, so the bits-per-pixel field
    // at offset 28 (14 + 4 + 4 + 4 + 2) lies inside the file.
    QVERIFY(bmp.size() > 54);
    QCOMPARE(bmp.left(2), QByteArray("BM"));
    // Bits per pixel of the BITMAPINFOHEADER.
    QCOMPARE(qFromLittleEndian<quint16>(bmp.constData() + 28), quint16(24));
}

void TestResources::logosDifferInLettering()
{
    const QImage ru(QStringLiteral(":/rec/ico/PELK_ru.bmp"));
    const QImage en(QStringLiteral(":/rec/ico/PELK_en.bmp"));
    QVERIFY(!ru.isNull());
    QVERIFY(!en.isNull());
    // Both logos are 119x54, so the comparison can only fail if the pixels match.
    QVERIFY(ru != en);
}

QTEST_MAIN(TestResources)
#include "tst_resources.moc"
