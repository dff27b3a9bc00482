/*
 * Fills the modes menu from one block read through a ModbusBlob, and sends mode and run commands
 * over the same request bus. reload() wires a fresh blob to this menu's signals, and onLoadBlob
 * turns each 69-byte record into an entry tagged with its id. checkLabelRefresh marks the entry
 * whose id is currentMode. Block and command answers both arrive through onResponse, and each
 * handler keeps only answers whose id matches its own stored request id.
 */
#include "ModesList.h"

#include "device/BlockCheck.h"
#include "link/LeReader.h"
#include "link/MbPelkPdu.h"
#include "link/ModbusBlob.h"

#include <QMessageBox>

#include <memory>

ModesList::ModesList(QMenu *parent)
    : QMenu(parent)
{
    connect(this, &ModesList::onResponse, this, &ModesList::onSetModeResponse);
}

ModesList::~ModesList() = default;

void ModesList::reload()
{
    clear();
    // Resetting lets a later setCurrentMode apply a nonzero id that equals the mode held before
    // the reload.
    currentMode = 0;

    auto *blob = new ModbusBlob(MbPelkPdu::SubRequest, MbPelkPdu::GetRegimes, 0, RecordSize);
    connect(blob, &ModbusBlob::sendRequest, this, &ModesList::sendRequest);
    connect(this, &ModesList::onResponse, blob, &ModbusBlob::onResponse);
    connect(blob, &ModbusBlob::onLoaded, this, &ModesList::onLoadBlob);
    blob->load(&blobReqId);
}

void ModesList::onLoadBlob(qulonglong reqId, QString err, QByteArray *pBlobData)
{
    // Takes the block at once, so it is freed on every return, answers to other requests included.
    const std::unique_ptr<QByteArray> block(pBlobData);
    if (reqId == 0 || reqId != blobReqId)
        return;
    if (err.isEmpty() && !block)
        err = tr("Список режимов не получен.");
    if (err.isEmpty())
        err = BlockCheck::sizeError(*block, RecordSize);
    if (!err.isEmpty()) {
        emit onReload(err);
        return;
    }

    LeReader in(*block);
    // A tail shorter than a record is left unread; each record is an 8-byte id followed by a
    // 61-byte name.
    while (in.remaining() >= RecordSize) {
        const qint64 id = in.readI64();
        const QString name = in.readText(61);
        QAction *action = addAction(QStringLiteral("%1: %2").arg(QString::number(id), name));
        action->setProperty("Id", QVariant(qlonglong(id)));
        connect(action, &QAction::triggered, this, &ModesList::onModeSelect);
    }
    emit onReload(QString());
}

void ModesList::setCurrentMode(qint64 id)
{
    if (id == currentMode)
        return;
    currentMode = id;
    checkLabelRefresh();
}

QString ModesList::getCurrentModeName() const
{
    const QList<QAction *> entries = actions();
    for (const QAction *action : entries) {
        if (action->isChecked())
            return action->text();
    }
    return QString();
}

void ModesList::checkLabelRefresh()
{
    const QList<QAction *> entries = actions();
    for (QAction *action : entries) {
        if (action->property("Id").toLongLong() == currentMode) {
            // Only the current entry stays checkable, so getCurrentModeName finds it; when no id
            // matches, nothing is checked.
            action->setCheckable(true);
            action->setChecked(true);
        } else {
            action->setChecked(false);
            action->setCheckable(false);
        }
    }
}

void ModesList::stop()
{
    sendCommand(QModbusRequest(MbPelkPdu::toPdu(MbPelkPdu::ReqStopRegime{})));
}

void ModesList::startOnce()
{
    MbPelkPdu::ReqStartRegime request;
    request.mode = 0;
    sendCommand(QModbusRequest(MbPelkPdu::toPdu(request)));
}

void ModesList::startAuto()
{
    MbPelkPdu::ReqStartRegime request;
    request.mode = 1;
    sendCommand(QModbusRequest(MbPelkPdu::toPdu(request)));
}

void ModesList::onModeSelect()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    currentMode = action->property("Id").toLongLong();
    MbPelkPdu::ReqSetRegime request;
    request.id = currentMode;
    sendCommand(QModbusRequest(MbPelkPdu::toPdu(request)));
    // Shown as current at once; the next poll tells what the instrument took.
    checkLabelRefresh();
}

void ModesList::sendCommand(const QModbusRequest &request)
{
    emit sendRequest(request, &cmdReqId);
}

void ModesList::onSetModeResponse(qulonglong reqId, QString err, ModbusPelkPdu *)
{
    // Only a failing answer to the last command sent is shown; success stays silent.
    if (reqId == 0 || reqId != cmdReqId || err.isEmpty())
        return;
    QMessageBox box(QMessageBox::Critical, tr("Ошибка переключения режима!"), err, QMessageBox::Ok, this);
    box.exec();
}
