<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru_RU">
<context>
    <name>AnalizListTableModel</name>
    <message>
        <source>Время</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Концентрация</source>
        <translation>Concentration</translation>
    </message>
</context>
<context>
    <name>ArchDownLoader</name>
    <message>
        <source>Получена страница архива типа %1 вместо типа %2.</source>
        <translation>Received an archive page of type %1 instead of type %2.</translation>
    </message>
    <message>
        <source>Нет данных хроматограммы %1.</source>
        <translation>No data for chromatogram %1.</translation>
    </message>
</context>
<context>
    <name>ArchTableModel</name>
    <message>
        <source>Id</source>
        <translation>Id</translation>
    </message>
    <message>
        <source>Время</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Сообщение</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>Параметр</source>
        <translation>Parameter</translation>
    </message>
    <message>
        <source>Значение параметра</source>
        <translation>Parameter value</translation>
    </message>
</context>
<context>
    <name>BaseDev</name>
    <message>
        <source>Не удалось создать папку для файлов с архивами!</source>
        <translation>Could not create the folder for the archive files!</translation>
    </message>
    <message>
        <source>Будет создан временный архив и удалён при завершении работы программы!</source>
        <translation>A temporary archive will be created and deleted when the program exits!</translation>
    </message>
    <message>
        <source>Не удалось открыть файл архива!</source>
        <translation>Could not open the archive file!</translation>
    </message>
    <message>
        <source>Ошибка!</source>
        <translation>Error!</translation>
    </message>
    <message>
        <source>Не удалось создать структуру базы! Ошибка: %1</source>
        <translation>Could not create the database structure! Error: %1</translation>
    </message>
    <message>
        <source>Не удалось загрузить идентификаторы последних архивных записей! Ошибка: %1</source>
        <translation>Could not load the ids of the last archive records! Error: %1</translation>
    </message>
    <message>
        <source>Не удалось загрузить идентификатор последних данных хроматограмм! Ошибка: %1</source>
        <translation>Could not load the id of the last chromatogram data! Error: %1</translation>
    </message>
    <message>
        <source>Ошибка записи архива: %1</source>
        <translation>Archive write error: %1</translation>
    </message>
    <message>
        <source>Ошибка открытия транзакции</source>
        <translation>Could not open a transaction</translation>
    </message>
    <message>
        <source>Ошибка закрытия транзакции</source>
        <translation>Could not close the transaction</translation>
    </message>
    <message>
        <source>Недопустимый тип архива</source>
        <translation>Invalid archive type</translation>
    </message>
    <message>
        <source>Нет заголовка хроматограммы %1</source>
        <translation>No header of chromatogram %1</translation>
    </message>
    <message>
        <source>Неполные данные хроматограммы %1: %2 байт из %3</source>
        <translation>Incomplete data of chromatogram %1: %2 bytes of %3</translation>
    </message>
</context>
<context>
    <name>BlockCheck</name>
    <message>
        <source>Неверный размер блока: %1 байт не делится на записи по %2 байт.</source>
        <translation>Wrong block size: %1 bytes do not make whole records of %2 bytes.</translation>
    </message>
</context>
<context>
    <name>DialogAbout</name>
    <message>
        <source>О программе</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Название и версия ПО</source>
        <translation>Program name and version</translation>
    </message>
    <message>
        <source>Метрологическая часть</source>
        <translation>Metrology part</translation>
    </message>
    <message>
        <source>Авторские права</source>
        <translation>Copyright</translation>
    </message>
    <message>
        <source>Название организации</source>
        <translation>Organisation name</translation>
    </message>
    <message>
        <source>Описание прибора:</source>
        <translation>Instrument description:</translation>
    </message>
    <message>
        <source>Описание</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>ПО &quot;Ксилон&quot;: версия %1.%2.%3.%4</source>
        <translation>Software &quot;Ksilon&quot;: version %1.%2.%3.%4</translation>
    </message>
    <message>
        <source>&quot;Tesmar.dll&quot;: версия %1, контрольная сумма 0%2H</source>
        <translation>&quot;Tesmar.dll&quot;: version %1, checksum 0%2H</translation>
    </message>
    <message>
        <source>Разработчики программы «Ксилон»</source>
        <translation>The Ksilon developers</translation>
    </message>
    <message>
        <source>Проект «Ксилон», ksilon.example.org</source>
        <translation>The Ksilon project, ksilon.example.org</translation>
    </message>
    <message>
        <source>Наименование : %1
Серийный номер : %2
Версия микропрограммы: %3 от %4

Контрольная сумма прибора: %5</source>
        <translation>Model : %1
Serial number : %2
Firmware version: %3 of %4

Instrument checksum: %5</translation>
    </message>
