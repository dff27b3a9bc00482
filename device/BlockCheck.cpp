/*
 * Returns an empty message when the block splits into whole records of a positive size, else a
 * message naming both sizes.
 */
#include "BlockCheck.h"

QString BlockCheck::sizeError(const QByteArray &block, int recordSize)
{
    if (recordSize > 0 && block.size() % recordSize == 0)
        return QString();
    return tr("Неверный размер блока: %1 байт не делится на записи по %2 байт.").arg(block.size()).arg(recordSize);
}
