/*
 * Runs a Modbus RTU server on a serial port. onReadyRead gathers bytes into requestBuffer, drops
 * fragments left by a long gap or an overflowing buffer, and frames the whole buffer with
 * readRtuFrame. It then updates the bus counters and comm events and passes requests for this
 * address, or broadcast requests, to answer. answer decides whether a reply is owed, builds the
 * ADU with its CRC, writes it and records the send event. open derives the inter-frame delay from
 * the baud rate, and every read checks elapsed time against that delay.
 */
#include "qmodbusrtuserialslave.h"

#include "modbus/modbuscrc.h"
#include "modbus/modbusserialerror.h"
#include "modbus/modbusserialport.h"
#include "modbus/server/modbusserverframing.h"
#include "modbus/qmodbuslogging.h"
#include "modbus/server/qmodbusrtuserialslave_p.h"

#include <QPointer>
#include <QtMath>

namespace {

// Matches a Diagnostics request whose first two data bytes are 0 and 1. It is the only request
// that listen-only mode still carries out.
bool isRestartRequest(const QModbusRequest &request)
{
    const QByteArray data = request.data();
    return !request.isException() && request.functionCode() == QModbusPdu::Diagnostics && data.size() >= 2
        && data.at(0) == 0 && data.at(1) == 1;
}

} // namespace

QModbusRtuSerialSlave::QModbusRtuSerialSlave(QObject *parent)
    : QModbusRtuSerialSlave(*new QModbusRtuSerialSlavePrivate, parent)
{
}

QModbusRtuSerialSlave::QModbusRtuSerialSlave(QModbusRtuSerialSlavePrivate &dd, QObject *parent)
    : QModbusServer(dd, parent)
{
    // Both constructors go through here, so the port and its three connections exist before open
    // is called.
    setUp();
}

void QModbusRtuSerialSlave::setUp()
{
    auto *d = d_func();
    d->serialPort = new QSerialPort(this);
    connect(d->serialPort, &QSerialPort::readyRead, this, &QModbusRtuSerialSlave::onReadyRead);
    connect(d->serialPort, &QSerialPort::errorOccurred, this, &QModbusRtuSerialSlave::onPortError);
    connect(d->serialPort, &QSerialPort::aboutToClose, this, &QModbusRtuSerialSlave::onAboutToClose);
}

QModbusRtuSerialSlave::~QModbusRtuSerialSlave()
{
    // close runs while the derived object still exists. Disconnecting then keeps the port, which
    // is destroyed later as a child, from calling back into a half-destroyed server.
    close();
    // The port goes with the children, after this part of the object.
    disconnect(d_func()->serialPort, nullptr, this, nullptr);
}

QModbusRtuSerialSlavePrivate *QModbusRtuSerialSlave::d_func() const
{
    return static_cast<QModbusRtuSerialSlavePrivate *>(QModbusServer::d_func());
}

QIODevice *QModbusRtuSerialSlave::ioDevice() const
{
    return d_func()->serialPort;
}

bool QModbusRtuSerialSlave::processesBroadcast() const
{
    return d_func()->processesBroadcast;
}

bool QModbusRtuSerialSlave::open()
{
    if (state() == ConnectedState)
        return true;
    auto *d = d_func();

    // The baud rate sets the inter-frame delay below. At 9600 baud, 9600/11 ≈ 872.7 characters per
    // second, and 3500/872.7 ≈ 4.01 rounds up to 5 ms; 19200 baud gives 3 ms. qMax means a larger
    // delay already set is never lowered.
    const int baudRate = connectionParameter(SerialBaudRateParameter).toInt();
    if (baudRate <= 0) {
        setError(tr("Invalid baud rate %1: it must be above 0.").arg(baudRate), ConfigurationError);
        return false;
    }

    QSerialPort *port = d->serialPort;
    ModbusSerialPort::applyConnectionParameters(*this, port);

    // 3.5 characters of 11 bits.
    d->interFrameDelay = qMax(d->interFrameDelay, qCeil(3500 / (baudRate / 11.0)));
    // Bytes left from an earlier session must not join the first frame.
    d->requestBuffer.clear();

    if (port->open(QIODevice::ReadWrite)) {
        setState(ConnectedState);
        // Bytes that were queued in the port before it opened are discarded.
        port->clear(QSerialPort::AllDirections);
    } else {
        setError(port->errorString(), ConnectionError);
    }
    return state() == ConnectedState;
}

void QModbusRtuSerialSlave::close()
{
    if (state() == UnconnectedState)
        return;
    if (d_func()->serialPort->isOpen())
        d_func()->serialPort->close();
    setState(UnconnectedState);
}

QModbusResponse QModbusRtuSerialSlave::processRequest(const QModbusPdu &request)
{
    // An Encapsulated Interface Transport request whose first data byte is 0x0D is refused with
    // IllegalFunction. Every other request goes to the base server.
    if (request.functionCode() == QModbusPdu::EncapsulatedInterfaceTransport && request.dataSize() >= 1
        && quint8(request.data().at(0)) == 0x0D)
        return QModbusExceptionResponse(request.functionCode(), QModbusExceptionResponse::IllegalFunction);
    return QModbusServer::processRequest(request);
}

