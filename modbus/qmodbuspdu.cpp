/*
 * Works out how many data bytes a Modbus request or response PDU carries, and reads PDUs from a
 * QDataStream or from bytes in memory. Sizing runs in two steps: minimumSize gives the bytes
 * needed before a length is known, then requestSize or responseSize reads length fields from those
 * bytes to give the full data size, or -1 for an unknown code or too little data. Calculators
 * registered per function code, in one table for requests and one for responses, take precedence
 * over these rules. pduFromSource drives both steps over either source, peeking the minimum and
 * then reading the whole data.
 */
#include "qmodbuspdu.h"

#include <QIODevice>

#include <array>
#include <cstring>

namespace {

enum class Direction { Request, Response };

template <typename Pdu>
using Calculators = std::array<int (*)(const Pdu &), 128>;

template <typename Pdu>
Calculators<Pdu> &calculators()
{
    // One table per PDU type, value-initialized to nulls on first use; a null slot means the
    // built-in rules apply.
    static Calculators<Pdu> table{};
    return table;
}

int codeWithoutFlag(const QModbusPdu &pdu)
{
    // Clearing the exception flag makes, say, 0x83 and 0x03 share slot 3.
    return pdu.rawFunctionCode() & ~int(QModbusPdu::ExceptionByte);
}

template <typename Pdu>
int (*registeredCalculator(const Pdu &pdu))(const Pdu &)
{
    const int code = codeWithoutFlag(pdu);
    // UndefinedFunctionCode (0x100) keeps its 0x100 after masking and so stays outside the table.
    if (code < 0 || code >= 128)
        return nullptr;
    return calculators<Pdu>()[std::size_t(code)];
}

quint8 byteAt(const QModbusPdu &pdu, int index)
{
    return quint8(pdu.data().at(index));
}

int minimumSize(const QModbusPdu &pdu, Direction direction)
{
    // An exception PDU is one data byte in either direction.
    if (pdu.isException())
        return 1;
    const bool req = direction == Direction::Request;
    switch (pdu.functionCode()) {
    case QModbusPdu::ReadCoils:
    case QModbusPdu::ReadDiscreteInputs:
        return req ? 4 : 2;
    case QModbusPdu::ReadHoldingRegisters:
    case QModbusPdu::ReadInputRegisters:
        return req ? 4 : 3;
    case QModbusPdu::WriteSingleCoil:
    case QModbusPdu::WriteSingleRegister:
        return 4;
    case QModbusPdu::ReadExceptionStatus:
        return req ? 0 : 1;
    case QModbusPdu::Diagnostics:
        return 4;
    case QModbusPdu::GetCommEventCounter:
        return req ? 0 : 4;
    case QModbusPdu::GetCommEventLog:
        return req ? 0 : 8;
    case QModbusPdu::WriteMultipleCoils:
        return req ? 6 : 4;
    case QModbusPdu::WriteMultipleRegisters:
        return req ? 7 : 4;
    case QModbusPdu::ReportServerId:
        return req ? 0 : 3;
    case QModbusPdu::ReadFileRecord:
        return req ? 8 : 5;
    case QModbusPdu::WriteFileRecord:
        return 10;
    case QModbusPdu::MaskWriteRegister:
        return 6;
    case QModbusPdu::ReadWriteMultipleRegisters:
        return req ? 11 : 3;
    case QModbusPdu::ReadFifoQueue:
        return req ? 2 : 6;
    case QModbusPdu::EncapsulatedInterfaceTransport:
        return 2;
    case QModbusPdu::PelkFrame:
        return 3;
    default:
        // Codes without a rule give -1, which the readers turn into an Invalid PDU.
        return -1;
    }
}

int requestSize(const QModbusRequest &pdu)
{
    // A registered calculator is asked before the exception flag is checked, so it also sizes
    // exception PDUs of its code.
    if (auto calc = registeredCalculator(pdu))
        return calc(pdu);
    if (pdu.isException())
        return 1;
    const int m = minimumSize(pdu, Direction::Request);
    if (m < 0)
        return -1;
    const int n = pdu.dataSize();
    switch (pdu.functionCode()) {
    case QModbusPdu::WriteMultipleCoils:
        // Byte 4 is the byte count after address and quantity, and five bytes must be present to
        // read it; a count of 2 gives 5 + 2 = 7 data bytes.
        return n >= m - 1 ? 5 + byteAt(pdu, 4) : -1;
    case QModbusPdu::WriteMultipleRegisters:
    case QModbusPdu::ReadWriteMultipleRegisters: {
        // The byte count is the last fixed byte: with m = 7 it sits at index 4 and the size is 5 +
        // count; with m = 11 it sits at index 8 and the size is 9 + count.
        const int k = m - 2;
        return n >= k ? k + byteAt(pdu, k - 1) : -1;
    }
    case QModbusPdu::ReadFileRecord:
    case QModbusPdu::WriteFileRecord:
        // The first byte counts the bytes that follow it, so a count of 7 gives 8.
        return n >= 1 ? 1 + byteAt(pdu, 0) : -1;
    case QModbusPdu::EncapsulatedInterfaceTransport:
        if (n < m)
            return -1;
        // With byte 0 equal to 0x0E the request is exactly 3 bytes; any other sub-code keeps the
        // 2-byte minimum.
        return byteAt(pdu, 0) == 0x0E ? 3 : m;
    default:
        return m;
    }
}

int encapsulatedResponseSize(const QModbusResponse &pdu, int m)
{
    const int n = pdu.dataSize();
    if (n < m)
        return -1;
    // Only sub-code 0x0E is measured further; any other counts as the minimum.
    if (byteAt(pdu, 0) != 0x0E)
        return m;
    // Eight bytes bring in the object count at index 5 and the first object's length at index 7;
    // with fewer present, 8 is returned so the caller fetches more.
    int size = 8;
    if (n < size)
        return size;
    const int objects = byteAt(pdu, 5);
    // Six fixed bytes, an id and a length byte per object, plus the first value: one object of
    // length 5 gives 6 + 2 + 5 = 13.
    size = 6 + 2 * objects + byteAt(pdu, 7);
    // With more objects, their lengths are only known once their bytes are present, so the size so
    // far is returned until then.
    if (objects == 1 || n < size)
        return size;
    // pos is the next object's length byte, its id sitting at 8 + first length; each pass adds
    // that length and skips id, length and value. Two objects of lengths 3 and 4: size 13, pos 12,
    // then size 17 and pos 18.
    int pos = 9 + byteAt(pdu, 7);
    while (pos < n) {
        const int length = byteAt(pdu, pos);
        size += length;
        pos += length + 2;
    }
    return size;
}

int responseSize(const QModbusResponse &pdu)
{
    if (auto calc = registeredCalculator(pdu))
        return calc(pdu);
    if (pdu.isException())
        return 1;
    const int m = minimumSize(pdu, Direction::Response);
    if (m < 0)
        return -1;
    const int n = pdu.dataSize();
    switch (pdu.functionCode()) {
    case QModbusPdu::ReadCoils:
    case QModbusPdu::ReadDiscreteInputs:
    case QModbusPdu::ReadHoldingRegisters:
    case QModbusPdu::ReadInputRegisters:
    case QModbusPdu::GetCommEventLog:
    case QModbusPdu::ReportServerId:
    case QModbusPdu::ReadFileRecord:
    case QModbusPdu::WriteFileRecord:
    case QModbusPdu::ReadWriteMultipleRegisters:
        // Each of these opens with a count of the bytes after it; a count of 6 gives 7.
        return n >= 1 ? 1 + byteAt(pdu, 0) : -1;
    case QModbusPdu::ReadFifoQueue:
        // A big-endian 16-bit byte count plus its own two bytes: 0x00 0x06 gives 8.
        return n >= 2 ? (byteAt(pdu, 0) << 8 | byteAt(pdu, 1)) + 2 : -1;
    case QModbusPdu::EncapsulatedInterfaceTransport:
        return encapsulatedResponseSize(pdu, m);
    case QModbusPdu::PelkFrame:
        // The maker's frame opens with its own little-endian length, which
        // counts address and code byte too: the data is two bytes shorter.
        if (n < 2)
            return -1;
        // Bytes 0x10 0x00 read as 16, so 14 data bytes.
        return (byteAt(pdu, 0) | byteAt(pdu, 1) << 8) - 2;
    default:
        return m;
    }
}

int minimumFor(const QModbusPdu &pdu, Direction direction)
{
    // The PDU is copied into the request or response type so that the matching rules and
    // registered calculators are used.
    return direction == Direction::Request
        ? QModbusRequest::minimumDataSize(QModbusRequest(pdu))
        : QModbusResponse::minimumDataSize(QModbusResponse(pdu));
}

int sizeFor(const QModbusPdu &pdu, Direction direction)
{
    return direction == Direction::Request
        ? QModbusRequest::calculateDataSize(QModbusRequest(pdu))
        : QModbusResponse::calculateDataSize(QModbusResponse(pdu));
}

// A PDU is read the same way from a data stream and from bytes in memory;
// these two give the reader what it needs of either.
class StreamSource
{
public:
    explicit StreamSource(QDataStream &stream) : m_stream(stream) {}

