<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="ru_RU">
<context>
    <name>DialogModbusConnect</name>
    <message>
        <source>Соединиться...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>COM порт</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Имя:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Адрес Modbus:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Скорость обмена:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Модемное соединение</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Номер дозвона:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ethernet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Адрес IP:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Порт IP:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Период опроса (минут):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Автоподключение</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Language:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Русский</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>English</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Подключить</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ModbusBlob</name>
    <message>
        <source>Ошибка инициализации запроса BLOB: pBlobData != nullptr!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка чтения блока: нет ответа.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка чтения блока: ответ короче заголовка (%1 байт).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка чтения блока: неверное число записей %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QModbusClient</name>
    <message>
        <source>Device not connected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid Modbus request.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Modbus Exception Response.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An invalid response has been received.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Request timeout.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reply aborted due to connection closure.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TCP socket error (%1).</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QModbusDevice</name>
    <message>
        <source>Referenced serial device does not exist.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot open serial device due to permissions.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot open serial device.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Write error.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read error.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resource error.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device operation is not supported error.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown error.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Timeout error.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QModbusRtuSerialMaster</name>
    <message>
        <source>Invalid baud rate %1: it must be above 0.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QModbusTcpClient</name>
    <message>
        <source>Invalid connection settings for TCP communication specified.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not write request to socket.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Worker</name>
    <message>
        <source>Modbus клиент не определён.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1:Response Error from device on slaveId %2: %3 (Modbus exception: 0x%4). </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Нет доступа.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1:Response timeout from device on slaveId %2: %3 (code: 0x%4). </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1:Response Error from device on slaveId %2: %3 (code: 0x%4)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
