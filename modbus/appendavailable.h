#pragma once

#include <QByteArray>

class QIODevice;

// Appends every byte the device holds for reading to `buffer`, read straight
// into it: readAll() would allocate a large array and shrink it for every
// chunk.
void appendAvailable(QIODevice *device, QByteArray &buffer);
