/*
 * Carries requests from attached components to the simulated instrument and turns its outcome into
 * onResponse, using the link's own error texts for timeouts and exceptions.
 */
#include "SimBus.h"

#include "SimInstrument.h"
#include "link/ModbusPelkPdu.h"

#include <QTimer>

SimBus::SimBus(SimInstrument *instrument, QObject *parent)
    : QObject(parent), m_instrument(instrument)
{
}

void SimBus::sendRequest(QModbusRequest request, quint64 *pReqId)
{
    // The id is counted and handed back before any answer, so a synchronous onResponse reaches a
    // caller that already knows its id.
    const quint64 reqId = ++m_counter;
    if (pReqId)
        *pReqId = reqId;
    const QByteArray data = request.data();
    // A non-empty deferredCodes decides by the code byte at index 2 alone; a frame of two bytes or
    // fewer is then answered at once.
    const bool later = deferredCodes.isEmpty() ? deferred
                                               : data.size() > 2 && deferredCodes.contains(quint8(data.at(2)));
    if (later)
        QTimer::singleShot(0, this, [this, reqId, request] { answer(reqId, request); });
    else
        answer(reqId, request);
}

void SimBus::answer(quint64 reqId, const QModbusRequest &request)
{
    // An outcome without a response, whatever fault caused it, is reported as a timeout.
    const SimInstrument::Outcome outcome = m_instrument->handle(request);
    if (!outcome.response) {
        emit onTimeoutError();
        emit onResponse(reqId, QStringLiteral("%1:Response timeout from device on slaveId 1: Request timeout. (code: 0x5). ").arg(reqId), nullptr);
        return;
    }
    if (outcome.response->isException()) {
        const int exception = outcome.response->dataSize() > 0 ? quint8(outcome.response->data().at(0)) : 255;
        emit onResponse(reqId,
                        QStringLiteral("%1:Response Error from device on slaveId 1: Modbus Exception Response. "
                                       "(Modbus exception: 0x%2). ")
                            .arg(reqId)
                            .arg(exception, 0, 16),
                        nullptr);
        return;
    }
    // The PDU lives only until this method returns, so receivers must use the pointer within the
    // emission.
    ModbusPelkPdu pdu(*outcome.response);
    emit onResponse(reqId, QString(), &pdu);
}