</context>
<context>
    <name>DialogArchives</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>Тип архива:</source>
        <translation>Archive type:</translation>
    </message>
    <message>
        <source>Текущие значения</source>
        <translation>Current values</translation>
    </message>
    <message>
        <source>Канал:</source>
        <translation>Channel:</translation>
    </message>
    <message>
        <source>Время начала отчёта:</source>
        <translation>Report start time:</translation>
    </message>
    <message>
        <source>Время окончания отчёта:</source>
        <translation>Report end time:</translation>
    </message>
    <message>
        <source>Сформировать</source>
        <translation>Generate</translation>
    </message>
    <message>
        <source>Калибровки</source>
        <translation>Calibrations</translation>
    </message>
    <message>
        <source>ТР по УВ</source>
        <translation>HC dew point</translation>
    </message>
    <message>
        <source>ТР по воде</source>
        <translation>Water dew point</translation>
    </message>
    <message>
        <source>Концентрация</source>
        <translation>Concentration</translation>
    </message>
    <message>
        <source>Часовые значения</source>
        <translation>Hourly values</translation>
    </message>
    <message>
        <source>Суточные значения</source>
        <translation>Daily values</translation>
    </message>
    <message>
        <source>Аварии</source>
        <translation>Alarms</translation>
    </message>
    <message>
        <source>Вмешательства</source>
        <translation>Interventions</translation>
    </message>
    <message>
        <source>Калибровка</source>
        <translation>Calibration</translation>
    </message>
    <message>
        <source>Хроматограммы</source>
        <translation>Chromatograms</translation>
    </message>
    <message>
        <source>Верификации</source>
        <translation>Verifications</translation>
    </message>
</context>
<context>
    <name>DialogGraphs</name>
    <message>
        <source>Dialog</source>
        <translation>Charts</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Очистить</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Максимальная длина графиков в часах</source>
        <translation>Maximum length of the charts in hours</translation>
    </message>
    <message>
        <source>StatusTip</source>
        <translation>StatusTip</translation>
    </message>
    <message>
        <source>WhatsTip</source>
        <translation>WhatsTip</translation>
    </message>
    <message>
        <source>Вычислить
новый 0</source>
        <translation>Calculate
new 0</translation>
    </message>
    <message>
        <source>Новый ур.0:</source>
        <translation>New level 0:</translation>
    </message>
    <message>
        <source>Записать
новый 0</source>
        <translation>Write
new 0</translation>
    </message>
    <message>
        <source>Сигнал датчика концентрации</source>
        <translation>Concentration sensor signal</translation>
    </message>
</context>
<context>
    <name>DialogLogin</name>
    <message>
        <source>Введите имя и пароль и повторите запрос</source>
        <translation>Enter the name and password and repeat the request</translation>
    </message>
    <message>
        <source>Имя:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Пароль:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>Ввести</source>
        <translation>Enter</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Ошибка запроса прав доступа!</source>
        <translation>Access rights request error!</translation>
    </message>
