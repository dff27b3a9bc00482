#pragma once

#include "device/LoadState.h"
#include "device/OptionsParam.h"
#include "modbus/qmodbuspdu.h"

#include <QList>
#include <QMap>
#include <QObject>

class ModbusPelkPdu;

// The instrument's options by id, read as one block of 77-byte records.
// A load that succeeds replaces the whole list; a failed one keeps the list
// as it was and writes the reason to the debug log.
class OptionsList : public QObject, public QMap<qint64, OptionsParam>
{
    Q_OBJECT

public:
    static constexpr int RecordSize = 77;

    explicit OptionsList(QObject *parent = nullptr);
    ~OptionsList() override;

    void load();
    // The options of a whole block: "" and the two filled, else why the
    // block is not one, and both left as they were.
    static QString decode(const QByteArray &block, QMap<qint64, OptionsParam> *options, QList<int> *groups);
    // A read made elsewhere of the whole block replaces the list, as a load does.
    void take(const QMap<qint64, OptionsParam> &options, const QList<int> &groups);
    // End of the block read started by load(); owns pBlobData.
    void onLoadOptions(qulonglong id, QString err, QByteArray *pBlobData);

    QList<int> groups; // in order of first appearance
    quint64 reqId = 0;
    LoadState loadState = LoadState::NotStarted;

public slots:
    QString optionName(qulonglong id);

signals:
    void sendRequest(QModbusRequest request, quint64 *pReqId);
    void onResponse(qulonglong reqId, QString err, ModbusPelkPdu *pPelkPdu);
    // A load has brought the instrument's options.
    void loaded();
};
