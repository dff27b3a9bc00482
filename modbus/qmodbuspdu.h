#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QDebug>
#include <QVector>

// A Modbus protocol data unit: the function code byte and the data bytes that
// follow it, without the RTU address/CRC or the TCP header.
class QModbusPdu
{
public:
    enum FunctionCode {
        Invalid = 0x00,
        ReadCoils = 0x01,
        ReadDiscreteInputs = 0x02,
        ReadHoldingRegisters = 0x03,
        ReadInputRegisters = 0x04,
        WriteSingleCoil = 0x05,
        WriteSingleRegister = 0x06,
        ReadExceptionStatus = 0x07,
        Diagnostics = 0x08,
        GetCommEventCounter = 0x0B,
        GetCommEventLog = 0x0C,
        WriteMultipleCoils = 0x0F,
        WriteMultipleRegisters = 0x10,
        ReportServerId = 0x11,
        ReadFileRecord = 0x14,
        WriteFileRecord = 0x15,
        MaskWriteRegister = 0x16,
        ReadWriteMultipleRegisters = 0x17,
        ReadFifoQueue = 0x18,
        EncapsulatedInterfaceTransport = 0x2B,
        // The instrument maker's long frames travel under the first user code.
        PelkFrame = 0x41,
        UndefinedFunctionCode = 0x100
    };

    static constexpr quint8 ExceptionByte = 0x80;
    static constexpr int MaxDataSize = 252;
    static constexpr int MaxPelkDataSize = 1004;

    QModbusPdu() = default;
    QModbusPdu(FunctionCode code, const QByteArray &data)
        : m_code(code), m_data(data) {}
    template <typename... Args>
    QModbusPdu(FunctionCode code, Args... values)
        : m_code(code)
    {
        encodeData(values...);
    }
    QModbusPdu(const QModbusPdu &) = default;
    QModbusPdu &operator=(const QModbusPdu &) = default;
    virtual ~QModbusPdu();

    virtual void setFunctionCode(FunctionCode code) { m_code = code; }

    // Stored code with the exception flag cleared.
    FunctionCode functionCode() const { return FunctionCode(int(m_code) & ~int(ExceptionByte)); }
    // Stored code as it goes on the wire, exception flag included.
    int rawFunctionCode() const { return int(m_code); }
    bool isException() const { return (int(m_code) & ExceptionByte) != 0; }

    QByteArray data() const { return m_data; }
    void setData(const QByteArray &data) { m_data = data; }
    int dataSize() const { return m_data.size(); }
    int size() const { return dataSize() + 1; }

    bool isValid() const;

    // Values are appended to the data; 16-bit values big-endian.
    template <typename... Args>
    void encodeData(Args... values)
    {
        m_data.clear();
        (appendValue(values), ...);
    }

    // Values are read from the start of the data; a vector takes every
    // remaining whole value. Nothing is read from empty data.
    template <typename... Args>
    void decodeData(Args *...values) const
    {
        if (m_data.isEmpty())
            return;
        int pos = 0;
        (readValue(pos, values), ...);
    }

private:
    void appendValue(quint8 v) { m_data.append(char(v)); }
    void appendValue(quint16 v)
    {
        m_data.append(char(v >> 8));
        m_data.append(char(v & 0xFF));
    }
    void appendValue(const QVector<quint8> &v)
    {
        for (quint8 b : v)
            appendValue(b);
    }
    void appendValue(const QVector<quint16> &v)
    {
        for (quint16 w : v)
            appendValue(w);
    }
    void readValue(int &pos, quint8 *v) const
    {
        if (pos + 1 > m_data.size())
            return;
        *v = quint8(m_data.at(pos++));
    }
    void readValue(int &pos, quint16 *v) const
    {
        if (pos + 2 > m_data.size())
            return;
        *v = quint16(quint8(m_data.at(pos)) << 8 | quint8(m_data.at(pos + 1)));
        pos += 2;
    }
    void readValue(int &pos, QVector<quint8> *v) const
    {
        v->clear();
        while (pos < m_data.size())
            v->append(quint8(m_data.at(pos++)));
    }
    void readValue(int &pos, QVector<quint16> *v) const
    {
        v->clear();
        while (pos + 2 <= m_data.size()) {
            quint16 w = 0;
            readValue(pos, &w);
            v->append(w);
        }
    }

    FunctionCode m_code = Invalid;
    QByteArray m_data;
};

class QModbusRequest : public QModbusPdu
{
public:
    using CalcFuncPtr = int (*)(const QModbusRequest &);

    using QModbusPdu::QModbusPdu;
    QModbusRequest() = default;
    QModbusRequest(const QModbusPdu &pdu) : QModbusPdu(pdu) {}
    ~QModbusRequest() override;

    static int minimumDataSize(const QModbusRequest &pdu);
    static int calculateDataSize(const QModbusRequest &pdu);
    // A null calculator puts the built-in rules back for that code.
    static void registerDataSizeCalculator(FunctionCode code, CalcFuncPtr calculator);
};

class QModbusResponse : public QModbusPdu
{
public:
    using CalcFuncPtr = int (*)(const QModbusResponse &);

    using QModbusPdu::QModbusPdu;
    QModbusResponse() = default;
    QModbusResponse(const QModbusPdu &pdu) : QModbusPdu(pdu) {}
    ~QModbusResponse() override;

    static int minimumDataSize(const QModbusResponse &pdu);
    static int calculateDataSize(const QModbusResponse &pdu);
    static void registerDataSizeCalculator(FunctionCode code, CalcFuncPtr calculator);
};

QDataStream &operator<<(QDataStream &stream, const QModbusPdu &pdu);
QDataStream &operator>>(QDataStream &stream, QModbusRequest &pdu);
QDataStream &operator>>(QDataStream &stream, QModbusResponse &pdu);
QDebug operator<<(QDebug debug, const QModbusPdu &pdu);

// Reads one response PDU from `size` bytes in memory as `>>` reads it from a
// stream whose device holds exactly these bytes; returns the bytes consumed.
int readResponsePdu(const char *bytes, int size, QModbusResponse &pdu);
