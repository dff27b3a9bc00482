#include "modbustcpserverclient.h"

#include "modbus/qmodbuslogging.h"

#include <QPointer>
#include <QTcpSocket>

#include <utility>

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
    const QPointer<ModbusTcpServerClient> self(this);
    m_working = true;
    int frames = 0;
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
            if (bufferedBytes() > 0 && bufferedBytes() < ModbusServerFraming::MbapHeaderSize)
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