    bool isValid() const { return m_stream.device() != nullptr; }
    int read(char *to, int count) { return m_stream.readRawData(to, count); }
    // Peeking leaves the bytes in the device, so the later read starts again right after the code
    // byte.
    QByteArray peek(int count) const { return m_stream.device()->peek(count); }
    // The size of the whole device, not of what remains after the current position.
    int wholeSize() const { return int(m_stream.device()->size()); }
    bool isOk() const { return m_stream.status() == QDataStream::Ok; }
    void markCorrupt() { m_stream.setStatus(QDataStream::ReadCorruptData); }

private:
    QDataStream &m_stream;
};

class BytesSource
{
public:
    BytesSource(const char *bytes, int size) : m_bytes(bytes), m_size(qMax(0, size)) {}

    // Negative sizes were clamped to zero, and a null pointer is accepted only with zero bytes.
    bool isValid() const { return m_bytes != nullptr || m_size == 0; }
    int read(char *to, int count)
    {
        count = qMin(count, m_size - m_pos);
        if (count <= 0)
            return 0;
        std::memcpy(to, m_bytes + m_pos, std::size_t(count));
        m_pos += count;
        return count;
    }
    QByteArray peek(int count) const
    {
        // Room for what may follow, so that the full read rarely regrows it.
        QByteArray bytes;
        bytes.reserve(qMin(m_size - m_pos, QModbusPdu::MaxPelkDataSize));
        bytes.append(m_bytes + m_pos, qMin(count, m_size - m_pos));
        return bytes;
    }
    int wholeSize() const { return m_size; }
    bool isOk() const { return m_ok; }
    void markCorrupt() { m_ok = false; }
    int position() const { return m_pos; }

private:
    const char *m_bytes;
    int m_size;
    int m_pos = 0;
    bool m_ok = true;
};

// Reads one PDU; never reads past what the source holds.
template <typename Source>
void pduFromSource(Source &source, QModbusPdu &pdu, Direction direction)
{
    if (!source.isValid())
        return;

    quint8 codeByte = 0;
    // Without even a code byte the PDU is left untouched and nothing is consumed.
    if (source.read(reinterpret_cast<char *>(&codeByte), 1) != 1)
        return;
    const auto code = QModbusPdu::FunctionCode(codeByte);
    pdu.setFunctionCode(code);

    // An unknown code makes the PDU Invalid with only the code byte consumed.
    int size = minimumFor(pdu, direction);
    if (size < 0) {
        pdu.setFunctionCode(QModbusPdu::Invalid);
        return;
    }
    // Codes carrying no data, such as a Report Server ID request, are complete after the code
    // byte.
    if (size == 0)
        return;

    // Too few bytes to read the length fields: the PDU keeps its new code and nothing past the
    // code byte is consumed.
    QByteArray buffer = source.peek(size);
    if (buffer.size() < size)
        return;

    pdu.setData(buffer);
    // The peeked bytes are set as data so the size rules can read their length fields.
    size = sizeFor(pdu, direction);
    if (size < 0) {
        pdu.setFunctionCode(QModbusPdu::Invalid);
        return;
    }
    if (size == 0)
        return;

    const bool response = direction == Direction::Response;
    if (response && codeByte == QModbusPdu::EncapsulatedInterfaceTransport) {
        if (quint8(buffer.at(0)) == 0x0E) {
            int offset = 0;
            int left = size;
            // The size grows as each read reveals further object headers; reading stops once the
            // rules ask for no more bytes, or once the size passes MaxDataSize.
            while (left > 0 && size <= QModbusPdu::MaxDataSize) {
                buffer.resize(size);
                const int wanted = size - offset;
                const int read = source.read(buffer.data() + offset, wanted);
                if (read != wanted) {
                    size = 255;
                    source.markCorrupt();
                    break;
                }
                offset += read;
                // Recomputed over everything read so far, which may expose more objects.
                left = QModbusResponse::calculateDataSize(QModbusResponse(code, buffer)) - offset;
                size += left;
            }
            if (source.isOk() && size <= QModbusPdu::MaxDataSize) {
                pdu.setData(buffer);
                return;
            }
        } else {
            // Here the buffer takes the size of everything after the code byte, which the
            // 1024-byte check below then tests; the final read still takes only size bytes.
            buffer.resize(source.wholeSize() - 1);
        }
    } else if (pdu.functionCode() == QModbusPdu::Diagnostics) {
        quint16 subFunction = 0;
        if (buffer.size() >= 2)
            subFunction = quint16(quint8(buffer.at(0)) << 8 | quint8(buffer.at(1)));
        // Sub-function 0 echoes the request data, so the size rules cannot fix its length; the
        // buffer is sized from the whole source as above.
        if (subFunction == 0)
            buffer.resize(source.wholeSize() - 1);
    }

    // The PDU stays Invalid and empty unless the full data is read, so a short read leaves it
    // Invalid.
    pdu.setData(QByteArray());
    pdu.setFunctionCode(QModbusPdu::Invalid);
    if (buffer.size() <= 1024) {
        buffer.resize(size);
        if (source.read(buffer.data(), size) == size) {
            pdu.setData(buffer);
            pdu.setFunctionCode(code);
        }
    }
}

} // namespace

