#pragma once

#include "modbus/server/qmodbusexceptionresponse.h"
#include "modbus/server/qmodbusserver.h"

#include <QByteArray>
#include <QHash>

#include <array>

// Serial-line communication event bytes: a receive or send event with its
// flags, or one of the two plain events.
namespace QModbusCommEvent {
enum : quint8 {
    CommunicationRestart = 0x00,
    EnteredListenOnlyMode = 0x04,

    SendEvent = 0x40,
    ReadExceptionSent = 0x01,
    ServerAbortExceptionSent = 0x02,
    ServerBusyExceptionSent = 0x04,
    ServerProgramNAKExceptionSent = 0x08,
    SendInListenOnlyMode = 0x20,

    ReceiveEvent = 0x80,
    CommunicationError = 0x02,
    CharacterOverrun = 0x10,
    ReceiveInListenOnlyMode = 0x20,
    BroadcastReceived = 0x40
};
}

// State of a server and the handlers of every function code. A transport
// derives its own state from this one.
class QModbusServerPrivate
{
public:
    // Indexes are the diagnostics sub-functions that return them.
    enum Counter {
        CommEvent = 1,
        BusMessage = 11,
        BusCommunicationError = 12,
        BusExceptionError = 13,
        ServerMessage = 14,
        ServerNoResponse = 15,
        ServerNAK = 16,
        ServerBusy = 17,
        BusCharacterOverrun = 18
    };
    static constexpr int CounterCount = 20;
    static constexpr int MaxEventLog = 64;

    QModbusServerPrivate() = default;
    virtual ~QModbusServerPrivate();
    QModbusServerPrivate(const QModbusServerPrivate &) = delete;
    QModbusServerPrivate &operator=(const QModbusServerPrivate &) = delete;

    void incrementCounter(Counter counter) { ++counters[std::size_t(counter)]; }
    quint16 counter(int index) const { return counters[std::size_t(index)]; }
    void resetCounters() { counters.fill(0); }
    // Newest first; the oldest goes once the log is full.
    void storeModbusCommEvent(quint8 event);
    QByteArray eventLog() const { return commEventLog; }

    bool isListenOnly() const;
    // An option read as a 16-bit value; 0 when it does not convert.
    quint16 option16(int option) const;

    QModbusResponse processRequest(const QModbusPdu &request);
    // Whether one of the handlers below takes the request's function (for
    // code 43, its MEI type): true where processRequest answers by the
    // request's data, false where it refuses the function or leaves it to
    // processPrivateRequest.
    bool servesFunction(const QModbusPdu &request) const;

    QModbusServer *q_ptr = nullptr;
    int serverAddress = 1;
    std::array<quint16, CounterCount> counters{};
    QHash<int, QVariant> options;
    QModbusDataUnitMap modbusDataUnitMap;
    QByteArray commEventLog;

private:
    QModbusResponse processReadCoilsRequest(const QModbusRequest &request);
    QModbusResponse processReadDiscreteInputsRequest(const QModbusRequest &request);
    QModbusResponse processReadHoldingRegistersRequest(const QModbusRequest &request);
    QModbusResponse processReadInputRegistersRequest(const QModbusRequest &request);
    // The four read functions: one table, start and quantity each.
    QModbusResponse readTable(const QModbusRequest &request, QModbusDataUnit::RegisterType type);
    QModbusResponse processWriteSingleCoilRequest(const QModbusRequest &request);
    QModbusResponse processWriteSingleRegisterRequest(const QModbusRequest &request);
    QModbusResponse writeSingle(const QModbusRequest &request, QModbusDataUnit::RegisterType type);
    QModbusResponse processReadExceptionStatusRequest(const QModbusRequest &request);
    QModbusResponse processDiagnosticsRequest(const QModbusRequest &request);
    QModbusResponse processGetCommEventCounterRequest(const QModbusRequest &request);
    QModbusResponse processGetCommEventLogRequest(const QModbusRequest &request);
    QModbusResponse processWriteMultipleCoilsRequest(const QModbusRequest &request);
    QModbusResponse processWriteMultipleRegistersRequest(const QModbusRequest &request);
    QModbusResponse writeMultiple(const QModbusRequest &request, QModbusDataUnit::RegisterType type);
    QModbusResponse processReportServerIdRequest(const QModbusRequest &request);
    QModbusResponse processMaskWriteRegisterRequest(const QModbusRequest &request);
    QModbusResponse processReadWriteMultipleRegistersRequest(const QModbusRequest &request);
    QModbusResponse processReadFifoQueueRequest(const QModbusRequest &request);
    QModbusResponse processEncapsulatedInterfaceTransportRequest(const QModbusRequest &request);

    // Whether a range of a table can be read: data() of it succeeds.
    bool readable(QModbusDataUnit::RegisterType type, int start, int count) const;
};