void QModbusRtuSerialSlave::onAboutToClose()
{
    // A close that did not go through ClosingState, such as one started by the port itself, still
    // leaves the server unconnected.
    if (state() != ClosingState)
        setState(UnconnectedState);
}

void QModbusRtuSerialSlave::onPortError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError)
        return;
    qCDebug(QT_MODBUS) << "(RTU server) QSerialPort error:" << error << d_func()->serialPort->errorString();
    Error deviceError = NoError;
    QString text;
    // Only errors that ModbusSerialError maps become a device error. Others are only logged.
    if (ModbusSerialError::toDeviceError(error, &deviceError, &text)) {
        setError(text, deviceError);
        return;
    }
    qCDebug(QT_MODBUS) << "(RTU server) Unhandled QSerialPort error" << error;
}

void QModbusRtuSerialSlave::onReadyRead()
{
    auto *d = d_func();
    QByteArray &buffer = d->requestBuffer;

    // A gap longer than the inter-frame delay means the buffered bytes were a dead fragment, so a
    // new frame starts with this chunk.
    if (d->interFrameTimer.isValid() && d->interFrameTimer.elapsed() > d->interFrameDelay && !buffer.isEmpty()) {
        qCDebug(QT_MODBUS_LOW) << "(RTU server) Dropping older ADU fragments due to larger than 3.5 char delay "
                                  "(expected:"
                               << d->interFrameDelay << ", max:" << d->interFrameTimer.elapsed() << ")";
        buffer.clear();
    }
    // The timer is restarted on every chunk, so the delay is measured between chunks rather than
    // from the first byte.
    d->interFrameTimer.start();
    buffer += d->serialPort->readAll();
    qCDebug(QT_MODBUS_LOW).noquote() << "(RTU server) Received ADU:" << buffer.toHex();

    const quint8 listenOnly = d->isListenOnly() ? QModbusCommEvent::ReceiveInListenOnlyMode : 0;
    quint8 event = QModbusCommEvent::ReceiveEvent | listenOnly;

    // A peer that never pauses cannot grow the buffer without end.
    if (buffer.size() > QModbusRtuSerialSlavePrivate::MaxAduSize) {
        // Clearing bounds memory however fast the peer sends. The overrun is counted like a size
        // mismatch.
        qCWarning(QT_MODBUS) << "(RTU server) Input exceeds the largest ADU, dropping" << buffer.size() << "bytes";
        buffer.clear();
        d->incrementCounter(QModbusServerPrivate::BusCharacterOverrun);
        d->storeModbusCommEvent(event | QModbusCommEvent::CharacterOverrun);
        return;
    }

    const ModbusServerFraming::RtuFrame frame = ModbusServerFraming::readRtuFrame(buffer);
    // Fewer than 4 bytes is counted as a communication error, but the buffer is kept so the next
    // chunk can complete the frame.
    if (frame.status == ModbusServerFraming::RtuFrame::Incomplete) {
        qCWarning(QT_MODBUS) << "(RTU server) Incomplete ADU received, ignoring";
        d->incrementCounter(QModbusServerPrivate::BusCommunicationError);
        d->storeModbusCommEvent(event | QModbusCommEvent::CommunicationError);
        return;
    }

    // Address 0 is broadcast. This flag also decides later in answer that no reply is sent.
    d->processesBroadcast = frame.address == 0;
    if (processesBroadcast())
        event |= QModbusCommEvent::BroadcastReceived;

    // The buffer is kept here as well: later bytes may complete the frame unless the gap or size
    // check drops it first.
    if (frame.status == ModbusServerFraming::RtuFrame::SizeMismatch) {
        qCWarning(QT_MODBUS) << "(RTU server) ADU does not match expected size, ignoring";
        d->incrementCounter(QModbusServerPrivate::BusCharacterOverrun);
        d->storeModbusCommEvent(event | QModbusCommEvent::CharacterOverrun);
        return;
    }

    // Every later byte belongs to the next frame.
    buffer.clear();
    // A frame with a bad CRC is already cleared from the buffer, so it is only counted and logged.
    if (frame.status == ModbusServerFraming::RtuFrame::CrcError) {
        qCWarning(QT_MODBUS) << "(RTU server) Discarding request with wrong CRC, received:" << frame.receivedCrc
                             << ", calculated CRC:" << frame.calculatedCrc;
        d->incrementCounter(QModbusServerPrivate::BusCommunicationError);
        d->storeModbusCommEvent(event | QModbusCommEvent::CommunicationError);
        return;
    }

    // Every frame with a good CRC counts as a bus message, even one for another address. Only
    // frames for this server or broadcast store a comm event.
    d->incrementCounter(QModbusServerPrivate::BusMessage);
    if (!processesBroadcast() && frame.address != serverAddress()) {
        qCDebug(QT_MODBUS) << "(RTU server) Wrong server address, expected" << serverAddress() << "got"
                           << frame.address;
        return;
    }
    d->storeModbusCommEvent(event);
    answer(frame.request);
}

