#pragma once

#include "modbus/qmodbusclient.h"
#include "modbus/qmodbusclient_p.h"
#include "modbus/timer.h"

#include <QElapsedTimer>
#include <QQueue>
#include <QSerialPort>
#include <QTimer>

// Modbus RTU over a serial line: one request on the line at a time, answers
// cut by the response size rules and checked by CRC, sender and function.
class QModbusRtuSerialMaster : public QModbusClient
{
    Q_OBJECT

public:
    explicit QModbusRtuSerialMaster(QObject *parent = nullptr);
    ~QModbusRtuSerialMaster() override;

    // Microseconds; kept in whole milliseconds, never below 3.5 characters.
    int interFrameDelay() const { return m_interFrameDelay * 1000; }
    void setInterFrameDelay(int microseconds);

    // Milliseconds of silence after a broadcast.
    int turnaroundDelay() const { return m_turnaroundDelay; }
    void setTurnaroundDelay(int turnaroundDelay) { m_turnaroundDelay = turnaroundDelay; }

protected:
    bool open() override;
    void close() override;

    QModbusReply *enqueueRequest(const QModbusRequest &request, int serverAddress, const QModbusDataUnit &unit,
                                 QModbusReply::ReplyType type) override;
    bool isOpen() const override;
    QIODevice *ioDevice() const override { return m_serialPort; }

private:
    enum class SendState { Idle, Waiting, Processing };

    void applyInterFrameMinimum();
    void scheduleNextRequest(int delay);
    void sendNextRequest();
    void completeHead(const QModbusResponse &response, int nextDelay);
    enum UnsentBytes { KeepUnsentBytes, DropUnsentBytes };
    void failHead(QModbusDevice::Error error, const QString &text, int nextDelay,
                  UnsentBytes unsent = KeepUnsentBytes);

    // After a request needed more than one copy, the answers its other
    // copies still owe must not be taken for the next request: that one
    // waits until they have come and been dropped, or until the line has
    // been silent for a response time-out.
    void oweAnswers(const QModbusClientPrivate::QueueElement &element, int owed);
    void restartOwedWait();
    void endOwedWait();

    void onReadyRead();
    // Cuts one whole frame off the buffer and handles it; false when none is
    // there yet, nothing waits for one, or the frame completed the head.
    bool takeFrame();
    void onBytesWritten(qint64 bytes);
    void onResponseTimeout(int timerId);
    void onPortError(QSerialPort::SerialPortError error);

    QSerialPort *m_serialPort = nullptr;
    SendState m_sendState = SendState::Idle;
    Timer m_responseTimer;
    // One pending send step at most, so a re-entrant close and open cannot
    // leave two of them racing for the line.
    QTimer m_sendTimer;
    QByteArray m_responseBuffer;
    QQueue<QModbusClientPrivate::QueueElement> m_queue;
    int m_owedAnswers = 0;
    quint8 m_owedAddress = 0;
    QModbusRequest m_owedRequest;
    QTimer m_owedTimer;
    // Bounds the whole wait, so a line that never falls silent cannot hold
    // the queue for good.
    QElapsedTimer m_owedClock;
    qint64 m_owedLimit = 0;
    int m_interFrameDelay = 2;   // ms
    int m_turnaroundDelay = 100; // ms
};
