<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="ru_RU">
<context>
    <name>AnalizListTableModel</name>
    <message>
        <source>Время</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Концентрация</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ArchDownLoader</name>
    <message>
        <source>Получена страница архива типа %1 вместо типа %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Нет данных хроматограммы %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ArchTableModel</name>
    <message>
        <source>Id</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Время</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сообщение</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Параметр</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Значение параметра</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BaseDev</name>
    <message>
        <source>Не удалось создать папку для файлов с архивами!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Будет создан временный архив и удалён при завершении работы программы!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось открыть файл архива!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось создать структуру базы! Ошибка: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось загрузить идентификаторы последних архивных записей! Ошибка: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось загрузить идентификатор последних данных хроматограмм! Ошибка: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка записи архива: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка открытия транзакции</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка закрытия транзакции</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Недопустимый тип архива</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Нет заголовка хроматограммы %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Неполные данные хроматограммы %1: %2 байт из %3</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BlockCheck</name>
    <message>
        <source>Неверный размер блока: %1 байт не делится на записи по %2 байт.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DialogAbout</name>
    <message>
        <source>О программе</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Название и версия ПО</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Метрологическая часть</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Авторские права</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Название организации</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Описание прибора:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Описание</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ПО &quot;Ксилон&quot;: версия %1.%2.%3.%4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;Tesmar.dll&quot;: версия %1, контрольная сумма 0%2H</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Разработчики программы «Ксилон»</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Проект «Ксилон», ksilon.example.org</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Наименование : %1
Серийный номер : %2
Версия микропрограммы: %3 от %4

Контрольная сумма прибора: %5</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DialogArchives</name>
    <message>
        <source>Dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Тип архива:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Текущие значения</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Канал:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Время начала отчёта:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Время окончания отчёта:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сформировать</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Калибровки</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ТР по УВ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ТР по воде</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Концентрация</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Часовые значения</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Суточные значения</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Аварии</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Вмешательства</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Калибровка</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Хроматограммы</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Верификации</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DialogGraphs</name>
    <message>
        <source>Dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Очистить</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Максимальная длина графиков в часах</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>StatusTip</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>WhatsTip</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Вычислить
