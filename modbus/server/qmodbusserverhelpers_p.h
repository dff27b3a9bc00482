#pragma once

#include "modbus/qmodbuslogging.h"
#include "modbus/qmodbuspdu.h"
#include "modbus/server/qmodbusexceptionresponse.h"

// Small pieces the request handlers share.
namespace QModbusServerHelpers {

inline QModbusExceptionResponse exception(const QModbusPdu &request, QModbusExceptionResponse::ExceptionCode code)
{
    return QModbusExceptionResponse(request.functionCode(), code);
}

inline QModbusResponse normal(const QModbusPdu &request, const QByteArray &data)
{
    return QModbusResponse(request.functionCode(), data);
}

// The request's data holds exactly the minimum its function needs.
inline bool hasEqualSize(const QModbusRequest &request)
{
    if (request.dataSize() == QModbusRequest::minimumDataSize(request))
        return true;
    qCDebug(QT_MODBUS) << "(Server) The request's data size does not equal the expected size.";
    return false;
}

// The request's data holds at least the minimum its function needs.
inline bool hasMinimumSize(const QModbusRequest &request)
{
    if (request.dataSize() >= QModbusRequest::minimumDataSize(request))
        return true;
    qCDebug(QT_MODBUS) << "(Server) The request's data size is less than the expected size.";
    return false;
}

inline quint16 word(const QByteArray &data, int offset)
{
    return quint16(quint8(data.at(offset)) << 8 | quint8(data.at(offset + 1)));
}

inline void appendWord(QByteArray &data, quint16 value)
{
    data.append(char(value >> 8));
    data.append(char(value & 0xFF));
}

} // namespace QModbusServerHelpers
