#include "qmodbusrtuserialmaster.h"

#include "modbus/appendavailable.h"
#include "modbus/modbuscrc.h"
#include "modbus/modbusserialerror.h"
#include "modbus/modbusserialport.h"
#include "modbus/qmodbuslogging.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QtMath>

#include <utility>

namespace {

QString requestTimeoutText()
{
    return QCoreApplication::translate("QModbusClient", "Request timeout.");
}

QString replyAbortedText()
{
    return QCoreApplication::translate("QModbusClient", "Reply aborted due to connection closure.");
}

// Address, PDU, then the CRC of both, low byte first.
QByteArray rtuFrame(int serverAddress, const QModbusRequest &request)
{
    QByteArray frame;
    QDataStream stream(&frame, QIODevice::WriteOnly);
    stream << quint8(serverAddress) << request;
    frame.append(ModbusCrc::wireBytes(ModbusCrc::compute(frame)));
    return frame;
}

// A CRC as the wire shows it: the first byte sent is the high byte.
quint16 wireOrder(quint16 crc)
{
    return quint16((crc & 0xFF) << 8 | crc >> 8);
}

} // namespace

QModbusRtuSerialMaster::QModbusRtuSerialMaster(QObject *parent)
    : QModbusClient(parent)
    , m_serialPort(new QSerialPort(this))
{
    m_sendTimer.setSingleShot(true);
    m_sendTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_sendTimer, &QTimer::timeout, this, &QModbusRtuSerialMaster::sendNextRequest);
    m_owedTimer.setSingleShot(true);
    m_owedTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_owedTimer, &QTimer::timeout, this, [this] {
        qCDebug(QT_MODBUS) << "(RTU client) Line silent, answers still owed by earlier copies given up:"
                           << m_owedAnswers;
        endOwedWait();
    });
    connect(&m_responseTimer, &Timer::timeout, this, &QModbusRtuSerialMaster::onResponseTimeout);
    connect(m_serialPort, &QSerialPort::readyRead, this, &QModbusRtuSerialMaster::onReadyRead);
    connect(m_serialPort, &QSerialPort::aboutToClose, this, [this] { m_responseTimer.stop(); });
    connect(m_serialPort, &QSerialPort::bytesWritten, this, &QModbusRtuSerialMaster::onBytesWritten);
    connect(m_serialPort, &QSerialPort::errorOccurred, this, &QModbusRtuSerialMaster::onPortError);
    // Reserved, the buffer keeps its memory from one frame to the next.
    m_responseBuffer.reserve(2048);
}

QModbusRtuSerialMaster::~QModbusRtuSerialMaster()
{
    close();
}

void QModbusRtuSerialMaster::setInterFrameDelay(int microseconds)
{
    m_interFrameDelay = qCeil(microseconds / 1000.0);
    applyInterFrameMinimum();
}

void QModbusRtuSerialMaster::applyInterFrameMinimum()
{
    const int baudRate = connectionParameter(SerialBaudRateParameter).toInt();
    int minimum = 2;
    if (baudRate < 19200) {
        // No character time to derive from; open() refuses such a rate.
        if (baudRate <= 0)
            return;
        // 3.5 characters of 11 bits: ceil(3500 / (baudRate / 11)) ms.
        minimum = (38500 + baudRate - 1) / baudRate;
    }
    m_interFrameDelay = qMax(m_interFrameDelay, minimum);
}

bool QModbusRtuSerialMaster::open()
{
    if (state() == ConnectedState)
        return true;

    const int baudRate = connectionParameter(SerialBaudRateParameter).toInt();
    if (baudRate <= 0) {
        setError(tr("Invalid baud rate %1: it must be above 0.").arg(baudRate), ConfigurationError);
        return false;
    }

    ModbusSerialPort::applyConnectionParameters(*this, m_serialPort);
    applyInterFrameMinimum();

    m_responseBuffer.resize(0);
    m_sendState = SendState::Idle;
    m_owedTimer.stop();
    m_owedAnswers = 0;
    if (m_serialPort->open(QIODevice::ReadWrite)) {
        setState(ConnectedState);
        m_serialPort->clear(QSerialPort::AllDirections);
    } else {
        setError(m_serialPort->errorString(), ConnectionError);
    }
    return state() == ConnectedState;
}

