#pragma once

#include "link/MbPelkCodes.h"

#include <QCoreApplication>
#include <QString>

class ModbusPelkPdu;

// Checks shared by the owners of block reads (modes, options).
class BlockCheck
{
    Q_DECLARE_TR_FUNCTIONS(BlockCheck)

public:
    // The error text to hand on to the block reader with an answer: `err`
    // when the bus reported one, a message when the answer is not a chunk of
    // the block asked for (code 9 with `subCode`), otherwise empty.
    static QString answerError(const QString &err, const ModbusPelkPdu *pdu, MbPelkPdu::SubRequestCode subCode);

    // A message when the block is not a whole number of records, else empty.
    static QString sizeError(const QByteArray &block, int recordSize);
};
