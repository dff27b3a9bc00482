#pragma once

#include "modbus/qmodbuspdu.h"

#include <QVector>
#include <QWidget>

class InstantList;
class ModbusPelkPdu;
class QCheckBox;
class QPushButton;

// The valve row of the main window: eight valve boxes and, for the oxygen
// analysers, the measuring-range button. Shows the states after each poll
// and switches a valve or the range when clicked.
class Valves : public QWidget
{
    Q_OBJECT

public:
    explicit Valves(QWidget *parent = nullptr);
    ~Valves() override;

    // Takes the boxes and the range button among the direct children, in
    // their order, and keeps the instant list that the states come from.
    void init(InstantList *instants);
    // After a poll: visibility by instrument kind, then the states (a
    // Vantor is asked for them instead). Hides QWidget::update.
    void update();

    // Box i from bit i of the byte.
    void setState(unsigned char states);
    // Box i from bit 0 of byte i of the word.
    void setState(unsigned long long states);

public slots:
    void onResponse(qulonglong reqId, QString err, ModbusPelkPdu *pPelkPdu);

signals:
    void sendRequest(QModbusRequest request, quint64 *pReqId);

private slots:
    void onValveClicked(bool checked);
    void onRangeClicked(bool checked);

private:
    void sendCanals(quint32 value, quint32 index, quint64 *pReqId);
    void applyCanalsAnswer(const ModbusPelkPdu *pdu);
    qint64 instantValue(long long id) const;
    void showRequestError(const QString &err);

    QVector<QCheckBox *> checkBoxes;
    QPushButton *rangeButton = nullptr;
    quint64 canalsReqId = 0; // the last valve switch
    quint64 rangeReqId = 0;
    // The state query has its own number, so that a query sent while a
    // switch is in flight does not make the switch's answer unrecognised.
    quint64 queryReqId = 0;
    InstantList *instants = nullptr;
    int deviceType = -1;
};