void QModbusRtuSerialMaster::close()
{
    if (state() == UnconnectedState)
        return;
    setState(ClosingState);

    m_sendTimer.stop();
    m_responseTimer.stop();
    m_owedTimer.stop();
    m_owedAnswers = 0;
    if (m_serialPort->isOpen())
        m_serialPort->close();

    // Off the queue before any handler runs: an abort handler may send
    // again or close again.
    const QQueue<QModbusClientPrivate::QueueElement> pending = std::exchange(m_queue, {});
    int aborted = 0;
    for (const auto &element : pending) {
        if (!element.reply)
            continue;
        element.reply->setError(ReplyAbortedError, replyAbortedText());
        ++aborted;
    }
    if (aborted > 0)
        qCDebug(QT_MODBUS_LOW) << "(RTU client) Aborted replies:" << aborted;

    // A handler that closed and opened again owns the state now.
    if (state() == ClosingState)
        setState(UnconnectedState);
}

bool QModbusRtuSerialMaster::isOpen() const
{
    return m_serialPort && m_serialPort->isOpen();
}

QModbusReply *QModbusRtuSerialMaster::enqueueRequest(const QModbusRequest &request, int serverAddress,
                                                     const QModbusDataUnit &unit, QModbusReply::ReplyType type)
{
    auto *reply = new QModbusReply(serverAddress == 0 ? QModbusReply::Broadcast : type, serverAddress, this);
    QModbusClientPrivate::QueueElement element(reply, request, unit, numberOfRetries() + 1);
    element.adu = rtuFrame(serverAddress, request);
    m_queue.enqueue(element);
    scheduleNextRequest(m_interFrameDelay);
    return reply;
}

void QModbusRtuSerialMaster::scheduleNextRequest(int delay)
{
    if (m_sendState != SendState::Idle || m_queue.isEmpty() || m_owedAnswers > 0)
        return;
    m_sendState = SendState::Waiting;
    m_sendTimer.start(qMax(0, delay));
}

void QModbusRtuSerialMaster::sendNextRequest()
{
    m_responseBuffer.resize(0);
    m_serialPort->clear(QSerialPort::AllDirections);

    if (m_queue.isEmpty())
        return;
    if (!m_queue.head().reply) {
        // Gone while on the line, its copies may still be answered.
        const QModbusClientPrivate::QueueElement element = m_queue.dequeue();
        m_sendState = SendState::Idle;
        oweAnswers(element, element.copiesSent);
        scheduleNextRequest(m_interFrameDelay);
        return;
    }

    auto &head = m_queue.head();
    head.bytesWritten = 0;
    --head.numberOfRetries;
    // Guards the write itself: a frame the port never reports as sent ends
    // the request here instead of holding the line for good. A port may
    // report only once the frame has left the line, so its time on the wire
    // at this rate (11 bits a character) is allowed for.
    const qint64 baudRate = qMax(1, m_serialPort->baudRate());
    const qint64 wireTime = (head.adu.size() * 11 * 1000 + baudRate - 1) / baudRate;
    head.timerId = m_responseTimer.start(timeout() + int(wireTime));
    const QByteArray adu = head.adu;
    const QModbusRequest pdu = head.requestPdu;
    ++head.copiesSent;
    head.reply->addCopySent();
    m_serialPort->write(adu);

    qCDebug(QT_MODBUS) << "(RTU client) Sent Serial PDU:" << pdu;
    qCDebug(QT_MODBUS_LOW).noquote() << "(RTU client) Sent Serial ADU: 0x" + QString::fromLatin1(adu.toHex());
}

void QModbusRtuSerialMaster::completeHead(const QModbusResponse &response, int nextDelay)
{
    m_sendState = SendState::Processing;
    m_responseTimer.stop();
    QModbusClientPrivate::QueueElement element = m_queue.dequeue();
    element.timerId = INT_MIN;
    // Before the reply's handlers run: a request they send must wait too.
    oweAnswers(element, element.copiesSent - 1);
    processQueueElement(response, element);
    // The reply's handlers may have closed and opened again meanwhile.
    if (m_sendState == SendState::Processing)
        m_sendState = SendState::Idle;
    scheduleNextRequest(nextDelay);
}

