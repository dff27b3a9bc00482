/*
 * Builds an exception response from a function code and an exception code: the code is stored with
 * ExceptionByte OR-ed in, and the data is one byte. The setFunctionCode override re-applies the
 * flag, so a later plain code stays an exception. The QModbusPdu constructor takes the PDU as it
 * is, and withFlag is not applied there.
 */
#pragma once

#include "modbus/qmodbuspdu.h"

// A response that reports a refused request: the request's function code
// with the exception flag set, and one exception code byte as data.
class QModbusExceptionResponse : public QModbusResponse
{
public:
    enum ExceptionCode {
        IllegalFunction = 0x01,
        IllegalDataAddress = 0x02,
        IllegalDataValue = 0x03,
        ServerDeviceFailure = 0x04,
        Acknowledge = 0x05,
        ServerDeviceBusy = 0x06,
        NegativeAcknowledge = 0x07,
        MemoryParityError = 0x08,
        GatewayPathUnavailable = 0x0A,
        GatewayTargetDeviceFailedToRespond = 0x0B,
        ExtendedException = 0xFF
    };

    QModbusExceptionResponse() = default;
    QModbusExceptionResponse(const QModbusPdu &pdu) : QModbusResponse(pdu) {}
    QModbusExceptionResponse(FunctionCode code, ExceptionCode exception)
        : QModbusResponse(withFlag(code), QByteArray(1, char(exception)))
    {
    }
    ~QModbusExceptionResponse() override;

    void setFunctionCode(FunctionCode code) override { QModbusResponse::setFunctionCode(withFlag(code)); }
    // Replaces all data with the single exception code byte.
    void setExceptionCode(ExceptionCode exception) { setData(QByteArray(1, char(exception))); }

private:
    static FunctionCode withFlag(FunctionCode code) { return FunctionCode(quint8(int(code) | ExceptionByte)); }
};