</context>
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
    <name>DialogOptions</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>Общие</source>
        <translation>General</translation>
    </message>
    <message>
        <source>Сохранять архивы на компьютере</source>
        <translation>Save archives on the computer</translation>
    </message>
    <message>
        <source>Сохранять архив хроматограмм</source>
        <translation>Save the chromatogram archive</translation>
    </message>
    <message>
        <source>Контрактный час:</source>
        <translation>Contract hour:</translation>
    </message>
    <message>
        <source>Количество анализов, после которого проводить калибровку:</source>
        <translation>Number of analyses after which to calibrate:</translation>
    </message>
    <message>
        <source>Период проведения анализов, сек.:</source>
        <translation>Analysis period, s:</translation>
    </message>
    <message>
        <source>Режим при включении прибора:</source>
        <translation>Mode at power-on:</translation>
    </message>
    <message>
        <source>Язык интерфейса:</source>
        <translation>Interface language:</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>Русский</source>
        <translation>Russian</translation>
    </message>
    <message>
        <source>Порт 0</source>
        <translation>Port 0</translation>
    </message>
    <message>
        <source>Скорость обмена:</source>
        <translation>Baud rate:</translation>
    </message>
    <message>
        <source>4800</source>
        <translation>4800</translation>
    </message>
    <message>
        <source>9600</source>
        <translation>9600</translation>
    </message>
    <message>
        <source>19200</source>
        <translation>19200</translation>
    </message>
    <message>
        <source>38400</source>
        <translation>38400</translation>
    </message>
    <message>
        <source>57600</source>
        <translation>57600</translation>
    </message>
    <message>
        <source>115200</source>
        <translation>115200</translation>
    </message>
    <message>
        <source>Адрес Modbus:</source>
        <translation>Modbus address:</translation>
    </message>
    <message>
        <source>Порт 1</source>
        <translation>Port 1</translation>
    </message>
    <message>
        <source>Порт 2</source>
        <translation>Port 2</translation>
    </message>
    <message>
        <source>Порт 3</source>
        <translation>Port 3</translation>
    </message>
    <message>
        <source>Порт TCP/IP</source>
        <translation>TCP/IP port</translation>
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
        <source>Маска:</source>
        <translation>Mask:</translation>
    </message>
    <message>
        <source>Регистры Modbus</source>
        <translation>Modbus registers</translation>
    </message>
    <message>
        <source>Id</source>
        <translation>Id</translation>
    </message>
    <message>
        <source>Адрес</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Параметр</source>
        <translation>Parameter</translation>
    </message>
    <message>
        <source>Размер(байт)</source>
        <translation>Size (bytes)</translation>
    </message>
    <message>
        <source>Тип</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Добавить</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Импорт</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>Экспорт</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Свойства</source>
        <translation>Properties</translation>
    </message>
    <message>
        <source>Параметры источника микропотока</source>
        <translation>Microflow source</translation>
    </message>
    <message>
        <source>Параметры выхода 4-20 мА</source>
        <translation>4-20 mA output</translation>
    </message>
    <message>
        <source>Параметр для передачи:</source>
        <translation>Transmitted parameter:</translation>
    </message>
    <message>
        <source>Значение параметра для 4 мА:</source>
        <translation>Parameter value at 4 mA:</translation>
    </message>
    <message>
        <source>Значение параметра для 20 мА:</source>
        <translation>Parameter value at 20 mA:</translation>
    </message>
    <message>
        <source>Каналы</source>
        <translation>Channels</translation>
    </message>
    <message>
        <source>Каналы в работе:</source>
        <translation>Channels in use:</translation>
    </message>
    <message>
        <source>Канал 1</source>
        <translation>Channel 1</translation>
    </message>
    <message>
        <source>Канал 2</source>
        <translation>Channel 2</translation>
    </message>
    <message>
        <source>Канал 3</source>
        <translation>Channel 3</translation>
    </message>
    <message>
        <source>Калибровка</source>
        <translation>Calibration</translation>
    </message>
    <message>
        <source>Длительность продувки (минут):</source>
        <translation>Purge time (minutes):</translation>
    </message>
    <message>
        <source>Час включения:</source>
        <translation>Start hour:</translation>
    </message>
    <message>
        <source>Интервал включения (суток):</source>
        <translation>Start interval (days):</translation>
    </message>
    <message>
        <source>Задержка отключения вых. клапана (минут):</source>
        <translation>Outlet valve off delay (minutes):</translation>
    </message>
    <message>
        <source>Метод расчёта:</source>
        <translation>Calculation method:</translation>
    </message>
    <message>
        <source>ГОСТ Р 53763-2009 (Формула)</source>
        <translation>GOST R 53763-2009 (formula)</translation>
    </message>
    <message>
        <source>ГОСТ 20060-83 (Таблица)</source>
        <translation>GOST 20060-83 (table)</translation>
    </message>
    <message>
        <source>ВМО</source>
        <translation>WMO</translation>
    </message>
    <message>
        <source>ГОСТ Р 53763-09 (Таблица + Формула)</source>
        <translation>GOST R 53763-09 (table + formula)</translation>
    </message>
    <message>
        <source>ГОСТ 34807-2021 (Формула)</source>
        <translation>GOST 34807-2021 (formula)</translation>
    </message>
    <message>
        <source>Точка росы по воде/льду</source>
        <translation>Dew point over water/ice</translation>
    </message>
    <message>
        <source>Точка росы по воде</source>
        <translation>Dew point over water</translation>
    </message>
    <message>
        <source>Задать давление (абс. в МПа):</source>
        <translation>Set pressure (abs., MPa):</translation>
    </message>
    <message>
        <source>Экран анализатора</source>
        <translation>Analyser display</translation>
    </message>
    <message>
        <source>Строка 1:</source>
        <translation>Line 1:</translation>
    </message>
    <message>
        <source>ТТРв для рабочего давления</source>
        <translation>Water dew point at working pressure</translation>
    </message>
    <message>
        <source>ТТРв для 40атм</source>
        <translation>Water dew point at 40 atm</translation>
    </message>
    <message>
        <source>Строка 2:</source>
        <translation>Line 2:</translation>
    </message>
    <message>
        <source>Критерии нормы</source>
        <translation>Limits</translation>
    </message>
    <message>
        <source>Наименование</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Нижний предел</source>
        <translation>Low limit</translation>
    </message>
    <message>
        <source>Верхний предел</source>
        <translation>High limit</translation>
    </message>
    <message>
        <source>Контроль</source>
        <translation>Control</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Прибор не прислал ответа.</source>
        <translation>The instrument sent no answer.</translation>
    </message>
    <message>
        <source>Ответ прибора не разобран: %1</source>
        <translation>The instrument&apos;s answer could not be read: %1</translation>
    </message>
    <message>
        <source>Задать ток вручную</source>
        <translation>Set the current by hand</translation>
    </message>
    <message>
        <source>Заданное значение тока (мА):</source>
        <translation>Set current (mA):</translation>
    </message>
    <message>
        <source>Описания регистров Modbus не загружены: список не кончается.</source>
        <translation>Modbus register descriptions not loaded: the list does not end.</translation>
    </message>
    <message>
        <source>Таблица регистров Modbus не загружена: список не кончается.</source>
        <translation>Modbus register map not loaded: the list does not end.</translation>
    </message>
    <message>
        <source>Прибор ответил на запрос %1 вместо %2.</source>
        <translation>The instrument answered request %1 instead of %2.</translation>
    </message>
    <message>
        <source>Прибор не подтвердил запись: в ответе %1 вместо %2.</source>
        <translation>The instrument did not confirm the write: its answer names %1 instead of %2.</translation>
    </message>
    <message>
        <source>Идёт запись в прибор: окно загрузится, когда она закончится.</source>
        <translation>Writing to the instrument: the window loads again when the write has ended.</translation>
    </message>
    <message>
        <source>Прибор опознан заново: данные окна прочитаны при прежнем подключении и не будут записаны.</source>
        <translation>The instrument was identified again: the data in this window were read over the earlier connection and will not be written.</translation>
    </message>
    <message>
        <source>Права на изменение параметров сняты: ничего не записать.</source>
        <translation>The right to change the parameters has been withdrawn: nothing can be written.</translation>
    </message>
    <message>
        <source>Получите доступ к настройкам снова, и окно загрузится заново.</source>
        <translation>Get access to the settings again, and the window loads again.</translation>
    </message>
    <message>
        <source>Запись остановлена: %1</source>
        <translation>Writing stopped: %1</translation>
    </message>
    <message>
        <source>критерии нормы</source>
        <translation>limits</translation>
    </message>
    <message>
        <source>контрактный час и режим при включении</source>
        <translation>contract hour and power-on mode</translation>
    </message>
    <message>
        <source>порты</source>
        <translation>ports</translation>
    </message>
    <message>
        <source>адрес TCP/IP</source>
        <translation>TCP/IP address</translation>
    </message>
    <message>
        <source>параметры прибора</source>
        <translation>instrument parameters</translation>
    </message>
    <message>
        <source>регистры Modbus</source>
        <translation>Modbus registers</translation>
    </message>
    <message>
        <source>Не загружено с прибора, не изменить и не записать: %1.</source>
        <translation>Not loaded from the instrument, cannot be changed or written: %1.</translation>
    </message>
    <message>
        <source>%1 (нет в списке)</source>
        <translation>%1 (not in the list)</translation>
    </message>
    <message>
        <source>код %1</source>
        <translation>code %1</translation>
    </message>
    <message>
        <source>Загрузка остановлена: %1</source>
        <translation>Loading stopped: %1</translation>
    </message>
    <message>
        <source>Запись остановлена: права на изменение параметров сняты.</source>
        <translation>Writing stopped: the right to change the parameters has been withdrawn.</translation>
    </message>
    <message>
        <source>Изменений нет: ничего не записано.</source>
        <translation>No changes: nothing was written.</translation>
    </message>
    <message>
        <source>Изменения записаны в прибор.</source>
        <translation>The changes have been written to the instrument.</translation>
    </message>
    <message>
        <source>Не записано: %1.</source>
        <translation>Not written: %1.</translation>
    </message>
    <message>
        <source>Таблица регистров Modbus не записана: её %1 записей не помещаются в %2 страниц записи.</source>
        <translation>Modbus register map not written: its %1 entries do not fit into %2 write pages.</translation>
    </message>
    <message>
        <source>Запись прервана.</source>
        <translation>Writing interrupted.</translation>
    </message>
    <message>
        <source>Подтверждено: %1.</source>
        <translation>Confirmed: %1.</translation>
    </message>
    <message>
        <source>Не подтверждено, прибор мог выполнить запись: %1.</source>
        <translation>Not confirmed, the instrument may have written it: %1.</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>часть %1 из %2</source>
        <translation>part %1 of %2</translation>
    </message>
    <message>
        <source>страница %1 из %2</source>
        <translation>page %1 of %2</translation>
    </message>
    <message>
        <source>группа %1</source>
        <translation>group %1</translation>
    </message>
    <message>
        <source>группа %1, часть %2 из %3</source>
        <translation>group %1, part %2 of %3</translation>
    </message>
    <message>
        <source>Запись прервана: связь с прибором потеряна.</source>
        <translation>Write interrupted: the link to the instrument was lost.</translation>
    </message>
    <message>
        <source>Нет связи с опознанным прибором: ничего не будет записано, пока прибор не опознан заново.</source>
        <translation>No link to an identified instrument: nothing will be written until the instrument has been identified again.</translation>
    </message>
    <message>
        <source>Критерии нормы не загружены: список текущих значений не кончается.</source>
        <translation>Limits not loaded: the list of current values does not end.</translation>
    </message>
    <message>
        <source>Запись остановлена: не удалось перед записью прочитать с прибора %1: %2</source>
        <translation>Saving stopped: could not read %1 from the instrument before writing: %2</translation>
    </message>
    <message>
        <source>Ошибка чтения блока: нет ответа.</source>
        <translation>Block read error: no answer.</translation>
    </message>
    <message>
        <source>%1: %2 → %3</source>
        <translation>%1: %2 → %3</translation>
    </message>
    <message>
        <source>контрактный час</source>
        <translation>contract hour</translation>
    </message>
    <message>
        <source>режим при включении</source>
        <translation>power-on mode</translation>
    </message>
    <message>
        <source>список портов прибора изменился, пока окно было открыто; откройте окно заново.</source>
        <translation>the instrument&apos;s list of ports changed while the window was open; open the window again.</translation>
    </message>
    <message>
        <source>%1, скорость обмена</source>
        <translation>%1, baud rate</translation>
    </message>
    <message>
        <source>%1, адрес Modbus</source>
        <translation>%1, Modbus address</translation>
    </message>
    <message>
        <source>адрес IP</source>
        <translation>IP address</translation>
    </message>
    <message>
        <source>маска</source>
        <translation>mask</translation>
    </message>
    <message>
        <source>адрес Modbus TCP/IP</source>
        <translation>TCP/IP Modbus address</translation>
    </message>
    <message>
        <source>список критериев нормы прибора изменился, пока окно было открыто; откройте окно заново.</source>
        <translation>the instrument&apos;s list of limits changed while the window was open; open the window again.</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>нижний предел</source>
        <translation>low limit</translation>
    </message>
    <message>
        <source>верхний предел</source>
        <translation>high limit</translation>
    </message>
    <message>
        <source>%1, контроль</source>
        <translation>%1, monitored</translation>
    </message>
    <message>
        <source>да</source>
        <translation>yes</translation>
    </message>
    <message>
        <source>нет</source>
        <translation>no</translation>
    </message>
    <message>
        <source>таблица регистров Modbus прибора изменилась, пока окно было открыто; откройте окно заново.</source>
        <translation>the instrument&apos;s Modbus register table changed while the window was open; open the window again.</translation>
    </message>
    <message>
        <source>регистры Modbus: изменено записей: %1</source>
        <translation>Modbus registers: entries changed: %1</translation>
    </message>
    <message>
        <source>список параметров прибора изменился, пока окно было открыто; откройте окно заново.</source>
        <translation>the instrument&apos;s list of parameters changed while the window was open; open the window again.</translation>
    </message>
    <message>
        <source>Прибор уже хранит эти значения: ничего не записано.</source>
        <translation>The instrument already holds these values: nothing was written.</translation>
    </message>
    <message>
        <source>Пока окно было открыто, на приборе изменились значения (окно показывает новые): %1.</source>
        <translation>While the window was open, values changed on the instrument (the window shows the new ones): %1.</translation>
    </message>
    <message>
        <source>Идёт запись в прибор…</source>
        <translation>Writing to the instrument…</translation>
    </message>
    <message>
        <source>Отмеченные значения не являются допустимыми числами.</source>
        <translation>The marked values are not valid numbers.</translation>
    </message>
    <message>
        <source>Ничего не записано.</source>
        <translation>Nothing was written.</translation>
    </message>