void QModbusRtuSerialMaster::failHead(QModbusDevice::Error error, const QString &text, int nextDelay,
                                      UnsentBytes unsent)
{
    m_sendState = SendState::Processing;
    m_responseTimer.stop();
    const QModbusClientPrivate::QueueElement element = m_queue.dequeue();
    // Dropped here, a stuck frame cannot go out later and have its answer
    // taken for the next request's.
    if (unsent == DropUnsentBytes && m_serialPort->isOpen())
        m_serialPort->clear(QSerialPort::Output);
    // A copy that never left whole gets no answer.
    oweAnswers(element, element.copiesSent - (unsent == DropUnsentBytes ? 1 : 0));
    if (element.reply)
        element.reply->setError(error, text);
    if (m_sendState == SendState::Processing)
        m_sendState = SendState::Idle;
    scheduleNextRequest(nextDelay);
}

void QModbusRtuSerialMaster::oweAnswers(const QModbusClientPrivate::QueueElement &element, int owed)
{
    const quint8 address = element.adu.isEmpty() ? 0 : quint8(element.adu.at(0));
    // Nobody answers a broadcast.
    if (owed <= 0 || address == 0)
        return;
    qCDebug(QT_MODBUS) << "(RTU client) Answers owed by earlier copies:" << owed << element.requestPdu;
    m_owedAnswers = owed;
    m_owedAddress = address;
    m_owedRequest = element.requestPdu;
    // Each silence of a response time ends the wait; a line that keeps
    // talking holds it for one response time per owed answer and one more.
    m_owedLimit = qint64(owed + 1) * timeout();
    m_owedClock.start();
    m_owedTimer.start(timeout());
}

void QModbusRtuSerialMaster::restartOwedWait()
{
    const qint64 left = m_owedLimit - m_owedClock.elapsed();
    m_owedTimer.start(int(qBound<qint64>(0, left, timeout())));
}

void QModbusRtuSerialMaster::endOwedWait()
{
    m_owedTimer.stop();
    m_owedAnswers = 0;
    m_owedRequest = QModbusRequest();
    m_responseBuffer.resize(0);
    scheduleNextRequest(m_interFrameDelay);
}

void QModbusRtuSerialMaster::onBytesWritten(qint64 bytes)
{
    if (m_queue.isEmpty())
        return;
    auto &head = m_queue.head();
    head.bytesWritten += bytes;
    if (head.bytesWritten != head.adu.size())
        return;

    qCDebug(QT_MODBUS) << "(RTU client) Send successful:" << head.requestPdu;
    if (head.reply && head.reply->type() == QModbusReply::Broadcast) {
        completeHead(QModbusResponse(), m_turnaroundDelay);
        return;
    }
    // The response time counts from the last byte handed to the line.
    head.timerId = m_responseTimer.start(timeout());
}

void QModbusRtuSerialMaster::onResponseTimeout(int timerId)
{
    m_responseTimer.stop();
    if (m_sendState != SendState::Waiting || m_queue.isEmpty() || m_queue.head().timerId != timerId)
        return;

    const auto &head = m_queue.head();
    if (head.bytesWritten < head.adu.size()) {
        qCWarning(QT_MODBUS) << "(RTU client) Write timeout:" << head.requestPdu;
        failHead(TimeoutError, requestTimeoutText(), m_interFrameDelay, DropUnsentBytes);
        return;
    }

    qCDebug(QT_MODBUS) << "(RTU client) Receive timeout:" << head.requestPdu;
    if (head.numberOfRetries <= 0) {
        failHead(TimeoutError, requestTimeoutText(), m_interFrameDelay);
        return;
    }
    // The head stays and goes out again, frame unchanged.
    m_sendState = SendState::Idle;
    scheduleNextRequest(m_interFrameDelay);
}

void QModbusRtuSerialMaster::onReadyRead()
{
    appendAvailable(m_serialPort, m_responseBuffer);
    qCDebug(QT_MODBUS_LOW).noquote() << "(RTU client) Response buffer:" << m_responseBuffer.toHex();
    if (m_owedAnswers > 0)
        restartOwedWait();
    // Several frames may come in one read: a stray frame and the answer
    // behind it, or owed answers with the answer that completes the request.
    // Every whole frame is looked at until one completes the head.
    while (takeFrame()) {
    }
}

