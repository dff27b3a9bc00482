// Arbitrary bytes through the server side: as a request PDU to
// processRequest, as RTU input and as a TCP stream whose frames are answered
// in turn, and as an identification answer.
#include "modbus/server/modbusserverframing.h"
#include "modbus/server/qmodbusdeviceidentification.h"
#include "modbus/server/qmodbusserver.h"
#include "modbus/server/qmodbusserver_p.h"

#include <cstddef>
#include <cstdint>

namespace {

// A server with every table and an identification; restarts always work.
class FuzzServer : public QModbusServer
{
public:
    FuzzServer()
    {
        QModbusDataUnitMap map;
        map.insert(QModbusDataUnit::Coils, QModbusDataUnit(QModbusDataUnit::Coils, 0, 2000));
        map.insert(QModbusDataUnit::DiscreteInputs, QModbusDataUnit(QModbusDataUnit::DiscreteInputs, 10, 100));
        map.insert(QModbusDataUnit::InputRegisters, QModbusDataUnit(QModbusDataUnit::InputRegisters, 0, 130));
        // The FIFO count at 0 must not exceed 31 to be read whole.
        map.insert(QModbusDataUnit::HoldingRegisters, QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 0, 300));
        setMap(map);
        QModbusDeviceIdentification id;
        id.insert(0, "vendor");
        id.insert(1, "code");
        id.insert(2, "1.0");
        id.insert(0x80, QByteArray(200, 'x'));
        setValue(DeviceIdentification, QVariant::fromValue(id));
    }

    QModbusResponse answer(const QModbusPdu &request)
    {
        (void)d_func()->servesFunction(request);
        const QModbusResponse response = processRequest(request);
        (void)response.isValid();
        return response;
    }

protected:
    bool open() override
    {
        setState(ConnectedState);
        return true;
    }
    void close() override { setState(UnconnectedState); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    FuzzServer server;

    if (!bytes.isEmpty())
        server.answer(QModbusRequest(QModbusPdu::FunctionCode(quint8(bytes.at(0))), bytes.mid(1)));

    const ModbusServerFraming::RtuFrame rtu = ModbusServerFraming::readRtuFrame(bytes);
    if (rtu.status == ModbusServerFraming::RtuFrame::Complete)
        server.answer(rtu.request);

    for (int offset = 0;;) {
        const ModbusServerFraming::TcpFrame tcp = ModbusServerFraming::readTcpFrame(bytes, offset);
        if (tcp.status == ModbusServerFraming::TcpFrame::NeedMore)
            break;
        if (tcp.status == ModbusServerFraming::TcpFrame::Complete)
            server.answer(tcp.request);
        offset += tcp.size;
    }

    (void)QModbusDeviceIdentification::fromByteArray(bytes);
    return 0;
}
