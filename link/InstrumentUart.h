#pragma once

#include <QString>

// One serial port of the instrument as its protocol carries it: read with
// the ports and written back the same way.
struct InstrumentUart
{
    qint64 id = 0;
    QString text;
    QString name;
    qint64 baudCode = 0;
    quint8 slaveId = 0;
};