QModbusPdu::~QModbusPdu() = default;
QModbusRequest::~QModbusRequest() = default;
QModbusResponse::~QModbusResponse() = default;

bool QModbusPdu::isValid() const
{
    const int code = rawFunctionCode();
    // Codes outside 1 to 255 fail, which covers Invalid and UndefinedFunctionCode.
    if (code < 1 || code > 255)
        return false;
    // Sizes are compared as true byte counts: a 16-bit signed view would let
    // a huge PDU pass as a small negative one.
    const int limit = code == PelkFrame ? MaxPelkDataSize : MaxDataSize;
    return dataSize() <= limit;
}

int QModbusRequest::minimumDataSize(const QModbusRequest &pdu)
{
    return minimumSize(pdu, Direction::Request);
}

int QModbusRequest::calculateDataSize(const QModbusRequest &pdu)
{
    return requestSize(pdu);
}

void QModbusRequest::registerDataSizeCalculator(FunctionCode code, CalcFuncPtr calculator)
{
    // Masked as in the lookup, so a code and its exception form fill the same slot; a code still
    // above 127 after masking is ignored.
    const int index = int(code) & ~int(ExceptionByte);
    if (index >= 0 && index < 128)
        calculators<QModbusRequest>()[std::size_t(index)] = calculator;
}

