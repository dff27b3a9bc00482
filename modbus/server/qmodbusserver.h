/*
 * Declares the transport-independent server surface. The Option enum holds the built-in settings,
 * with user options from 0x100 up. The register map is keyed by table. The public data and setData
 * route through the protected virtual readData and writeData, and dataWritten reports a write that
 * changed something. The state lives in QModbusServerPrivate, owned through d_ptr.
 */
#pragma once

#include "modbus/qmodbusdataunit.h"
#include "modbus/qmodbusdevice.h"
#include "modbus/qmodbuspdu.h"

#include <QMap>
#include <QVariant>

#include <memory>

class QModbusServerPrivate;

using QModbusDataUnitMap = QMap<QModbusDataUnit::RegisterType, QModbusDataUnit>;

// Transport-independent half of a Modbus slave: the register map, the
// options, the serial-line diagnostics, and one request PDU turned into one
// response PDU. The transports frame the bytes and call processRequest.
class QModbusServer : public QModbusDevice
{
    Q_OBJECT

public:
    enum Option {
        DiagnosticRegister,
        ExceptionStatusOffset,
        DeviceBusy,
        AsciiInputDelimiter,
        ListenOnlyMode,
        ServerIdentifier,
        RunIndicatorStatus,
        AdditionalData,
        DeviceIdentification,
        // setValue stores any option from here up unchecked.
        UserOption = 0x100
    };
    Q_ENUM(Option)

    explicit QModbusServer(QObject *parent = nullptr);
    ~QModbusServer() override;

    int serverAddress() const;
    void setServerAddress(int serverAddress);

    virtual bool setMap(const QModbusDataUnitMap &map);
    // QModbusRtuSerialSlave overrides this.
    virtual bool processesBroadcast() const { return false; }
    virtual QVariant value(int option) const;
    virtual bool setValue(int option, const QVariant &value);

    // With a negative start address, the whole stored unit is returned.
    bool data(QModbusDataUnit *newData) const;
    bool setData(const QModbusDataUnit &unit);
    bool setData(QModbusDataUnit::RegisterType table, quint16 address, quint16 data);
    bool data(QModbusDataUnit::RegisterType table, quint16 address, quint16 *data) const;

signals:
    // Carries the requested start and count, not only the values that changed.
    void dataWritten(QModbusDataUnit::RegisterType table, int address, int size);

protected:
    QModbusServer(QModbusServerPrivate &dd, QObject *parent = nullptr);

    // Overrides receive every access made by data, setData and the request handlers.
    virtual bool writeData(const QModbusDataUnit &unit);
    virtual bool readData(QModbusDataUnit *newData) const;
    virtual QModbusResponse processRequest(const QModbusPdu &request);
    // Called for function codes the private handlers leave alone.
    virtual QModbusResponse processPrivateRequest(const QModbusPdu &request);

    QModbusServerPrivate *d_func() const { return d_ptr.get(); }

private:
    // The private handlers call the protected processPrivateRequest through q_ptr.
    friend class QModbusServerPrivate;
    std::unique_ptr<QModbusServerPrivate> d_ptr;
};

Q_DECLARE_METATYPE(QModbusDataUnit::RegisterType)
