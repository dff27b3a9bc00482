#pragma once

#include "link/MbPelkCodes.h"
#include "link/MbPelkResponses.h"
#include "link/ModbusParam.h"

#include <QMap>
#include <QString>
#include <QVariant>
#include <QVector>

class QObject;

// Request records of the instrument's protocol, one per request; the sender
// fills the fields and turns the record into a frame with MbPelkPdu::toPdu.
namespace MbPelkPdu {

struct ReqGetUarts
{
};

struct ReqSetUarts
{
    using Uart = InstrumentUart;
    // Most UART records one request carries.
    static constexpr int MaxCount = 10;

    // Appends a port as read from the instrument, to be written back.
    void appendUart(RespGetUarts::Uart uart);

    QVector<Uart> uarts;
};

struct ReqSetOptions
{
    struct Param
    {
        qint64 id = 0;
        QString name;
        QVariant value; // a double goes out as float, anything else as int32
    };
    static constexpr int MaxCount = 13;

    quint8 group = 0;
    QVector<Param> params;
};

struct ReqGetInstants
{
    quint8 page = 0;
};

struct ReqGetArchStruct
{
    quint8 type = 0; // archive type, low 4 bits
    quint8 sub = 0;  // high 4 bits
    quint8 page = 0;
};

struct ReqGetArchData
{
    quint8 type = 0; // archive type
    quint32 param1 = 0;
    quint32 param2 = 0;
    qint64 lastId = 0; // last record of this type already stored
    quint8 param3 = 0;
};

struct ReqGetModbusTable
{
    quint8 page = 0;
};

struct ReqSetModbusTable
{
    static constexpr int MaxCount = 166;

    quint8 page = 0;
    QMap<unsigned short, ModbusParam> params; // sent in ascending key order
};

struct ReqGetAccess
{
    QString login;
    QString password; // only its MD5 digest is sent
};

struct ReqSetCanals
{
    quint32 value = 0; // 1 open, 2 close, 0 with index 0: query
    quint32 index = 0; // valve 0 to 7
};

struct ReqSetRegime
{
    qint64 id = 0; // mode id
};

struct ReqStartRegime
{
    quint8 mode = 0; // 0 run once, 1 automatic
};

struct ReqStopRegime
{
};

struct ReqSetRange
{
    qint64 range = 0; // 1 or 2
};

struct ReqGetSettings
{
    quint8 page = 0;
};

struct ReqSetSettings
{
    qint64 contractHour = 0;
    qint64 reserved = 0;
    qint64 startRegimeId = 0;
};

struct ReqGetZeroLevel
{
    quint8 page = 0;
};

struct ReqSetLimits
{
    struct Record
    {
        qint64 id = 0;
        float low = 0;
        float high = 0;
        quint8 flags = 0; // 0x81 limit control on, 0x01 off
    };
    static constexpr int MaxCount = 58;

    quint64 header = 0; // not sent
    QVector<Record> records;
};

// Sends the computer's local wall-clock time, counted as UTC.
struct ReqSetTime
{
};

struct ReqGetCRC
{
};

struct ReqGetLastInstantaneous
{
    quint8 index = 0;
};

struct ReqGetAdresIP
{
};

struct ReqSetAdresIP
{
    quint32 ip = 0; // byte 0 (lowest) is the first part of a.b.c.d
    quint32 mask = 0;
    quint8 slaveId = 0;
};

struct ReqGetModbusStruct
{
    quint8 page = 0;
    qint32 lastId = 0; // id of the last description received, 0 at first
};

// One chunk of a block read: the payload is the dynamic property "Header"
// of headerHolder.
struct ReqGetBlob
{
    RequestCode code = NoRequest;
    qint8 subCode = -1;
    QObject *headerHolder = nullptr;
};

} // namespace MbPelkPdu