int QModbusResponse::minimumDataSize(const QModbusResponse &pdu)
{
    return minimumSize(pdu, Direction::Response);
}

int QModbusResponse::calculateDataSize(const QModbusResponse &pdu)
{
    return responseSize(pdu);
}

void QModbusResponse::registerDataSizeCalculator(FunctionCode code, CalcFuncPtr calculator)
{
    const int index = int(code) & ~int(ExceptionByte);
    if (index >= 0 && index < 128)
        calculators<QModbusResponse>()[std::size_t(index)] = calculator;
}

QDataStream &operator<<(QDataStream &stream, const QModbusPdu &pdu)
{
    // Only the low byte of the code goes out, exception flag included.
    const char code = char(pdu.rawFunctionCode() & 0xFF);
    stream.writeRawData(&code, 1);
    const QByteArray data = pdu.data();
    if (!data.isEmpty())
        stream.writeRawData(data.constData(), data.size());
    return stream;
}

QDataStream &operator>>(QDataStream &stream, QModbusRequest &pdu)
{
    StreamSource source(stream);
    pduFromSource(source, pdu, Direction::Request);
    return stream;
}

QDataStream &operator>>(QDataStream &stream, QModbusResponse &pdu)
{
    StreamSource source(stream);
    pduFromSource(source, pdu, Direction::Response);
    return stream;
}

int readResponsePdu(const char *bytes, int size, QModbusResponse &pdu)
{
    BytesSource source(bytes, size);
    pduFromSource(source, pdu, Direction::Response);
    // Peeks do not move the position, so this counts the code byte plus the bytes of the final
    // read; a source without even a code byte gives 0.
    return source.position();
}

QDebug operator<<(QDebug debug, const QModbusPdu &pdu)
{
    QDebugStateSaver saver(debug);
    // Code 0x03 with data 02 00 0a prints as 0x0302000a.
    debug.nospace().noquote() << "0x"
                              << QByteArray(1, char(pdu.rawFunctionCode() & 0xFF)).toHex()
                              << pdu.data().toHex();
    return debug;
}