</context>
<context>
    <name>ErrorsLine</name>
    <message>
        <source>Один из параметров ниже критерия нормы!</source>
        <translation>One of the parameters is below the norm!</translation>
    </message>
    <message>
        <source>Один из параметров выше критерия нормы!</source>
        <translation>One of the parameters is above the norm!</translation>
    </message>
    <message>
        <source>Ошибка выставки канала!</source>
        <translation>Channel setting error!</translation>
    </message>
    <message>
        <source>ADC: Ошибка обмена по шине i2c.</source>
        <translation>ADC: i2c bus exchange error.</translation>
    </message>
    <message>
        <source>TERMO: Ошибка обмена по шине i2c.</source>
        <translation>TERMO: i2c bus exchange error.</translation>
    </message>
    <message>
        <source>Разряжена батарея!</source>
        <translation>Battery is low!</translation>
    </message>
    <message>
        <source>Авария ТСП!</source>
        <translation>RTD failure!</translation>
    </message>
    <message>
        <source>Температура детектора ниже уставки!</source>
        <translation>Detector temperature is below the set point!</translation>
    </message>
    <message>
        <source>Ортикс: Связь по шине RS232 - ошибка %1</source>
        <translation>Ortiks: RS232 bus link - error %1</translation>
    </message>
    <message>
        <source>KV-207: Связь по шине RS232 - ошибка %1</source>
        <translation>KV-207: RS232 bus link - error %1</translation>
    </message>
    <message>
        <source>Quarn: Связь с анализатором - ошибка %1</source>
        <translation>Quarn: analyser link - error %1</translation>
    </message>
    <message>
        <source>Связь с датчиками - ошибка %1</source>
        <translation>Sensor link - error %1</translation>
    </message>
    <message>
        <source>ADC: Связь с модулем - ошибка %1</source>
        <translation>ADC: module link - error %1</translation>
    </message>
    <message>
        <source>TERMO: Связь с модулем - ошибка %1</source>
        <translation>TERMO: module link - error %1</translation>
    </message>
    <message>
        <source>CANALS: Ошибка связи с модулем</source>
        <translation>CANALS: module link error</translation>
    </message>
    <message>
        <source>LUA: Зависание скрипта</source>
        <translation>LUA: script hangs</translation>
    </message>
    <message>
        <source>RTC: Ошибка установки времени устройства.</source>
        <translation>RTC: error setting the device time.</translation>
    </message>
    <message>
        <source>Параметр %1 ниже мин. уставки</source>
        <translation>Parameter %1 is below the min. set point</translation>
    </message>
    <message>
        <source>Параметр %1 выше макс. уставки</source>
        <translation>Parameter %1 is above the max. set point</translation>
    </message>