новый 0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Новый ур.0:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Записать
новый 0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сигнал датчика концентрации</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DialogLogin</name>
    <message>
        <source>Введите имя и пароль и повторите запрос</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Имя:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Пароль:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ввести</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка запроса прав доступа!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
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
    <name>DialogOptions</name>
    <message>
        <source>Dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Общие</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сохранять архивы на компьютере</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сохранять архив хроматограмм</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Контрактный час:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Количество анализов, после которого проводить калибровку:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Период проведения анализов, сек.:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Режим при включении прибора:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Язык интерфейса:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>English</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Русский</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Порт 0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Скорость обмена:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>4800</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>9600</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>19200</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>38400</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>57600</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>115200</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Адрес Modbus:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Порт 1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Порт 2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Порт 3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Порт TCP/IP</source>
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
        <source>Маска:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Регистры Modbus</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Id</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Адрес</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Параметр</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Размер(байт)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Тип</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Добавить</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Импорт</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Экспорт</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Свойства</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Параметры источника микропотока</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Параметры выхода 4-20 мА</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Параметр для передачи:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Значение параметра для 4 мА:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Значение параметра для 20 мА:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Каналы</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Каналы в работе:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Канал 1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Канал 2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Канал 3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Калибровка</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Длительность продувки (минут):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Час включения:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Интервал включения (суток):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Задержка отключения вых. клапана (минут):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Метод расчёта:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ГОСТ Р 53763-2009 (Формула)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ГОСТ 20060-83 (Таблица)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ВМО</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ГОСТ Р 53763-09 (Таблица + Формула)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ГОСТ 34807-2021 (Формула)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Точка росы по воде/льду</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Точка росы по воде</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Задать давление (абс. в МПа):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Экран анализатора</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Строка 1:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ТТРв для рабочего давления</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ТТРв для 40атм</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Строка 2:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Критерии нормы</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Наименование</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Нижний предел</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Верхний предел</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Контроль</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Прибор не прислал ответа.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ответ прибора не разобран: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Задать ток вручную</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Заданное значение тока (мА):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Описания регистров Modbus не загружены: список не кончается.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Таблица регистров Modbus не загружена: список не кончается.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Прибор ответил на запрос %1 вместо %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Прибор не подтвердил запись: в ответе %1 вместо %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Идёт запись в прибор: окно загрузится, когда она закончится.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Прибор опознан заново: данные окна прочитаны при прежнем подключении и не будут записаны.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Права на изменение параметров сняты: ничего не записать.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Получите доступ к настройкам снова, и окно загрузится заново.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Запись остановлена: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>критерии нормы</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>контрактный час и режим при включении</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>порты</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>адрес TCP/IP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>параметры прибора</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>регистры Modbus</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не загружено с прибора, не изменить и не записать: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (нет в списке)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>код %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Загрузка остановлена: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Запись остановлена: права на изменение параметров сняты.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Изменений нет: ничего не записано.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Изменения записаны в прибор.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не записано: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Таблица регистров Modbus не записана: её %1 записей не помещаются в %2 страниц записи.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Запись прервана.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Подтверждено: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не подтверждено, прибор мог выполнить запись: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>часть %1 из %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>страница %1 из %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>группа %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>группа %1, часть %2 из %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Запись прервана: связь с прибором потеряна.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Нет связи с опознанным прибором: ничего не будет записано, пока прибор не опознан заново.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Критерии нормы не загружены: список текущих значений не кончается.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Запись остановлена: не удалось перед записью прочитать с прибора %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка чтения блока: нет ответа.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2 → %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>контрактный час</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>режим при включении</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>список портов прибора изменился, пока окно было открыто; откройте окно заново.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, скорость обмена</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, адрес Modbus</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>адрес IP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>маска</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>адрес Modbus TCP/IP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>список критериев нормы прибора изменился, пока окно было открыто; откройте окно заново.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>нижний предел</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>верхний предел</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, контроль</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>да</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>нет</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>таблица регистров Modbus прибора изменилась, пока окно было открыто; откройте окно заново.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>регистры Modbus: изменено записей: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>список параметров прибора изменился, пока окно было открыто; откройте окно заново.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Прибор уже хранит эти значения: ничего не записано.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Пока окно было открыто, на приборе изменились значения (окно показывает новые): %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Идёт запись в прибор…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отмеченные значения не являются допустимыми числами.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ничего не записано.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ErrorsLine</name>
    <message>
        <source>Один из параметров ниже критерия нормы!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Один из параметров выше критерия нормы!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка выставки канала!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ADC: Ошибка обмена по шине i2c.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TERMO: Ошибка обмена по шине i2c.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Разряжена батарея!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Авария ТСП!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Температура детектора ниже уставки!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ортикс: Связь по шине RS232 - ошибка %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>KV-207: Связь по шине RS232 - ошибка %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quarn: Связь с анализатором - ошибка %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Связь с датчиками - ошибка %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ADC: Связь с модулем - ошибка %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TERMO: Связь с модулем - ошибка %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CANALS: Ошибка связи с модулем</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LUA: Зависание скрипта</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>RTC: Ошибка установки времени устройства.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Параметр %1 ниже мин. уставки</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Параметр %1 выше макс. уставки</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>InstantList</name>
    <message>
        <source>Неверный ответ прибора: ответ на запрос %1 продолжается за страницей %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Неверный ответ прибора: ответа нет.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Неверный ответ прибора: код %1 в ответе на запрос %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Неверный ответ прибора: в ответе на запрос %1 %2 байт, ожидалось не меньше %3.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>InstantsPage</name>
    <message>
        <source>Неверный ответ прибора: ответа нет.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Неверный ответ прибора: код %1 в ответе на запрос %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Неверный ответ прибора: в ответе на запрос %1 %2 байт, ожидалось не меньше %3.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainTableOdo</name>
    <message>
        <source>Концентрация меркаптановой серы:
