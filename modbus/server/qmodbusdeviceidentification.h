#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMetaType>

// The identification objects of a Modbus device (vendor, product code,
// revision, ...) with its conformity level, as Read Device Identification
// reports them.
class QModbusDeviceIdentification
{
public:
    enum ObjectId {
        VendorNameObjectId = 0x00,
        ProductCodeObjectId = 0x01,
        MajorMinorRevisionObjectId = 0x02,
        VendorUrlObjectId = 0x03,
        ProductNameObjectId = 0x04,
        ModelNameObjectId = 0x05,
        UserApplicationNameObjectId = 0x06,
        ReservedObjectId = 0x07,
        ProductDependentObjectId = 0x80,
        // The last id one byte carries.
        LastObjectId = 0xFF
    };

    enum ReadDeviceIdCode {
        BasicReadDeviceIdCode = 0x01,
        RegularReadDeviceIdCode = 0x02,
        ExtendedReadDeviceIdCode = 0x03,
        IndividualReadDeviceIdCode = 0x04
    };

    enum ConformityLevel {
        BasicConformityLevel = 0x01,
        RegularConformityLevel = 0x02,
        ExtendedConformityLevel = 0x03,
        BasicIndividualConformityLevel = 0x81,
        RegularIndividualConformityLevel = 0x82,
        ExtendedIndividualConformityLevel = 0x83
    };

    // An answer carries at most 252 data bytes: six of header, then id and
    // length bytes per object. A longer object could never be sent.
    static constexpr int MaxObjectSize = 252 - 6 - 2;

    bool isValid() const;

    QList<int> objectIds() const { return m_objects.keys(); }
    bool contains(int objectId) const { return m_objects.contains(objectId); }
    QByteArray value(int objectId) const { return m_objects.value(objectId); }
    // Refused (false, nothing stored) for an id outside 0-255 or data over
    // MaxObjectSize bytes.
    bool insert(int objectId, const QByteArray &data);
    void remove(int objectId) { m_objects.remove(objectId); }

    ConformityLevel conformityLevel() const { return m_conformityLevel; }
    void setConformityLevel(ConformityLevel level) { m_conformityLevel = level; }

    // The data of a Read Device Identification answer; takes what it can and
    // never reads past the bytes given.
    static QModbusDeviceIdentification fromByteArray(const QByteArray &ba);

private:
    QMap<int, QByteArray> m_objects;
    ConformityLevel m_conformityLevel = BasicConformityLevel;
};

Q_DECLARE_METATYPE(QModbusDeviceIdentification)