</context>
<context>
    <name>InstantList</name>
    <message>
        <source>Неверный ответ прибора: ответ на запрос %1 продолжается за страницей %2.</source>
        <translation>Wrong answer from the instrument: the answer to request %1 goes on past page %2.</translation>
    </message>
    <message>
        <source>Неверный ответ прибора: ответа нет.</source>
        <translation>Wrong answer from the instrument: no answer.</translation>
    </message>
    <message>
        <source>Неверный ответ прибора: код %1 в ответе на запрос %2.</source>
        <translation>Wrong answer from the instrument: code %1 in the answer to request %2.</translation>
    </message>
    <message>
        <source>Неверный ответ прибора: в ответе на запрос %1 %2 байт, ожидалось не меньше %3.</source>
        <translation>Wrong answer from the instrument: the answer to request %1 has %2 bytes, at least %3 expected.</translation>
    </message>
</context>
<context>
    <name>InstantsPage</name>
    <message>
        <source>Неверный ответ прибора: ответа нет.</source>
        <translation>Wrong answer from the instrument: no answer.</translation>
    </message>
    <message>
        <source>Неверный ответ прибора: код %1 в ответе на запрос %2.</source>
        <translation>Wrong answer from the instrument: code %1 in the answer to request %2.</translation>
    </message>
    <message>
        <source>Неверный ответ прибора: в ответе на запрос %1 %2 байт, ожидалось не меньше %3.</source>
        <translation>Wrong answer from the instrument: the answer to request %1 has %2 bytes, at least %3 expected.</translation>
    </message>