bool QModbusRtuSerialMaster::takeFrame()
{
    const int available = m_responseBuffer.size();
    if (available < 2) {
        qCDebug(QT_MODBUS) << "(RTU client) Modbus ADU not complete";
        return false;
    }

    // Taken as if the whole buffer were one frame, to learn its size.
    const quint8 address = quint8(m_responseBuffer.at(0));
    const auto rawCode = QModbusPdu::FunctionCode(quint8(m_responseBuffer.at(1)));
    const QByteArray tentativeData
        = available == 3 ? m_responseBuffer.mid(2, 1) : m_responseBuffer.mid(2, qMax(0, available - 4));
    const QModbusResponse tentative(rawCode, tentativeData);

    const int size = QModbusResponse::calculateDataSize(tentative);
    if (size < 0) {
        qCDebug(QT_MODBUS) << "(RTU client) Cannot calculate PDU size for function code:"
                           << tentative.functionCode() << ", delaying pending frame";
        return false;
    }

    int frameLength = size + 4;
    if (available < frameLength) {
        qCDebug(QT_MODBUS) << "(RTU client) Incomplete ADU received, ignoring";
        return false;
    }

    // What the frame has to answer: while answers are owed, the request
    // that owes them; otherwise the head, once a copy of it is out.
    const bool owed = m_owedAnswers > 0;
    if (!owed && m_queue.isEmpty())
        return false;
    int askedAddress = m_owedAddress;
    const QModbusRequest *asked = &m_owedRequest;
    if (!owed) {
        const auto &head = m_queue.head();
        askedAddress = head.reply && head.copiesSent > 0 ? head.reply->serverAddress() : -1;
        asked = &head.requestPdu;
    }
    const auto matchesAsked = [askedAddress, asked](quint8 serverAddress, const QModbusPdu &pdu) {
        return askedAddress == serverAddress && asked->functionCode() == pdu.functionCode();
    };

    // A "return query data" diagnostics answer echoes the request whole.
    if (tentative.functionCode() == QModbusPdu::Diagnostics && matchesAsked(address, tentative)) {
        quint16 subFunction = 0xFFFF;
        tentative.decodeData(&subFunction);
        if (subFunction == 0) {
            if (tentativeData != asked->data())
                return false;
            frameLength = tentativeData.size() + 4;
            if (available < frameLength)
                return false;
        }
    }

    const QByteArray adu = m_responseBuffer.left(frameLength);
    m_responseBuffer.remove(0, frameLength);
    qCDebug(QT_MODBUS).noquote() << "(RTU client) Received ADU:" << adu.toHex();
    if (QT_MODBUS().isDebugEnabled() && !m_responseBuffer.isEmpty())
        qCDebug(QT_MODBUS_LOW).noquote() << "(RTU client) Pending buffer:" << m_responseBuffer.toHex();

    const quint16 calculated = ModbusCrc::compute(adu.constData(), adu.size() - 2);
    const QByteArray receivedCrc = adu.right(2);
    if (receivedCrc != ModbusCrc::wireBytes(calculated)) {
        const auto received = quint16(quint8(receivedCrc.at(0)) << 8 | quint8(receivedCrc.at(1)));
        qCWarning(QT_MODBUS) << "(RTU client) Discarding response with wrong CRC, received:" << received
                             << ", calculated CRC:" << wireOrder(calculated);
        return true;
    }

    const QModbusResponse response(rawCode, adu.mid(2, adu.size() - 4));
    if (!matchesAsked(address, response)) {
        qCWarning(QT_MODBUS) << "(RTU client) Cannot match response with open request, ignoring";
        return true;
    }

    if (owed) {
        qCDebug(QT_MODBUS) << "(RTU client) Dropped an answer owed by an earlier copy:" << response;
        if (--m_owedAnswers == 0)
            endOwedWait();
        return true;
    }
    m_queue.head().timerId = INT_MIN;
    completeHead(response, m_interFrameDelay);
    // Behind it may come the answers its other copies owe; anything else is
    // cleared by the next send.
    return m_owedAnswers > 0;
}

void QModbusRtuSerialMaster::onPortError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError)
        return;

    qCDebug(QT_MODBUS) << "(RTU client) QSerialPort error:" << error << m_serialPort->errorString();
    Error deviceError = NoError;
    QString text;
    if (ModbusSerialError::toDeviceError(error, &deviceError, &text)) {
        setError(text, deviceError);
        return;
    }
    qCDebug(QT_MODBUS) << "(RTU client) Unhandled QSerialPort error" << error;
}
