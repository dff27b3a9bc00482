#pragma once

#include <QCoreApplication>
#include <QString>

// A check shared by the owners of block reads (modes, options).
class BlockCheck
{
    Q_DECLARE_TR_FUNCTIONS(BlockCheck)

public:
    // A message when the block is not a whole number of records, else empty.
    static QString sizeError(const QByteArray &block, int recordSize);
};
