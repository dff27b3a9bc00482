#include "BlockCheck.h"

#include "link/ModbusPelkPdu.h"

QString BlockCheck::answerError(const QString &err, const ModbusPelkPdu *pdu, MbPelkPdu::SubRequestCode subCode)
{
    if (!err.isEmpty() || !pdu)
        return err;
    if (pdu->rawFunctionCode() != QModbusPdu::PelkFrame || pdu->pelkCode != MbPelkPdu::SubRequest
        || pdu->SubCode != subCode)
        return tr("Неверный ответ на чтение блока: код %1/%2 вместо 9/%3.")
            .arg(int(pdu->pelkCode))
            .arg(int(pdu->SubCode))
            .arg(int(subCode));
    return QString();
}

QString BlockCheck::sizeError(const QByteArray &block, int recordSize)
{
    if (recordSize > 0 && block.size() % recordSize == 0)
        return QString();
    return tr("Неверный размер блока: %1 байт не делится на записи по %2 байт.").arg(block.size()).arg(recordSize);
}
