#pragma once

#include <QString>

// Connection settings and their file "Ksilon.cfg" in the working directory:
// one key=value line per member, the member's name as the key.
class ModbusCfg
{
public:
    // Shown and stored only; nothing dials it.
    static constexpr const char *DefaultTelephoneNum = "+70000000000";

    ModbusCfg();

    // Reads the file into the record, echoing each line to standard output.
    // False (record untouched, nothing printed) when it cannot be opened.
    bool loadFromFile();
    // False when the file cannot be opened for writing; it is then left as it was.
    bool saveToFile();

    quint32 connectType; // 0 Modbus RTU over a serial port, 1 Modbus TCP
    QString serialPort;  // as the dialog shows it: "name - manufacturer"
    quint8 modbusAddress;
    int bitRate;
    bool useModem;
    QString telephoneNum;
    quint8 ipAddress1;
    quint8 ipAddress2;
    quint8 ipAddress3;
    quint8 ipAddress4;
    quint16 ipPort;
    int pollInterval; // minutes
    bool autoConnect;
    int language; // index of the language in the connection dialog
};
