#pragma once

#include "link/Worker.h"
#include "modbus/qmodbusrtuserialmaster.h"
#include "modbus/qmodbustcpclient.h"

#include <QObject>
#include <QString>

class DialogModbusConnect;
class ModbusCfg;
class ModbusPelkPdu;
class QTimer;
class QWidget;

// Owns the link to the instrument: opens what the connection dialog asks
// for, retries while it cannot be opened or has been lost, identifies the
// instrument once the link is up and publishes what it learned as
// application properties ("DeviceModel", "DeviceType", "DeviceSn", ...).
class ModbusConnect : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultResponseTimeoutMs = 4000;
    static constexpr int DefaultRetryMs = 5000;

    // parent: the main window; it also parents the connection dialog.
    explicit ModbusConnect(QWidget *parent);
    ~ModbusConnect() override;

    // The clients' response time-out and the pause before each open attempt.
    void setTimings(int responseTimeoutMs, int retryMs);

    // Set when the device reports the connected state; cleared only by a new
    // connect command.
    bool established = false;
    // rtuMaster, tcpClient or null.
    QModbusClient *device = nullptr;

public slots:
    void sendRequest(QModbusRequest request, quint64 *pReqId);
    void on_connectCommand();

signals:
    // Every answer of the worker; the identification handler has seen it first.
    void onResponse(qulonglong reqId, QString err, ModbusPelkPdu *pPelkPdu);
    void sendToStatusLine(QString message);
    void openDialogConnect();
    // The instrument was identified; its properties are set.
    void onConnect();
    // A request timed out (before its answer reaches the components), so a
    // step that failed can tell a time-out from a refusal.
    void onTimeoutError();
    // The link that was up has gone down (dropped, closed, or closed to be
    // opened again after a time-out): until the next onConnect nothing on
    // the line is known to be the instrument identified before.
    void linkLost();

private slots:
    void reconnect();
    void onConnectionError(QModbusDevice::Error error);
    void onStateChanged(QModbusDevice::State state);
    void onDeviceDetect(qulonglong reqId, QString err, ModbusPelkPdu *pPelkPdu);
    void onOpenDialogConnect();

private:
    void armReconnect();

    bool retrying = false;
    // The device is in the connected state.
    bool linkUp = false;
    Worker worker;
    quint64 detectReqId = 0;
    bool closing = false;
    QWidget *parentWidget;
    DialogModbusConnect *dialog = nullptr;
    ModbusCfg *cfg = nullptr;
    // Destroyed in reverse order: the TCP client first, then the RTU master.
    QModbusRtuSerialMaster rtuMaster;
    QModbusTcpClient tcpClient;
    QTimer *reconnectTimer = nullptr;

    int retryMs = DefaultRetryMs;
    // Status-line spinner position; one step per open attempt.
    int penStep = 0;
    // Connection errors seen, shown with each error.
    quint16 callCounter = 0;
};
