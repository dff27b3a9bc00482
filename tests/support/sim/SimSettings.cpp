/*
 * Answers the settings area of the function 65 protocol from SimSettings and SimInstrument::live.
 * It also builds the fixed-size mode and option records that setBlock serves as blocks.
 * answerSettings dispatches on the request code first, and SubRequest falls through to a second
 * switch on the sub-code. An empty array means success without data; nullopt means a refusal.
 * fillDemoSettings sets the demo values and both blocks.
 */
#include "SimInstrument.h"

#include "link/LeReader.h"
#include "link/LeWriter.h"

#include <cmath>

// Settings, options, modes and their commands, the clock.

QByteArray SimSettings::modeRecord(const Mode &mode)
{
    // 8 bytes of id and 61 of text make the 69 bytes of ModeRecordSize.
    LeWriter w{int(ModeRecordSize)};
    w.writeI64(mode.id);
    w.writeText(mode.name.toUtf8(), 61);
    return w.data();
}

QByteArray SimSettings::optionRecord(const Option &option)
{
    // 4 + 8 + 60 + 1 + 4 bytes make the 77 bytes of OptionRecordSize.
    LeWriter w{int(OptionRecordSize)};
    w.writeI32(option.group);
    w.writeI64(option.id);
    w.writeText(option.name.toUtf8(), 60);
    w.writeU8(option.type);
    // Type 1 sends the value as a float; any other type rounds it to int32, so 2.6 goes out as 3.
    if (option.type == 1)
        w.writeFloat(float(option.value));
    else
        w.writeI32(qint32(std::lround(option.value)));
    return w.data();
}

QByteArray SimSettings::modeRecords(const QVector<Mode> &modes)
{
    QByteArray bytes;
    for (const Mode &mode : modes)
        bytes += modeRecord(mode);
    return bytes;
}

QByteArray SimSettings::optionRecords(const QVector<Option> &options)
{
    QByteArray bytes;
    for (const Option &option : options)
        bytes += optionRecord(option);
    return bytes;
}

std::optional<QByteArray> SimInstrument::answerSettings(MbPelkPdu::RequestCode code, qint8 subCode,
                                                        const QByteArray &payload)
{
    LeReader in(payload);
    switch (code) {
    case MbPelkPdu::GetSettings: {
        // A zero byte, the count 3 and three 64-bit values: 1 + 4 + 24 = 29 bytes.
        LeWriter w(29);
        w.writeU8(0);
        w.writeU32(3);
        w.writeI64(settings.contractHour);
        w.writeI64(settings.reserved);
        w.writeI64(settings.startRegimeId);
        return w.data();
    }
    case MbPelkPdu::SetSettings: {
        // Every field is read before the overrun check, so a short payload or a wrong count leaves
        // the settings untouched.
        in.skip(1);
        const quint32 count = in.readU32();
        const qint64 contractHour = in.readI64();
        const qint64 reserved = in.readI64();
        const qint64 startRegimeId = in.readI64();
        if (in.overrun() || count != 3)
            return std::nullopt;
        settings.contractHour = contractHour;
        settings.reserved = reserved;
        settings.startRegimeId = startRegimeId;
        return QByteArray();
    }
    case MbPelkPdu::SetTime: {
        // The payload is four bytes of device clock; a shorter one is refused and the clock stays
        // as it was.
        const quint32 clock = in.readU32();
        if (in.overrun())
            return std::nullopt;
        live.clock = clock;
        return QByteArray();
    }
    case MbPelkPdu::SubRequest:
        // SubRequest answers depend on the sub-code, which the switch below handles.
        break;
    default:
        return std::nullopt;
    }

    switch (subCode) {
    case MbPelkPdu::SetRegime: {
        // The id is taken as it comes, without checking it against the modes block.
        const qint64 id = in.readI64();
        if (in.overrun())
            return std::nullopt;
        live.currentMode = id;
        return QByteArray();
    }
    case MbPelkPdu::StartRegime: {
        const quint8 mode = in.readU8();
        // Only modes 0 and 1 exist; 2 or more is refused.
        if (in.overrun() || mode > 1)
            return std::nullopt;
        live.runState = mode == 0 ? 1 : 5; // running once, running automatically
        return QByteArray();
    }
    case MbPelkPdu::StopRegime:
        // Stop needs no payload.
        live.runState = 0;
        return QByteArray();
    default:
        return std::nullopt;
    }
}

QVector<SimSettings::Option> SimSettings::demoOptions()
{
    // Each entry is group, id, name, type and value: type 2 values go out as int32, type 1 values
    // as float.
    return {
        {3, 10, QStringLiteral("Анализов между градуировками"), 2, 20},
        {3, 11, QStringLiteral("Период анализа, мин"), 2, 10},
        {3, 12, QStringLiteral("Час градуировки"), 2, 6},
        {3, 13, QStringLiteral("Период градуировки, сут"), 2, 7},
        {4, 20, QStringLiteral("Каналы"), 2, 0x06},
        {4, 23, QStringLiteral("Продувка канала 1, с"), 2, 30},
        {4, 24, QStringLiteral("Продувка канала 2, с"), 2, 30},
        {4, 25, QStringLiteral("Продувка градуировки, с"), 2, 45},
        {5, 26, QStringLiteral("Задержка закрытия клапана, с"), 2, 5},
        {7, 14, QStringLiteral("Параметр выхода 4-20 мА"), 2, 2},
        {7, 15, QStringLiteral("Начало шкалы 4-20 мА"), 1, 0.0},
        {7, 16, QStringLiteral("Конец шкалы 4-20 мА"), 1, 50.0},
        {8, 40, QStringLiteral("Температура колонки, °C"), 1, 60.0},
        {5, 55, QStringLiteral("Язык"), 2, 1},
    };
}

void SimInstrument::fillDemoSettings()
{
    settings.contractHour = 10;
    settings.reserved = 0;
    settings.startRegimeId = 2;

    const QVector<SimSettings::Mode> modes = {
        {1, QStringLiteral("Анализ")},
        {2, QStringLiteral("Градуировка")},
        {3, QStringLiteral("Продувка")},
        {4, QStringLiteral("Контроль нуля")},
    };
    // The modes and options blocks sit under their own sub-codes and block ids. currentMode 1
    // names the first mode in this block.
    setBlock(MbPelkPdu::SubRequest, MbPelkPdu::GetRegimes, SimSettings::ModesBlockId,
             {SimSettings::ModeRecordSize, SimSettings::modeRecords(modes)});
    live.currentMode = 1;

    setBlock(MbPelkPdu::SubRequest, MbPelkPdu::GetOptions, SimSettings::OptionsBlockId,
             {SimSettings::OptionRecordSize, SimSettings::optionRecords(SimSettings::demoOptions())});
}
