#include "modbustcpserverclient.h"

#include "modbus/qmodbuslogging.h"

#include <QEvent>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpSocket>

#include <utility>

#ifdef Q_OS_UNIX
#include <sys/socket.h>

#include <cerrno>
#endif

namespace {

// A dump of the bytes ahead stops after the longest standard frame.
constexpr int DumpLimit = 260;
// Receive buffer kept while idle: a standard frame and then some.
constexpr int KeptCapacity = 1024;

} // namespace

ModbusTcpServerClient::ModbusTcpServerClient(QTcpSocket *socket, FrameHandler handler)
    : QObject(socket), m_socket(socket), m_handler(std::move(handler))
{
    m_socket->setReadBufferSize(SocketReadAhead);
    // Kept between reads: one request at a time then costs no allocation.
    m_buffer.reserve(KeptCapacity);
    m_nextTurn.setSingleShot(true);
    m_nextTurn.setInterval(0);
    connect(&m_nextTurn, &QTimer::timeout, this, &ModbusTcpServerClient::work);
    connect(m_socket, &QTcpSocket::readyRead, this, &ModbusTcpServerClient::onReadyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &ModbusTcpServerClient::onBytesWritten);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        // Nobody to answer any more.
        m_nextTurn.stop();
        m_buffer.clear();
        m_offset = 0;
    });
    watchEndOfStream();
}

void ModbusTcpServerClient::watchEndOfStream()
{
#ifdef Q_OS_UNIX
    const auto notifiers = m_socket->findChildren<QSocketNotifier *>();
    for (QSocketNotifier *notifier : notifiers) {
        if (notifier->type() == QSocketNotifier::Read && notifier->socket() == m_socket->socketDescriptor())
            notifier->installEventFilter(this);
    }
#endif
}

bool ModbusTcpServerClient::owesAnswers() const
{
    return m_working || bufferedBytes() > 0 || m_socket->bytesAvailable() > 0 || m_socket->bytesToWrite() > 0;
}

bool ModbusTcpServerClient::atEndOfStream() const
{
#ifdef Q_OS_UNIX
    char next = 0;
    ssize_t n = -1;
    do {
        n = ::recv(int(m_socket->socketDescriptor()), &next, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    return n == 0;
#else
    return false;
#endif
}

bool ModbusTcpServerClient::reachable() const
{
#ifdef Q_OS_UNIX
    // Sending nothing fails only once the connection is gone.
    return ::send(int(m_socket->socketDescriptor()), nullptr, 0, MSG_NOSIGNAL | MSG_DONTWAIT) == 0;
#else
    return true;
#endif
}

bool ModbusTcpServerClient::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::SockAct)
        return false;
    // Bytes to read, an error, or the end of stream of a client owed
    // nothing: the socket's business as usual.
    if ((!m_finished && !owesAnswers()) || !atEndOfStream())
        return false;
    // The end of stream stays readable; the socket looks again when it is
    // next read.
    static_cast<QSocketNotifier *>(watched)->setEnabled(false);
    if (!m_finished) {
        m_finished = true;
        qCDebug(QT_MODBUS) << "(TCP server) Client has finished sending, answering what it sent";
        if (!m_heldBack && !m_working)
            m_nextTurn.start();
    }
    return true;
}

void ModbusTcpServerClient::onReadyRead()
{
    // A turn to come or a held-back client reads the new bytes itself.
    if (m_heldBack || m_nextTurn.isActive())
        return;
    work();
}

void ModbusTcpServerClient::onBytesWritten()
{
    if (!m_heldBack || m_socket->bytesToWrite() > AnswerBacklogResume)
        return;
    m_heldBack = false;
    m_nextTurn.start();
}

void ModbusTcpServerClient::work()
{
    // A handler's local event loop: the turn it interrupted goes on after it,
    // so the answers keep their order.
    if (m_working)
        return;
    m_nextTurn.stop();
    if (m_finished && !reachable()) {
        qCDebug(QT_MODBUS) << "(TCP server) Client has gone, dropping what it sent";
        m_socket->abort();
        return;
    }
    const QPointer<ModbusTcpServerClient> self(this);
    m_working = true;
    int frames = 0;
    bool answered = false;
    for (;;) {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            break;
        if (m_socket->bytesToWrite() > AnswerBacklogLimit) {
            m_heldBack = true;
            break;
        }
        if (frames == FramesPerTurn) {
            m_nextTurn.start();
            break;
        }
        qCDebug(QT_MODBUS_LOW).noquote()
            << "(TCP server) Read buffer: 0x" + QString::fromLatin1(m_buffer.mid(m_offset, DumpLimit).toHex())
                + (bufferedBytes() > DumpLimit ? QStringLiteral("...") : QString());
        const ModbusServerFraming::TcpFrame frame = ModbusServerFraming::readTcpFrame(m_buffer, m_offset);
        if (frame.status == ModbusServerFraming::TcpFrame::NeedMore) {
            if (fill())
                continue;
            if (m_finished)
                answered = true;
            else if (bufferedBytes() > 0 && bufferedBytes() < ModbusServerFraming::MbapHeaderSize)
                qCDebug(QT_MODBUS) << "(TCP server) ADU too short. Waiting for more data.";
            else if (bufferedBytes() > 0)
                qCDebug(QT_MODBUS) << "(TCP server) PDU too short. Waiting for more data";
            break;
        }
        ++frames;
        m_offset += frame.size;
        const bool goOn = m_handler(frame);
        if (!self)
            return;
        if (!goOn)
            break;
    }
    m_working = false;
    if (m_offset == m_buffer.size()) {
        // After a burst the memory goes back; the first bytes stay reserved.
        if (m_buffer.capacity() > KeptCapacity) {
            m_buffer = QByteArray();
            m_buffer.reserve(KeptCapacity);
        } else {
            m_buffer.resize(0);
        }
        m_offset = 0;
    }
    if (answered) {
        if (bufferedBytes() > 0)
            qCDebug(QT_MODBUS) << "(TCP server) Client finished sending within a frame, dropping" << bufferedBytes()
                               << "bytes";
        // Once the answers still queued are out.
        m_socket->disconnectFromHost();
    }
}

bool ModbusTcpServerClient::fill()
{
    // Once per read, not once per frame: a burst costs no more than its bytes.
    if (m_offset > 0) {
        m_buffer.remove(0, m_offset);
        m_offset = 0;
    }
    const qint64 wanted = qMin(qint64(ReceiveLimit - m_buffer.size()), m_socket->bytesAvailable());
    if (wanted <= 0)
        return false;
    const int had = m_buffer.size();
    m_buffer.resize(had + int(wanted));
    const qint64 got = m_socket->read(m_buffer.data() + had, wanted);
    m_buffer.resize(had + int(qMax<qint64>(got, 0)));
    return got > 0;
}
