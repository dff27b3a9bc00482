#pragma once

#include "modbus/qmodbusclient.h"
#include "modbus/qmodbusclient_p.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QTimer>

class QTcpSocket;

// Modbus TCP backend: every request goes out at once under its own
// transaction id, so several can be in flight; answers are matched by id.
// Each transaction has its own response time; one timer serves them all.
class QModbusTcpClient : public QModbusClient
{
    Q_OBJECT

public:
    explicit QModbusTcpClient(QObject *parent = nullptr);
    ~QModbusTcpClient() override;

protected:
    bool open() override;
    void close() override;

    QModbusReply *enqueueRequest(const QModbusRequest &request, int serverAddress,
                                 const QModbusDataUnit &unit, QModbusReply::ReplyType type) override;
    bool isOpen() const override;
    QIODevice *ioDevice() const override;

private:
    static constexpr int HeaderSize = 7;

    bool writeAdu(quint16 tId, const QModbusRequest &request, int serverAddress);
    qint64 writeToSocket(const char *data, qint64 size);
    void startResponseTime(QModbusClientPrivate::QueueElement &element);
    void armResponseTimer();
    void onResponseTimer();
    void onTimeoutChanged(int newTimeout);
    void onConnected();
    void onDisconnected();
    void onSocketError(QAbstractSocket::SocketError error);
    void onReadyRead();
    void onResponseTimeout(quint16 tId);
    void dropOrphans();
    void abortPendingTransactions();

    QTcpSocket *m_socket = nullptr;
    QByteArray m_responseBuffer;
    // A transaction whose reply object is gone is an orphan: it is treated as
    // absent and dropped when met, or when the store has doubled since the
    // last sweep.
    QHash<quint16, QModbusClientPrivate::QueueElement> m_transactionStore;
    int m_sweepAt = 0;
    // Deadlines are read on this clock. The timer is armed for the earliest
    // deadline, or for an earlier one whose transaction has ended since: it
    // is not restarted for every transaction.
    QElapsedTimer m_clock;
    QTimer m_responseTimer;
    qint64 m_armedDeadline = -1;
    quint16 m_transactionId = 0;
    // Set while the ADU at the front of the buffer has its header but not yet
    // the rest: that transaction gets no resend, only its final time-out.
    bool m_aduIncomplete = false;
    quint16 m_incompleteTId = 0;
};