%1 мг/куб.м</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Концентрация одоранта:
%1 мг/куб.м
Интенсивность запаха:
%2 балл(0-5)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Температура: %1°C</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Расход: %1мг/мин</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Влажность: %1%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Давление: %1кПа</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainTableOxy</name>
    <message>
        <source>:/rec/ico/pgs.png</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Канал 1: %1%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Канал 2: %1%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Дата калибровки: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Температура: %1°C</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Расход: %1мг/мин</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Ксилон</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Получить доступ к настройкам</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Соединить</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Архивы</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выход</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Синхронизация времени</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Графики</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Настройки</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Пользователи</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Обновление программы</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Останов</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Автомат</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выполнить однократно</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Канал 1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Канал 2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Канал 3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Таблицы</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>О программе</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>5</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>6</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>7</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>8</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Клапаны:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Предел:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Текст ошибки 1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Текст ошибки 2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Файл</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Управление</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Режим</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Статус</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сервис</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Помощь</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>toolBar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>toolBar_2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ксилон -&gt; %1 SN:%2 (Текущий режим: %3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка при загрузке списка режимов: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Недоступно!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Функция недоступна: соединение с прибором не установлено.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Синхронизация времени прибора!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Синхронизировать время прибора со временем компьютера?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MbPelkPdu</name>
    <message>
        <source>Нет ответа для разбора.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Неверный код функции 0x%1 в ответе, ожидался 0x41.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>В ответе нет кода запроса.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Неверный код запроса %1 в ответе, ожидался %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Неверный подкод %1 в ответе на запрос %2, ожидался %3.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ответ на запрос %1 короче, чем объявляет его содержимое (%2 байт данных).</source>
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
    <message>
        <source>Ошибка чтения блока: фрагмент %1 без записей, хотя блок не окончен.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка чтения блока: получено %1 байт вместо объявленных %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка чтения блока: во фрагменте %1 получено %2 байт записей вместо %3.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка чтения блока: на запросы фрагмента %1 блока %2 пришли ответы на другие запросы.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ModbusConnect</name>
    <message>
        <source>Тип соединения не выбран: соединение не открывается.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Соединение с Modbus линией устанавливается.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Ошибка: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Соединение устанавливается.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Соединение установлено.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Соединение разорвано.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Соединение закрывается.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка соединения : </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>счётчик</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ответ прибора на запрос опознания не принят: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Установлена связь с </source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ModesList</name>
    <message>
        <source>Список режимов не получен.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка переключения режима!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MyPlot</name>
    <message>
        <source>Переместить: лево верх</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Переместить: центр верх</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Переместить: право верх</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Переместить: лево низ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Переместить: право низ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Свернуть</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Развернуть</source>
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
    <name>QModbusRtuSerialSlave</name>
    <message>
        <source>Invalid baud rate %1: it must be above 0.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Requesting serial port is closed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not write response to client</source>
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
    <name>QModbusTcpServer</name>
    <message>
        <source>Invalid connection settings for TCP communication specified.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Requesting socket is closed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not write response to client</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SetTime</name>
    <message>
        <source>Синхронизация времени.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Синхронизация выполнена успешно</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка синхронизации времени!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ответ прибора не на запрос установки времени.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Valves</name>
    <message>
        <source>Ошибка запроса к устройству!</source>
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
    <message>
        <source>%1:Response Error from device on slaveId %2: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1:Ответ прибора с адресом %2 не на этот запрос: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>код функции 0x%1, ожидался 0x%2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>код запроса %1, ожидался %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>подкод %1 при коде запроса %2, ожидался %3.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Прибор мог выполнить более раннюю копию запроса.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
