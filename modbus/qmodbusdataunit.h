/*
 * A value type for a range of registers or bits: register type, start address, a value vector and
 * a separate count. The count matches the vector's length after construction or setValues, but
 * setValueCount can set it apart, as the client does after a multiple-write echo, so readers must
 * not assume the two agree.
 */
#pragma once

#include <QMetaType>
#include <QVector>

// A range of registers or bits: type, start address and values.
class QModbusDataUnit
{
public:
    enum RegisterType {
        Invalid,
        DiscreteInputs,
        Coils,
        InputRegisters,
        HoldingRegisters
    };

    QModbusDataUnit() = default;
    explicit QModbusDataUnit(RegisterType type)
        : QModbusDataUnit(type, 0, 0) {}
    // This constructor zero-fills valueCount values, so the vector and the count match.
    QModbusDataUnit(RegisterType type, int startAddress, quint16 valueCount)
        : m_type(type), m_startAddress(startAddress), m_values(valueCount, 0), m_valueCount(valueCount) {}
    QModbusDataUnit(RegisterType type, int startAddress, const QVector<quint16> &values)
        : m_type(type), m_startAddress(startAddress), m_values(values), m_valueCount(uint(values.size())) {}

    RegisterType registerType() const { return m_type; }
    void setRegisterType(RegisterType type) { m_type = type; }

    int startAddress() const { return m_startAddress; }
    void setStartAddress(int address) { m_startAddress = address; }

    QVector<quint16> values() const { return m_values; }
    void setValues(const QVector<quint16> &values)
    {
        m_values = values;
        m_valueCount = uint(values.size());
    }

    uint valueCount() const { return m_valueCount; }
    void setValueCount(uint count) { m_valueCount = count; }

    // Out-of-range indexes read 0 and write nothing.
    quint16 value(int index) const { return index >= 0 && index < m_values.size() ? m_values.at(index) : 0; }
    void setValue(int index, quint16 value)
    {
        if (index >= 0 && index < m_values.size())
            m_values[index] = value;
    }

    // A unit needs a register type and a start address other than -1; a default-constructed unit
    // is invalid, and the client passes one for raw requests.
    bool isValid() const { return m_type != Invalid && m_startAddress != -1; }

private:
    RegisterType m_type = Invalid;
    int m_startAddress = -1;
    QVector<quint16> m_values;
    uint m_valueCount = 0;
};

// Registered with Qt's meta-type system so the type can be stored in a QVariant.
Q_DECLARE_METATYPE(QModbusDataUnit)
