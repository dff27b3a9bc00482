#include "ModbusConnect.h"

#include "link/DeviceType.h"
#include "link/DialogModbusConnect.h"
#include "link/MbPelkPdu.h"
#include "link/ModbusCfg.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaEnum>
#include <QSerialPort>
#include <QTimer>
#include <QWidget>

#include <utility>

ModbusConnect::ModbusConnect(QWidget *parent)
    : QObject(parent), worker(this), parentWidget(parent)
{
    rtuMaster.setTimeout(DefaultResponseTimeoutMs);
    tcpClient.setTimeout(DefaultResponseTimeoutMs);

    connect(&rtuMaster, &QModbusDevice::errorOccurred, this, &ModbusConnect::onConnectionError);
    connect(&tcpClient, &QModbusDevice::errorOccurred, this, &ModbusConnect::onConnectionError);
    connect(&rtuMaster, &QModbusDevice::stateChanged, this, &ModbusConnect::onStateChanged);
    connect(&tcpClient, &QModbusDevice::stateChanged, this, &ModbusConnect::onStateChanged);

    cfg = new ModbusCfg;
    cfg->loadFromFile();

    dialog = new DialogModbusConnect(parentWidget, cfg);
    connect(dialog, &DialogModbusConnect::sendToStatusLine, this, &ModbusConnect::sendToStatusLine);
    connect(dialog, &DialogModbusConnect::startConnect, this, &ModbusConnect::on_connectCommand);
    connect(this, &ModbusConnect::openDialogConnect, this, &ModbusConnect::onOpenDialogConnect);

    reconnectTimer = new QTimer(this);
    reconnectTimer->setObjectName(QStringLiteral("ReconnectTimer"));
    reconnectTimer->setSingleShot(true);
    connect(reconnectTimer, &QTimer::timeout, this, &ModbusConnect::reconnect);
    connect(&worker, &Worker::onTimeoutError, this, &ModbusConnect::reconnect);
    connect(&worker, &Worker::onTimeoutError, this, &ModbusConnect::onTimeoutError);
    // The identification handler sees every answer before the other receivers.
    connect(&worker, &Worker::onResponse, this, &ModbusConnect::onDeviceDetect);
    connect(&worker, &Worker::onResponse, this, &ModbusConnect::onResponse);
}

ModbusConnect::~ModbusConnect()
{
    closing = true;
    reconnectTimer->stop();
    // Closing the clients below aborts the pending replies and changes their
    // states. By now the receivers of our signals may be half destroyed (the
    // main window takes us down with its components), so nothing of that may
    // reach them: cut the worker and the clients off from this object first.
    disconnect(&worker, nullptr, this, nullptr);
    disconnect(&rtuMaster, nullptr, this, nullptr);
    disconnect(&tcpClient, nullptr, this, nullptr);
    delete dialog;
    delete cfg;
}

void ModbusConnect::setTimings(int responseTimeoutMs, int newRetryMs)
{
    rtuMaster.setTimeout(responseTimeoutMs);
    tcpClient.setTimeout(responseTimeoutMs);
    retryMs = newRetryMs;
}

void ModbusConnect::sendRequest(QModbusRequest request, quint64 *pReqId)
{
    worker.sendRequest(request, pReqId);
}

void ModbusConnect::armReconnect()
{
    reconnectTimer->start(retryMs);
}

void ModbusConnect::on_connectCommand()
{
    established = false;
    reconnectTimer->stop();
    if (device)
        device->disconnectDevice();
    device = nullptr;
    if (!dialog->isHidden())
        dialog->hide();

    int serverAddress = cfg->modbusAddress;
    switch (cfg->connectType) {
    case 0:
        device = &rtuMaster;
        // The dialog stores "name - manufacturer"; the port is the name.
        rtuMaster.setConnectionParameter(QModbusDevice::SerialPortNameParameter,
                                         cfg->serialPort.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty));
        rtuMaster.setConnectionParameter(QModbusDevice::SerialParityParameter, QSerialPort::NoParity);
        rtuMaster.setConnectionParameter(QModbusDevice::SerialBaudRateParameter, cfg->bitRate);
        rtuMaster.setConnectionParameter(QModbusDevice::SerialDataBitsParameter, QSerialPort::Data8);
        rtuMaster.setConnectionParameter(QModbusDevice::SerialStopBitsParameter, QSerialPort::OneStop);
        break;
    case 1:
        device = &tcpClient;
        tcpClient.setConnectionParameter(QModbusDevice::NetworkPortParameter, cfg->ipPort);
        tcpClient.setConnectionParameter(QModbusDevice::NetworkAddressParameter,
                                         QStringLiteral("%1.%2.%3.%4")
                                             .arg(cfg->ipAddress1)
                                             .arg(cfg->ipAddress2)
                                             .arg(cfg->ipAddress3)
                                             .arg(cfg->ipAddress4));
        // The instrument answers Modbus TCP as unit 10.
        serverAddress = 10;
        break;
    default:
        break;
    }
    worker.init(device, serverAddress);
    armReconnect();
}

