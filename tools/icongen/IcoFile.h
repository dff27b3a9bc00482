#pragma once

#include <QList>
#include <QImage>
#include <QString>

// Writes a Windows icon file that holds each image as a 32-bit DIB with its
// alpha channel and an AND mask. Qt's "ico" writer stores a single image
// only; the window icon needs several sizes in one file.
namespace IcoFile {

// Images must be at most 256 x 256. Returns false and fills error on failure.
bool write(const QString& path, const QList<QImage>& images, QString* error);

}
