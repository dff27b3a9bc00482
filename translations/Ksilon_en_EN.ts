<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru_RU">
<context>
    <name>DialogModbusConnect</name>
    <message>
        <source>Соединиться...</source>
        <translation>Connect...</translation>
    </message>
    <message>
        <source>COM порт</source>
        <translation>COM port</translation>
    </message>
    <message>
        <source>Имя:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Адрес Modbus:</source>
        <translation>Modbus address:</translation>
    </message>
    <message>
        <source>Скорость обмена:</source>
        <translation>Baud rate:</translation>
    </message>
    <message>
        <source>Модемное соединение</source>
        <translation>Modem connection</translation>
    </message>
    <message>
        <source>Номер дозвона:</source>
        <translation>Dial-up number:</translation>
    </message>
    <message>
        <source>Ethernet</source>
        <translation>Ethernet</translation>
    </message>
    <message>
        <source>Адрес IP:</source>
        <translation>IP address:</translation>
    </message>
    <message>
        <source>.</source>
        <translation>.</translation>
    </message>
    <message>
        <source>Порт IP:</source>
        <translation>IP port:</translation>
    </message>
    <message>
        <source>Период опроса (минут):</source>
        <translation>Poll interval (minutes):</translation>
    </message>
    <message>
        <source>Автоподключение</source>
        <translation>Auto-connect</translation>
    </message>
    <message>
        <source>Language:</source>
        <translation>Language:</translation>
    </message>
    <message>
        <source>Русский</source>
        <translation>Russian</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>Подключить</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>ModbusBlob</name>
    <message>
        <source>Ошибка инициализации запроса BLOB: pBlobData != nullptr!</source>
        <translation>BLOB request initialisation error: pBlobData != nullptr!</translation>
    </message>
    <message>
        <source>Ошибка чтения блока: нет ответа.</source>
        <translation>Block read error: no answer.</translation>
    </message>
    <message>
        <source>Ошибка чтения блока: ответ короче заголовка (%1 байт).</source>
        <translation>Block read error: the answer is shorter than its header (%1 bytes).</translation>
    </message>
    <message>
        <source>Ошибка чтения блока: неверное число записей %1.</source>
        <translation>Block read error: wrong record count %1.</translation>
    </message>
</context>
<context>
    <name>QModbusClient</name>
    <message>
        <source>Device not connected.</source>
        <translation>Device not connected.</translation>
    </message>
    <message>
        <source>Invalid Modbus request.</source>
        <translation>Invalid Modbus request.</translation>
    </message>
    <message>
        <source>Modbus Exception Response.</source>
        <translation>Modbus Exception Response.</translation>
    </message>
    <message>
        <source>An invalid response has been received.</source>
        <translation>An invalid response has been received.</translation>
    </message>
    <message>
        <source>Request timeout.</source>
        <translation>Request timeout.</translation>
    </message>
    <message>
        <source>Reply aborted due to connection closure.</source>
        <translation>Reply aborted due to connection closure.</translation>
    </message>
    <message>
        <source>TCP socket error (%1).</source>
        <translation>TCP socket error (%1).</translation>
    </message>
</context>
<context>
    <name>QModbusDevice</name>
    <message>
        <source>Referenced serial device does not exist.</source>
        <translation>Referenced serial device does not exist.</translation>
    </message>
    <message>
        <source>Cannot open serial device due to permissions.</source>
        <translation>Cannot open serial device due to permissions.</translation>
    </message>
    <message>
        <source>Cannot open serial device.</source>
        <translation>Cannot open serial device.</translation>
    </message>
    <message>
        <source>Write error.</source>
        <translation>Write error.</translation>
    </message>
    <message>
        <source>Read error.</source>
        <translation>Read error.</translation>
    </message>
    <message>
        <source>Resource error.</source>
        <translation>Resource error.</translation>
    </message>
    <message>
        <source>Device operation is not supported error.</source>
        <translation>Device operation is not supported error.</translation>
    </message>
    <message>
        <source>Unknown error.</source>
        <translation>Unknown error.</translation>
    </message>
    <message>
        <source>Timeout error.</source>
        <translation>Timeout error.</translation>
    </message>
</context>
<context>
    <name>QModbusRtuSerialMaster</name>
    <message>
        <source>Invalid baud rate %1: it must be above 0.</source>
        <translation>Invalid baud rate %1: it must be above 0.</translation>
    </message>
</context>
<context>
    <name>QModbusTcpClient</name>
    <message>
        <source>Invalid connection settings for TCP communication specified.</source>
        <translation>Invalid connection settings for TCP communication specified.</translation>
    </message>
    <message>
        <source>Could not write request to socket.</source>
        <translation>Could not write request to socket.</translation>
    </message>
</context>
<context>
    <name>Worker</name>
    <message>
        <source>Modbus клиент не определён.</source>
        <translation>Modbus client not set.</translation>
    </message>
    <message>
        <source>%1:Response Error from device on slaveId %2: %3 (Modbus exception: 0x%4). </source>
        <translation>%1:Response Error from device on slaveId %2: %3 (Modbus exception: 0x%4). </translation>
    </message>
    <message>
        <source>Нет доступа.</source>
        <translation>Access denied.</translation>
    </message>
    <message>
        <source>%1:Response timeout from device on slaveId %2: %3 (code: 0x%4). </source>
        <translation>%1:Response timeout from device on slaveId %2: %3 (code: 0x%4). </translation>
    </message>
    <message>
        <source>%1:Response Error from device on slaveId %2: %3 (code: 0x%4)</source>
        <translation>%1:Response Error from device on slaveId %2: %3 (code: 0x%4)</translation>
    </message>
</context>
</TS>
