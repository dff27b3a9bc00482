/*
 * Sends one set-time request carrying the local time, shows the outcome in a message box over the
 * parent widget, then deletes itself once its own answer has come.
 */
#include "SetTime.h"

#include "link/MbPelkPdu.h"

#include <QDateTime>
#include <QMessageBox>

// Made without a QObject parent; the widget only parents the boxes, and deleteLater ends the
// object.
SetTime::SetTime(QWidget *parentWidget)
    : QObject(nullptr), parentWidget(parentWidget)
{
}

SetTime::~SetTime() = default;

void SetTime::start()
{
    start(QDateTime::currentDateTime());
}

void SetTime::start(const QDateTime &localTime)
{
    emit sendRequest(QModbusRequest(MbPelkPdu::toPdu(MbPelkPdu::ReqSetTime{}, localTime)), &reqId);
}

void SetTime::onResponse(qulonglong id, QString err, ModbusPelkPdu *pPelkPdu)
{
    // Answers to other requests are ignored and keep the object alive for its own answer.
    if (id == 0 || id != reqId)
        return;
    // Only the clock setting's own answer says it was done.
    if (err.isEmpty() && (!pPelkPdu || pPelkPdu->pelkCode != MbPelkPdu::SetTime))
        err = tr("Ответ прибора не на запрос установки времени.");
    if (err.isEmpty()) {
        QMessageBox box(QMessageBox::Information, tr("Синхронизация времени."), tr("Синхронизация выполнена успешно"),
                        QMessageBox::Ok, parentWidget);
        box.exec();
    } else {
        QMessageBox box(QMessageBox::Critical, tr("Ошибка синхронизации времени!"), err, QMessageBox::Ok,
                        parentWidget);
        box.exec();
    }
    // Reached only after this object's own answer; if that answer never comes, the object stays
    // alive.
    deleteLater();
}
