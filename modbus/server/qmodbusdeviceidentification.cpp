/*
 * Holds a device's identification objects, keyed by id, with their conformity level, and parses
 * them from the data of a Read Device Identification answer. fromByteArray checks the header, then
 * reads objects one at a time through insert, which also enforces the size limits.
 */
#include "qmodbusdeviceidentification.h"

bool QModbusDeviceIdentification::isValid() const
{
    return !value(VendorNameObjectId).isEmpty() && !value(ProductCodeObjectId).isEmpty()
        && !value(MajorMinorRevisionObjectId).isEmpty();
}

bool QModbusDeviceIdentification::insert(int objectId, const QByteArray &data)
{
    if (objectId < 0 || objectId > LastObjectId || data.size() > MaxObjectSize)
        return false;
    m_objects.insert(objectId, data);
    return true;
}

QModbusDeviceIdentification QModbusDeviceIdentification::fromByteArray(const QByteArray &ba)
{
    QModbusDeviceIdentification identification;
    const auto byteAt = [&ba](int index) { return int(quint8(ba.at(index))); };
    // Byte 2 is the conformity level, byte 5 the object count, byte 6 the first id and byte 7 its
    // length, with its data from byte 8. That first object must be whole.
    if (ba.size() < 8 || byteAt(0) != 0x0E || ba.size() < 8 + byteAt(7))
        return identification;

    switch (byteAt(2)) {
    case BasicConformityLevel:
    case RegularConformityLevel:
    case ExtendedConformityLevel:
    case BasicIndividualConformityLevel:
    case RegularIndividualConformityLevel:
    case ExtendedIndividualConformityLevel:
        identification.setConformityLevel(ConformityLevel(byteAt(2)));
        break;
    default:
        return identification;
    }

    identification.insert(byteAt(6), ba.mid(8, byteAt(7)));
    const int objects = byteAt(5);
    int taken = 1;
    int pos = 9 + byteAt(7);
    // Each later object has its id at pos-1, its length at pos and its data after it. For example,
    // a 3-byte first object puts the next length at byte 12. An object that insert refuses still
    // counts as taken.
    while (taken < objects) {
        if (pos >= ba.size())
            break;
        const int size = byteAt(pos);
        if (pos + size >= ba.size())
            break;
        identification.insert(byteAt(pos - 1), ba.mid(pos + 1, size));
        pos += size + 2;
        ++taken;
    }
    return identification;
}
