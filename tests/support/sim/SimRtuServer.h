#pragma once

#include "tests/support/PtyPair.h"

#include <QObject>
#include <QTimer>

#include <optional>

class QSocketNotifier;
class SimInstrument;

// Modbus RTU front of the simulated instrument on a pseudo-terminal: the
// program under test opens portName() as its serial port.
class SimRtuServer : public QObject
{
    Q_OBJECT

public:
    explicit SimRtuServer(SimInstrument *instrument, int address = 1, QObject *parent = nullptr);
    ~SimRtuServer() override;

    bool open();
    QString portName() const { return m_pty.slavePath(); }
    QString errorString() const { return m_pty.errorString(); }

signals:
    void requestHandled();

private:
    void onReadable();
    void handleFrames();
    void sendHeld();

    SimInstrument *m_instrument;
    int m_address;
    PtyPair m_pty;
    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_buffer;

    // A late answer not yet sent, and the request frame it answers.
    struct Held
    {
        QByteArray request;
        QByteArray answer;
    };
    std::optional<Held> m_held;
    QTimer m_heldTimer;
};
