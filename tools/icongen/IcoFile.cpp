/*
 * Builds a multi-image icon file in memory, then writes it in one go. The file holds a header
 * (reserved 0, type 1, image count), one 16-byte directory entry per image, and then each image's
 * DIB body, all little-endian through putU16 and putU32. Every image is checked and encoded before
 * any byte is written, so a bad image leaves no file behind.
 */
#include "tools/icongen/IcoFile.h"

#include <QByteArray>
#include <QFile>
#include <QtEndian>

namespace {

void putU16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void putU32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// BITMAPINFOHEADER, then the colour rows and the mask rows, both bottom-up.
// The height counts both halves, as the format wants.
QByteArray dib(const QImage& source)
{
    // Converting to non-premultiplied ARGB32 stores straight alpha. That way colour channels of
    // half-transparent pixels are written at full strength.
    const QImage img = source.convertToFormat(QImage::Format_ARGB32);
    const int w = img.width();
    const int h = img.height();
    // Each mask row is padded to whole 32-bit words. Width 24 gives (55 / 32) * 4 = 4 bytes, and
    // width 48 gives 8.
    const int maskStride = ((w + 31) / 32) * 4;

    QByteArray out;
    putU32(out, 40);
    putU32(out, quint32(w));
    putU32(out, quint32(2 * h));
    putU16(out, 1);
    putU16(out, 32);
    putU32(out, 0);
    // The image size covers both halves. For 16 x 16 that is 1024 colour bytes plus 64 mask bytes,
    // so 1088.
    putU32(out, quint32(w * h * 4 + maskStride * h));
    putU32(out, 0);
    putU32(out, 0);
    putU32(out, 0);
    putU32(out, 0);

    // Each colour row is w * 4 bytes, already a multiple of four, so it needs no padding. Pixels
    // are written in blue, green, red, alpha order.
    for (int y = h - 1; y >= 0; --y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            out.append(char(qBlue(line[x])));
            out.append(char(qGreen(line[x])));
            out.append(char(qRed(line[x])));
            out.append(char(qAlpha(line[x])));
        }
    }
    for (int y = h - 1; y >= 0; --y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        QByteArray row(maskStride, '\0');
        for (int x = 0; x < w; ++x) {
            // A fully transparent pixel sets its mask bit, with the most significant bit first.
            // For x = 9 that is byte 1 and bit 0x40.
            if (qAlpha(line[x]) == 0)
                row[x / 8] = char(row.at(x / 8) | (0x80 >> (x % 8)));
        }
        out.append(row);
    }
    return out;
}

}

bool IcoFile::write(const QString& path, const QList<QImage>& images, QString* error)
{
    // error is written through without a check, so callers must pass a valid pointer. The count
    // must fit the 16-bit field.
    if (images.isEmpty() || images.size() > 0xFFFF) {
        *error = QStringLiteral("no images or too many");
        return false;
    }
    QList<QByteArray> bodies;
    for (const QImage& img : images) {
        if (img.isNull() || img.width() > 256 || img.height() > 256) {
            *error = QStringLiteral("image empty or larger than 256");
            return false;
        }
        bodies.append(dib(img));
    }

    QByteArray out;
    putU16(out, 0);
    putU16(out, 1);
    putU16(out, quint16(images.size()));
    // The first body starts right after the header and all entries. With 5 images that is 6 + 80 =
    // 86, and each following body starts where the one before it ends.
    quint32 offset = quint32(6 + 16 * images.size());
    for (int i = 0; i < images.size(); ++i) {
        // A size of 256 is written as 0.
        out.append(char(images.at(i).width() & 0xFF));
        out.append(char(images.at(i).height() & 0xFF));
        out.append(char(0));
        out.append(char(0));
        putU16(out, 1);
        putU16(out, 32);
        putU32(out, quint32(bodies.at(i).size()));
        putU32(out, offset);
        offset += quint32(bodies.at(i).size());
    }
    for (const QByteArray& body : bodies)
        out.append(body);

    QFile file(path);
    // A failed open or a short write both report the file's error text and return false.
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size()) {
        *error = file.errorString();
        return false;
    }
    return true;
}