void ModbusConnect::reconnect()
{
    static const QString pen[] = {QStringLiteral("|"), QStringLiteral("/"), QStringLiteral("-"),
                                  QStringLiteral("\\")};
    penStep = (penStep + 1) % 4;

    if (!device) {
        // A connection type the program does not know: nothing to open, and
        // nothing will change until the next connect command.
        emit sendToStatusLine(tr("Тип соединения не выбран: соединение не открывается."));
        return;
    }
    if (device->connectDevice()) {
        // Settings reach the file only once a connection with them is opened.
        cfg->saveToFile();
        return;
    }
    // Also the way a live link is dropped after a time-out or a failed
    // identification: it is opened again on the next attempt.
    device->disconnectDevice();
    retrying = true;
    QString text = pen[penStep] + tr(" Соединение с Modbus линией устанавливается.");
    if (!device->errorString().isEmpty())
        text += tr(" Ошибка: ") + device->errorString();
    emit sendToStatusLine(text);
    armReconnect();
}

void ModbusConnect::onStateChanged(QModbusDevice::State state)
{
    qDebug() << "onStateChanged: " << state;
    if (state != QModbusDevice::ConnectedState && std::exchange(linkUp, false))
        emit linkLost();
    QString text;
    switch (state) {
    case QModbusDevice::ConnectingState:
        text = tr("Соединение устанавливается.");
        break;
    case QModbusDevice::ConnectedState:
        reconnectTimer->stop();
        retrying = false;
        established = true;
        linkUp = true;
        worker.sendRequest(QModbusRequest(MbPelkPdu::toPdu(MbPelkPdu::ReqGetCRC())), &detectReqId);
        text = tr("Соединение установлено.");
        break;
    case QModbusDevice::UnconnectedState:
        // Before the link was ever up the user is asked again; after that
        // the retries go on without the dialog.
        if (!closing && !established) {
            reconnectTimer->stop();
            dialog->show();
        }
        text = tr("Соединение разорвано.");
        break;
    case QModbusDevice::ClosingState:
        text = tr("Соединение закрывается.");
        break;
    }
    emit sendToStatusLine(text);
}

void ModbusConnect::onConnectionError(QModbusDevice::Error error)
{
    const QLatin1String key(QMetaEnum::fromType<QModbusDevice::Error>().valueToKey(error));
    qDebug() << key << ", counter : " << callCounter;
    emit sendToStatusLine(tr("Ошибка соединения : ") + key + QLatin1Char(',') + tr("счётчик") + QStringLiteral(" : ")
                          + QString::number(callCounter));
    ++callCounter;
    if (retrying || established)
        armReconnect();
}

void ModbusConnect::onDeviceDetect(qulonglong reqId, QString err, ModbusPelkPdu *pPelkPdu)
{
    if (reqId == 0 || reqId != detectReqId)
        return;
    detectReqId = 0;

    // Only a whole identification answer counts: a broadcast's empty answer,
    // an exception, another request's answer or a short one set nothing up.
    MbPelkPdu::RespGetCrc answer;
    QString status = err;
    if (err.isEmpty()) {
        const QString decodeError = MbPelkPdu::fromPdu(pPelkPdu, &answer);
        if (!decodeError.isEmpty())
            status = tr("Ответ прибора на запрос опознания не принят: ") + decodeError;
    }
    const bool identified = status.isEmpty();

    if (identified) {
        qDebug() << "onDeviceDetect: crcResponse->model:" << answer.model;
        for (int i = 0; i < answer.scripts.size(); ++i)
            qDebug() << "onDeviceDetect: script name " + QString::number(i) + ":" + answer.scripts.at(i).name;
        qApp->setProperty("DeviceModel", answer.model);
        qApp->setProperty("DeviceType", DeviceType::fromModel(answer.model));
        qApp->setProperty("DeviceSn", answer.serial);
        qApp->setProperty("DeviceVersion", int(answer.version));
        qApp->setProperty("DeviceSubVersion", int(answer.subVersion));
        qApp->setProperty("DeviceDate", answer.date);
        qApp->setProperty("DeviceCrc", answer.crc);
        status = tr("Установлена связь с ") + answer.model + QStringLiteral(", SN: ") + answer.serial;
    }
    emit sendToStatusLine(status);

    if (established && identified)
        emit onConnect();
    else
        armReconnect();
}

void ModbusConnect::onOpenDialogConnect()
{
    dialog->show();
}
