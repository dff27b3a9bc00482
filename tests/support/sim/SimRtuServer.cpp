/*
 * Runs the simulated instrument as a Modbus RTU slave on a pseudo-terminal. Each read is appended
 * to a buffer, and handleFrames() cuts that buffer into frames, checks each by CRC and address,
 * hands it to SimInstrument::handle and answers with address, code, data and CRC. A delayed answer
 * is held together with its request frame. A single-shot timer sends it, or sendHeld sends it
 * sooner when some other request arrives first.
 */
#include "SimRtuServer.h"

#include "SimInstrument.h"
#include "modbus/modbuscrc.h"

#include <QSocketNotifier>

SimRtuServer::SimRtuServer(SimInstrument *instrument, int address, QObject *parent)
    : QObject(parent), m_instrument(instrument), m_address(address)
{
    // Single shot, so each held answer is sent once; holding a new answer restarts it.
    m_heldTimer.setSingleShot(true);
    connect(&m_heldTimer, &QTimer::timeout, this, &SimRtuServer::sendHeld);
}

SimRtuServer::~SimRtuServer() = default;

bool SimRtuServer::open()
{
    if (!m_pty.open())
        return false;
    m_notifier = new QSocketNotifier(m_pty.masterFd(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SimRtuServer::onReadable);
    return true;
}

void SimRtuServer::onReadable()
{
    // A frame may arrive split over several reads, so bytes pile up until a whole frame is there.
    m_buffer += m_pty.readAvailable();
    handleFrames();
}

void SimRtuServer::handleFrames()
{
    while (m_buffer.size() >= 2) {
        const int code = quint8(m_buffer.at(1));
        int frameSize = 0;
        if (code == 0x41) {
            if (m_buffer.size() < 4)
                return;
            // The maker's length counts everything before the CRC.
            const int length = quint8(m_buffer.at(2)) | quint8(m_buffer.at(3)) << 8;
            // Function 65 (0x41) frames carry their own little-endian length. Below 5 nothing sane
            // follows, so the buffer is dropped. A length of 10 gives a 12-byte frame once the CRC
            // is added.
            if (length < 5) {
                m_buffer.clear();
                return;
            }
            frameSize = length + 2;
        } else {
            const QModbusRequest tentative(QModbusPdu::FunctionCode(code), m_buffer.mid(2));
            // An unknown function code has no size and the buffer is dropped. A negative
            // calculated size only means more bytes are needed.
            if (QModbusRequest::minimumDataSize(tentative) < 0) {
                m_buffer.clear();
                return;
            }
            const int size = QModbusRequest::calculateDataSize(tentative);
            if (size < 0)
                return;
            // The address, the code and the two CRC bytes surround the data.
            frameSize = size + 4;
        }
        if (m_buffer.size() < frameSize)
            return;
        const QByteArray frame = m_buffer.left(frameSize);
        m_buffer.remove(0, frameSize);
        if (ModbusCrc::compute(frame) != 0) { // a good frame checks to 0 with its CRC
            // After a bad CRC the frame boundaries are lost, so everything buffered is dropped.
            m_buffer.clear();
            return;
        }
        const int address = quint8(frame.at(0));
        if (address != m_address && address != 0)
            continue;

        // A copy of the request answered late is answered at once; any
        // other request lets the late answer out first.
        if (m_held && m_held->request != frame)
            sendHeld();
        const QModbusRequest request(QModbusPdu::FunctionCode(code), frame.mid(2, frameSize - 4));
        const SimInstrument::Outcome outcome = m_instrument->handle(request);
        // Address 0 is a broadcast: the request is carried out but never answered.
        if (outcome.response && address != 0) {
            QByteArray answer(1, char(address));
            answer.append(char(outcome.response->rawFunctionCode()));
            answer.append(outcome.response->data());
            answer += ModbusCrc::wireBytes(ModbusCrc::compute(answer));
            if (outcome.delayMs > 0) {
                // Only one answer is kept, so any earlier held answer goes out before this one is
                // held.
                sendHeld();
                m_held = Held{frame, answer};
                m_heldTimer.start(outcome.delayMs);
            } else {
                m_pty.write(answer);
            }
        }
        emit requestHandled();
    }
}

void SimRtuServer::sendHeld()
{
    // Stopped first, so a timeout still pending for an answer sent early does not fire on the next
    // held one.
    m_heldTimer.stop();
    if (!m_held)
        return;
    const QByteArray answer = m_held->answer;
    m_held.reset();
    m_pty.write(answer);
}
