#pragma once

#include "modbus/qmodbuspdu.h"

#include <QObject>
#include <QSet>

class ModbusPelkPdu;
class SimInstrument;

// The request bus without a link: numbers requests like the worker and
// answers from the simulated instrument, within the sendRequest emission
// (synchronous) or from the event loop (deferred).
class SimBus : public QObject
{
    Q_OBJECT

public:
    explicit SimBus(SimInstrument *instrument, QObject *parent = nullptr);

    bool deferred = false;
    // When not empty, only requests with these codes wait for the event
    // loop; the others are answered at once, whatever `deferred` says.
    QSet<int> deferredCodes;
    quint64 lastReqId() const { return m_counter; }

    // Puts a component on this bus, the way the main window wires it to the
    // connection manager.
    template <typename Component>
    void attach(Component *component)
    {
        connect(component, &Component::sendRequest, this, &SimBus::sendRequest);
        connect(this, &SimBus::onResponse, component, &Component::onResponse);
    }

public slots:
    void sendRequest(QModbusRequest request, quint64 *pReqId);

signals:
    void onResponse(qulonglong reqId, QString err, ModbusPelkPdu *pPelkPdu);
    void onTimeoutError();

private:
    void answer(quint64 reqId, const QModbusRequest &request);

    SimInstrument *m_instrument;
    quint64 m_counter = 0;
};