void QModbusRtuSerialSlave::answer(const QModbusRequest &request)
{
    auto *d = d_func();
    qCDebug(QT_MODBUS) << "(RTU server) Request PDU:" << request;

    QModbusResponse response;
    // In listen-only mode the response stays default and unsent; the listen-only check below
    // returns before anything is written.
    if (d->isListenOnly() && !isRestartRequest(request)) {
        // Listen only: nothing is carried out and nothing answered, so a
        // write cannot take effect unseen.
    } else if (d->option16(DeviceBusy) == 0xFFFF) {
        response = QModbusExceptionResponse(request.functionCode(), QModbusExceptionResponse::ServerDeviceBusy);
    } else {
        d->incrementCounter(QModbusServerPrivate::ServerMessage);
        // processRequest can run code that deletes this server, and alive catches that before d is
        // used again.
        const QPointer<QModbusRtuSerialSlave> alive(this);
        response = processRequest(request);
        if (!alive)
            return;
    }
    qCDebug(QT_MODBUS) << "(RTU server) Response PDU:" << response;

    quint8 event = QModbusCommEvent::SendEvent;
    if (d->isListenOnly())
        event |= QModbusCommEvent::SendInListenOnlyMode;
    // Invalid responses, broadcasts and listen-only mode all end here, counted as no response,
    // with the send event still stored.
    if (!response.isValid() || processesBroadcast() || d->isListenOnly()) {
        d->incrementCounter(QModbusServerPrivate::ServerNoResponse);
        d->storeModbusCommEvent(event);
        return;
    }

    QByteArray adu;
    // response.size() is the function code plus data. Adding address and two CRC bytes gives the
    // capacity: a 4-byte data response makes an 8-byte ADU.
    adu.reserve(response.size() + 3);
    adu.append(char(serverAddress()));
    adu.append(char(response.rawFunctionCode()));
    adu.append(response.data());
    // The CRC covers the address, function code and data, and is appended in wire byte order.
    adu.append(ModbusCrc::wireBytes(ModbusCrc::compute(adu)));
    qCDebug(QT_MODBUS_LOW).noquote() << "(RTU server) Response ADU:" << adu.toHex();

    QSerialPort *port = d->serialPort;
    if (!port->isOpen()) {
        qCDebug(QT_MODBUS) << "(RTU server) Requesting serial port has closed.";
        setError(tr("Requesting serial port is closed"), WriteError);
        d->incrementCounter(QModbusServerPrivate::ServerNoResponse);
        d->storeModbusCommEvent(event);
        return;
    }
    const qint64 written = port->write(adu);
    // A short write counts as failure. Clearing the output keeps a partial ADU from being sent.
    if (written == -1 || written < adu.size()) {
        qCDebug(QT_MODBUS) << "(RTU server) Cannot write requested response to serial port.";
        setError(tr("Could not write response to client"), WriteError);
        d->incrementCounter(QModbusServerPrivate::ServerNoResponse);
        d->storeModbusCommEvent(event);
        port->clear(QSerialPort::Output);
        return;
    }

    if (response.isException()) {
        if (response.dataSize() >= 1) {
            // Only some exception codes set an event bit, and only busy and negative acknowledge
            // also bump a counter. Every exception counts as a bus exception error below.
            switch (quint8(response.data().at(0))) {
            case QModbusExceptionResponse::IllegalFunction:
            case QModbusExceptionResponse::IllegalDataAddress:
            case QModbusExceptionResponse::IllegalDataValue:
                event |= QModbusCommEvent::ReadExceptionSent;
                break;
            case QModbusExceptionResponse::ServerDeviceFailure:
                event |= QModbusCommEvent::ServerAbortExceptionSent;
                break;
            case QModbusExceptionResponse::ServerDeviceBusy:
                d->incrementCounter(QModbusServerPrivate::ServerBusy);
                event |= QModbusCommEvent::ServerBusyExceptionSent;
                break;
            case QModbusExceptionResponse::NegativeAcknowledge:
                d->incrementCounter(QModbusServerPrivate::ServerNAK);
                event |= QModbusCommEvent::ServerProgramNAKExceptionSent;
                break;
            default:
                break;
            }
        }
        d->incrementCounter(QModbusServerPrivate::BusExceptionError);
    } else {
        const auto code = request.functionCode();
        // Normal responses to three function codes, 0x0A, GetCommEventCounter and 0x0E, leave the
        // comm event counter unchanged.
        if (code != 0x0A && code != QModbusPdu::GetCommEventCounter && code != 0x0E)
            d->incrementCounter(QModbusServerPrivate::CommEvent);
    }
    d->storeModbusCommEvent(event);
}
