#pragma once

#include "modbus/qmodbuspdu.h"

#include <QMenu>

class ModbusPelkPdu;

// The instrument's operating modes as a menu: one entry per mode (text
// "id: name", property "Id"), the current one checked. Choosing an entry
// switches the instrument to that mode; stop(), startOnce() and startAuto()
// send the run commands. A failed command shows a critical box.
class ModesList : public QMenu
{
    Q_OBJECT

public:
    static constexpr int RecordSize = 69;

    explicit ModesList(QMenu *parent = nullptr);
    ~ModesList() override;

    // Empties the menu and reads the modes block; onReload tells the end.
    void reload();
    void setCurrentMode(qint64 id);
    // Text of the first checked entry, or "".
    QString getCurrentModeName() const;
    void checkLabelRefresh();

public slots:
    void stop();
    void startOnce();
    void startAuto();

signals:
    void sendRequest(QModbusRequest request, quint64 *pReqId);
    // Fed by the request bus; relayed to the command handler and the block read.
    void onResponse(qulonglong reqId, QString err, ModbusPelkPdu *pPelkPdu);
    // A modes load ended: "" on success, else the reason (the menu stays empty).
    void onReload(QString err);

private slots:
    void onModeSelect();
    void onLoadBlob(qulonglong reqId, QString err, QByteArray *pBlobData);
    void onSetModeResponse(qulonglong reqId, QString err, ModbusPelkPdu *pPelkPdu);

private:
    void sendCommand(const QModbusRequest &request);

    qint64 currentMode = 0;
    quint64 blobReqId = 0;
    quint64 cmdReqId = 0;
};
