#pragma once

#include "link/AccessRights.h"
#include "link/InstrumentUart.h"
#include "link/ModbusParam.h"
#include "link/ModbusParamDescription.h"

#include <QMap>
#include <QString>
#include <QVector>

// Answer records of the instrument's protocol, filled by MbPelkPdu::fromPdu.
namespace MbPelkPdu {

// Identification.
struct RespGetCrc
{
    struct Script
    {
        qint64 id = 0;
        QString name;
        QString crc; // such as 01A2BH
    };

    quint8 byte0 = 0;
    quint8 scriptCount = 0;
    quint8 byte2 = 0;
    QString serial; // 7 digits below 1231000, 8 from there on
    QString model;
    quint16 version = 0;
    quint16 subVersion = 0;
    QString date;
    QString crc; // such as 01A2BH
    QVector<Script> scripts;
};

struct RespGetAccess
{
    AccessRights rights;
};

struct RespGetUarts
{
    using Uart = InstrumentUart;

    QVector<Uart> uarts;
};

struct RespGetAdresIP
{
    quint32 ip = 0;
    quint32 mask = 0;
    quint8 slaveId = 0;
};

struct RespGetSettings
{
    qint64 contractHour = 0;
    qint64 reserved = 0;
    qint64 startRegimeId = 0;
};

struct RespSetOptions
{
    quint8 status = 0;
};

struct RespSetModbusTable
{
    quint8 status = 0;
};

// Pages accumulate: each page's entries are merged into params.
struct RespGetModbusTable
{
    quint8 page = 0;
    quint8 more = 0;
    QMap<unsigned short, ModbusParam> params;
};

// Pages accumulate: each page's descriptions are merged by id.
struct RespGetModbusStruct
{
    quint8 page = 0;
    quint8 more = 0;
    QMap<int, ModbusParamDescription> descriptions;
};

// Archive pages of analyses: current, daily, hourly values and calibrations.
struct RespGetArchAnaliz
{
    struct Param
    {
        qint64 idParam = 0;
        double valueReal = 0;
    };
    struct Record
    {
        qint64 id = 0;
        quint8 idCanal = 0;
        qint32 timeRec = 0; // device time
        qint64 flagErr = 0;
        qint16 crc = 0;
        qint16 countAnaliz = 0;
        QVector<Param> params;
    };

    qint64 pageId = 0;
    bool more = false;
    quint8 type = 0;
    qint32 pageValue = 0;
    quint8 pageByte = 0;
    QVector<Record> records;
};

// Archive pages of alarms and interventions.
struct RespGetArchAlarm
{
    struct Record
    {
        qint64 id = 0;
        qint32 timeRec = 0;
        QString message;
        quint16 index = 0;
        quint16 subIndex = 0;
        quint16 idValue = 0;
        double value = 0;
    };

    qint64 pageId = 0;
    bool more = false;
    quint8 type = 0;
    qint32 pageValue = 0;
    QVector<Record> records;
};

// Archive pages of chromatogram headers.
struct RespGetArchGraf
{
    struct Record
    {
        qint64 id = 0;
        qint32 timeRec = 0;
        qint32 dataSize = 0; // bytes of chromatogram data
        QString type;
        QString comment;
    };

    qint64 pageId = 0;
    bool more = false;
    quint8 type = 0;
    qint32 pageValue = 0;
    QVector<Record> records;
};

} // namespace MbPelkPdu