</context>
<context>
    <name>MainTableOdo</name>
    <message>
        <source>Концентрация меркаптановой серы:
%1 мг/куб.м</source>
        <translation>Mercaptan sulphur concentration:
%1 mg/m³</translation>
    </message>
    <message>
        <source>Концентрация одоранта:
%1 мг/куб.м
Интенсивность запаха:
%2 балл(0-5)</source>
        <translation>Odorant concentration:
%1 mg/m³
Odour intensity:
%2 points (0-5)</translation>
    </message>
    <message>
        <source>Температура: %1°C</source>
        <translation>Temperature: %1°C</translation>
    </message>
    <message>
        <source>Расход: %1мг/мин</source>
        <translation>Flow: %1mg/min</translation>
    </message>
    <message>
        <source>Влажность: %1%</source>
        <translation>Humidity: %1%</translation>
    </message>
    <message>
        <source>Давление: %1кПа</source>
        <translation>Pressure: %1kPa</translation>
    </message>
</context>
<context>
    <name>MainTableOxy</name>
    <message>
        <source>:/rec/ico/pgs.png</source>
        <translation>:/rec/ico/pgs.png</translation>
    </message>
    <message>
        <source>Канал 1: %1%2</source>
        <translation>Channel 1: %1%2</translation>
    </message>
    <message>
        <source>Канал 2: %1%2</source>
        <translation>Channel 2: %1%2</translation>
    </message>
    <message>
        <source>Дата калибровки: %1</source>
        <translation>Calibration date: %1</translation>
    </message>
    <message>
        <source>Температура: %1°C</source>
        <translation>Temperature: %1°C</translation>
    </message>
    <message>
        <source>Расход: %1мг/мин</source>
        <translation>Flow: %1mg/min</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Ксилон</source>
        <translation>Ksilon</translation>
    </message>
    <message>
        <source>Получить доступ к настройкам</source>
        <translation>Get access to settings</translation>
    </message>
    <message>
        <source>Соединить</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>Архивы</source>
        <translation>Archives</translation>
    </message>
    <message>
        <source>Выход</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Синхронизация времени</source>
        <translation>Time synchronisation</translation>
    </message>
    <message>
        <source>Графики</source>
        <translation>Charts</translation>
    </message>
    <message>
        <source>Настройки</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Пользователи</source>
        <translation>Users</translation>
    </message>
    <message>
        <source>Обновление программы</source>
        <translation>Firmware update</translation>
    </message>
    <message>
        <source>Останов</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Автомат</source>
        <translation>Automatic</translation>
    </message>
    <message>
        <source>Выполнить однократно</source>
        <translation>Run once</translation>
    </message>
    <message>
        <source>Канал 1</source>
        <translation>Channel 1</translation>
    </message>
    <message>
        <source>Канал 2</source>
        <translation>Channel 2</translation>
    </message>
    <message>
        <source>Канал 3</source>
        <translation>Channel 3</translation>
    </message>
    <message>
        <source>Таблицы</source>
        <translation>Tables</translation>
    </message>
    <message>
        <source>О программе</source>
        <translation>About</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>2</source>
        <translation>2</translation>
    </message>
    <message>
        <source>3</source>
        <translation>3</translation>
    </message>
    <message>
        <source>4</source>
        <translation>4</translation>
    </message>
    <message>
        <source>5</source>
        <translation>5</translation>
    </message>
    <message>
        <source>6</source>
        <translation>6</translation>
    </message>
    <message>
        <source>7</source>
        <translation>7</translation>
    </message>
    <message>
        <source>8</source>
        <translation>8</translation>
    </message>
    <message>
        <source>Клапаны:</source>
        <translation>Valves:</translation>
    </message>
    <message>
        <source>Предел:</source>
        <translation>Range:</translation>
    </message>
    <message>
        <source>Текст ошибки 1</source>
        <translation>Error text 1</translation>
    </message>
    <message>
        <source>Текст ошибки 2</source>
        <translation>Error text 2</translation>
    </message>
    <message>
        <source>Файл</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Управление</source>
        <translation>Control</translation>
    </message>
    <message>
        <source>Режим</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>Статус</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Сервис</source>
        <translation>Service</translation>
    </message>
    <message>
        <source>Помощь</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>toolBar</source>
        <translation>toolBar</translation>
    </message>
    <message>
        <source>toolBar_2</source>
        <translation>toolBar_2</translation>
    </message>
    <message>
        <source>Ксилон -&gt; %1 SN:%2 (Текущий режим: %3)</source>
        <translation>Ksilon -&gt; %1 SN:%2 (Current mode: %3)</translation>
    </message>
    <message>
        <source>Ошибка!</source>
        <translation>Error!</translation>
    </message>
    <message>
        <source>Ошибка при загрузке списка режимов: %1</source>
        <translation>Error loading the list of modes: %1</translation>
    </message>
    <message>
        <source>Недоступно!</source>
        <translation>Unavailable!</translation>
    </message>
    <message>
        <source>Функция недоступна: соединение с прибором не установлено.</source>
        <translation>Function unavailable: no connection to the instrument.</translation>
    </message>
    <message>
        <source>Синхронизация времени прибора!</source>
        <translation>Instrument clock synchronisation!</translation>
    </message>
    <message>
        <source>Синхронизировать время прибора со временем компьютера?</source>
        <translation>Set the instrument&apos;s clock to the computer&apos;s time?</translation>
    </message>
