#pragma once

#include "link/InstrumentUart.h"
#include "link/ModbusParam.h"
#include "link/ModbusParamDescription.h"

#include <QMap>
#include <QString>
#include <QVector>

// State of the simulated instrument's configuration area: its serial ports,
// network address and register map, which the options dialog reads and
// writes. Limits live with the instants, options in the options block.
struct SimConfig
{
    using Uart = InstrumentUart;

    QVector<Uart> uarts;

    quint32 ip = 0;   // byte 0 (lowest) is the first part of a.b.c.d
    quint32 mask = 0;
    quint8 slaveId = 0;

    QMap<int, ModbusParamDescription> descriptions; // by id
    QMap<quint16, ModbusParam> table;               // by register address

    // Entries per answer page; a description page also ends at the frame's room.
    int descriptionsPerPage = 10;
    int tableEntriesPerPage = 100;

    // Faults of this area.
    bool endlessMore = false;   // every page says "more" and repeats the first one
    bool wrongStatus = false;   // set-options and set-table answers name another group or page

    // How many of each write were accepted.
    int setUartsCount = 0;
    int setAdresIPCount = 0;
    int setTableCount = 0;
    int setLimitsCount = 0;
    int setOptionsCount = 0;
};
