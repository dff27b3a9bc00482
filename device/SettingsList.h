#pragma once

#include "device/LoadState.h"
#include "modbus/qmodbuspdu.h"

#include <QObject>

class ModbusPelkPdu;

// The instrument's contract hour and power-on mode. A failed load keeps the
// values as they were and writes the reason to the debug log; a reader
// takes them as the instrument's only while loadState is Done.
class SettingsList : public QObject
{
    Q_OBJECT

public:
    explicit SettingsList(QObject *parent = nullptr);
    ~SettingsList() override;

    void load();

    qint64 contractHour = 0;
    qint64 startRegimeId = 0;
    quint64 reqId = 0;
    LoadState loadState = LoadState::NotStarted;

public slots:
    void onResponse(qulonglong reqId, QString err, ModbusPelkPdu *pPelkPdu);

signals:
    void sendRequest(QModbusRequest request, quint64 *pReqId);
    // A load has brought the instrument's settings.
    void loaded();
};