</context>
<context>
    <name>MbPelkPdu</name>
    <message>
        <source>Нет ответа для разбора.</source>
        <translation>No answer to decode.</translation>
    </message>
    <message>
        <source>Неверный код функции 0x%1 в ответе, ожидался 0x41.</source>
        <translation>Unexpected function code 0x%1 in the answer, 0x41 expected.</translation>
    </message>
    <message>
        <source>В ответе нет кода запроса.</source>
        <translation>The answer carries no request code.</translation>
    </message>
    <message>
        <source>Неверный код запроса %1 в ответе, ожидался %2.</source>
        <translation>Unexpected request code %1 in the answer, %2 expected.</translation>
    </message>
    <message>
        <source>Неверный подкод %1 в ответе на запрос %2, ожидался %3.</source>
        <translation>Unexpected sub-code %1 in the answer to request %2, %3 expected.</translation>
    </message>
    <message>
        <source>Ответ на запрос %1 короче, чем объявляет его содержимое (%2 байт данных).</source>
        <translation>The answer to request %1 is shorter than its contents announce (%2 payload bytes).</translation>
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
    <message>
        <source>Ошибка чтения блока: фрагмент %1 без записей, хотя блок не окончен.</source>
        <translation>Block read error: chunk %1 carries no records although the block is not complete.</translation>
    </message>
    <message>
        <source>Ошибка чтения блока: получено %1 байт вместо объявленных %2.</source>
        <translation>Block read error: %1 bytes received instead of the %2 announced.</translation>
    </message>
    <message>
        <source>Ошибка чтения блока: во фрагменте %1 получено %2 байт записей вместо %3.</source>
        <translation>Block read error: chunk %1 brings %2 bytes of records instead of %3.</translation>
    </message>
    <message>
        <source>Ошибка чтения блока: на запросы фрагмента %1 блока %2 пришли ответы на другие запросы.</source>
        <translation>Block read error: the requests for chunk %1 of block %2 were answered with answers to other requests.</translation>
    </message>
