#pragma once

#include "modbus/server/modbusserverframing.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <functional>

class QTcpSocket;

// One accepted client of the TCP server: the bytes it sent, cut into frames
// and handed on in order, at a pace that one client cannot abuse. A burst is
// worked in turns of a few frames, so other clients and the rest of the
// event loop get theirs in between; a client that leaves its answers unread
// has its requests wait, and TCP then holds back its sender. A client that
// finishes sending while answers are still owed to it gets them all, in
// order, before its connection is closed.
class ModbusTcpServerClient : public QObject
{
    Q_OBJECT

public:
    // Frames handed on per turn of the event loop: a few milliseconds of
    // work at most, even for a slow handler.
    static constexpr int FramesPerTurn = 64;
    // The most received bytes kept: twice the longest frame an MBAP header
    // can announce (6 + 65535 bytes), so a frame cut anywhere always has
    // room to complete.
    static constexpr int ReceiveLimit = 2 * 65536;
    // What the socket itself may read ahead of the frames being worked.
    static constexpr qint64 SocketReadAhead = 64 * 1024;
    // Unsent answer bytes above which the client's requests wait, and below
    // which they go on.
    static constexpr qint64 AnswerBacklogLimit = 64 * 1024;
    static constexpr qint64 AnswerBacklogResume = 16 * 1024;

    // Gets every frame that is not waiting for more bytes; returns false when
    // the client is to stop for now (its socket has closed).
    using FrameHandler = std::function<bool(const ModbusServerFraming::TcpFrame &)>;

    // Becomes a child of the socket and goes with it.
    ModbusTcpServerClient(QTcpSocket *socket, FrameHandler handler);

    // Received and not yet handed on.
    int bufferedBytes() const { return m_buffer.size() - m_offset; }
    bool isHeldBack() const { return m_heldBack; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // QTcpSocket takes the end of the client's stream, once it reads it, for
    // the end of the connection and closes its descriptor, the sending half
    // with it. Where the system allows, this object sees the socket's read
    // notifier fire first and, while answers are owed, keeps the end of
    // stream from the socket; the connection is closed once they are out.
    void watchEndOfStream();
    bool owesAnswers() const;
    // Whether the client has finished sending and nothing it sent is left
    // unread by the socket.
    bool atEndOfStream() const;
    // Whether answers can still reach the client: not once it has gone
    // entirely.
    bool reachable() const;
    void onReadyRead();
    void onBytesWritten();
    // One turn: frames until the buffer runs dry, the turn's share is used,
    // or the answers back up.
    void work();
    // Drops the used bytes and reads what fits; false when nothing came.
    bool fill();

    QTcpSocket *m_socket;
    FrameHandler m_handler;
    QByteArray m_buffer;
    int m_offset = 0; // first byte not yet handed on
    QTimer m_nextTurn;
    bool m_heldBack = false;
    bool m_working = false;
    // The client has finished sending: what it sent is answered, then the
    // connection closed.
    bool m_finished = false;
};
