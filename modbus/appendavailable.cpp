/*
 * Grows the buffer by the device's available byte count, reads straight into the new tail, then
 * trims the buffer back to what actually arrived.
 */
#include "appendavailable.h"

#include <QIODevice>

#include <climits>

void appendAvailable(QIODevice *device, QByteArray &buffer)
{
    const qint64 available = device->bytesAvailable();
    if (available <= 0)
        return;
    const int held = buffer.size();
    buffer.resize(held + int(qMin<qint64>(available, INT_MAX - held)));
    const qint64 read = device->read(buffer.data() + held, buffer.size() - held);
    // A failed read (-1) counts as zero bytes, so the buffer returns to its old size.
    buffer.resize(held + int(qMax<qint64>(0, read)));
}