</context>
<context>
    <name>ModbusConnect</name>
    <message>
        <source>Тип соединения не выбран: соединение не открывается.</source>
        <translation>No connection type selected: the connection is not opened.</translation>
    </message>
    <message>
        <source> Соединение с Modbus линией устанавливается.</source>
        <translation> Connecting to the Modbus line.</translation>
    </message>
    <message>
        <source> Ошибка: </source>
        <translation> Error: </translation>
    </message>
    <message>
        <source>Соединение устанавливается.</source>
        <translation>Connecting.</translation>
    </message>
    <message>
        <source>Соединение установлено.</source>
        <translation>Connected.</translation>
    </message>
    <message>
        <source>Соединение разорвано.</source>
        <translation>Disconnected.</translation>
    </message>
    <message>
        <source>Соединение закрывается.</source>
        <translation>Closing the connection.</translation>
    </message>
    <message>
        <source>Ошибка соединения : </source>
        <translation>Connection error : </translation>
    </message>
    <message>
        <source>счётчик</source>
        <translation>counter</translation>
    </message>
    <message>
        <source>Ответ прибора на запрос опознания не принят: </source>
        <translation>The instrument&apos;s identification answer was rejected: </translation>
    </message>
    <message>
        <source>Установлена связь с </source>
        <translation>Connected to </translation>
    </message>
</context>
<context>
    <name>ModesList</name>
    <message>
        <source>Список режимов не получен.</source>
        <translation>The list of modes was not received.</translation>
    </message>
    <message>
        <source>Ошибка переключения режима!</source>
        <translation>Mode switching error!</translation>
    </message>
</context>
<context>
    <name>MyPlot</name>
    <message>
        <source>Переместить: лево верх</source>
        <translation>Move: top left</translation>
    </message>
    <message>
        <source>Переместить: центр верх</source>
        <translation>Move: top centre</translation>
    </message>
    <message>
        <source>Переместить: право верх</source>
        <translation>Move: top right</translation>
    </message>
    <message>
        <source>Переместить: лево низ</source>
        <translation>Move: bottom left</translation>
    </message>
    <message>
        <source>Переместить: право низ</source>
        <translation>Move: bottom right</translation>
    </message>
    <message>
        <source>Свернуть</source>
        <translation>Collapse</translation>
    </message>
    <message>
        <source>Развернуть</source>
        <translation>Expand</translation>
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
    <name>QModbusRtuSerialSlave</name>
    <message>
        <source>Invalid baud rate %1: it must be above 0.</source>
        <translation>Invalid baud rate %1: it must be above 0.</translation>
    </message>
    <message>
        <source>Requesting serial port is closed</source>
        <translation>Requesting serial port is closed</translation>
    </message>
    <message>
        <source>Could not write response to client</source>
        <translation>Could not write response to client</translation>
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
    <name>QModbusTcpServer</name>
    <message>
        <source>Invalid connection settings for TCP communication specified.</source>
        <translation>Invalid connection settings for TCP communication specified.</translation>
    </message>
    <message>
        <source>Requesting socket is closed</source>
        <translation>Requesting socket is closed</translation>
    </message>
    <message>
        <source>Could not write response to client</source>
        <translation>Could not write response to client</translation>
    </message>
</context>
<context>
    <name>SetTime</name>
    <message>
        <source>Синхронизация времени.</source>
        <translation>Time synchronization.</translation>
    </message>
    <message>
        <source>Синхронизация выполнена успешно</source>
        <translation>Synchronization completed successfully</translation>
    </message>
    <message>
        <source>Ошибка синхронизации времени!</source>
        <translation>Time synchronization error!</translation>
    </message>
    <message>
        <source>Ответ прибора не на запрос установки времени.</source>
        <translation>The device&apos;s answer is not an answer to the clock setting request.</translation>
    </message>
</context>
<context>
    <name>Valves</name>
    <message>
        <source>Ошибка запроса к устройству!</source>
        <translation>Device request error!</translation>
    </message>
</context>
<context>
    <name>Worker</name>
    <message>
        <source>Modbus клиент не определён.</source>
        <translation>Modbus client not set.</translation>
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
    <message>
        <source>%1:Response Error from device on slaveId %2: %3</source>
        <translation>%1:Response Error from device on slaveId %2: %3</translation>
    </message>
    <message>
        <source>%1:Ответ прибора с адресом %2 не на этот запрос: </source>
        <translation>%1:The answer from the device on slaveId %2 is not to this request: </translation>
    </message>
    <message>
        <source>код функции 0x%1, ожидался 0x%2.</source>
        <translation>function code 0x%1, 0x%2 expected.</translation>
    </message>
    <message>
        <source>код запроса %1, ожидался %2.</source>
        <translation>request code %1, %2 expected.</translation>
    </message>
    <message>
        <source>подкод %1 при коде запроса %2, ожидался %3.</source>
        <translation>sub-code %1 under request code %2, %3 expected.</translation>
    </message>
    <message>
        <source>Прибор мог выполнить более раннюю копию запроса.</source>
        <translation>The device may have carried out an earlier copy of the request.</translation>
    </message>
</context>
</TS>
