/*
 * Turns the instrument's 64-bit error word into one combo-box entry per reported condition.
 * setErrCode stores the word and rebuilds only when it changes, and a language change rebuilds as
 * well so the translated texts follow. rebuild reads the device type and firmware version from
 * application properties and picks one decoder: old Lumo firmware, Kestrin bits, nothing for
 * Vantor, or the common bits followed by the per-instant limit bits when an InstantList is
 * attached.
 */
#include "ErrorsLine.h"

#include "device/InstantList.h"
#include "link/DeviceType.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

// Firmware 1.0 as (version << 16) + sub-version.
constexpr quint32 kFirmware1_0 = 0x10000;
// Limit pairs start at bit 6; the word holds 29 of them (bits 6 to 63).
constexpr int kFirstLimitBit = 6;
constexpr int kLimitPairs = 29;

// Bit n counts from the lowest bit, 0; n must stay within 0 to 63 or the shift is undefined.
constexpr bool bit(unsigned long long word, int n)
{
    return (word >> n & 1ULL) != 0;
}

} // namespace

ErrorsLine::ErrorsLine(QWidget *parent)
    : QComboBox(parent)
{
}

ErrorsLine::~ErrorsLine() = default;

void ErrorsLine::setErrCode(unsigned long long word)
{
    // An unchanged word keeps the current entries, so repeated polls with the same word do not
    // clear the list.
    if (word == errCode)
        return;
    errCode = word;
    rebuild();
}

void ErrorsLine::changeEvent(QEvent *event)
{
    QComboBox::changeEvent(event);
    // While the word is 0 the line is hidden and shows nothing of its own.
    if (event->type() == QEvent::LanguageChange && errCode != 0)
        rebuild();
}

void ErrorsLine::rebuild()
{
    const unsigned long long word = errCode;
    // The old entries go first. A word of 0 then leaves the line empty as well as hidden.
    clear();
    if (word == 0) {
        hide();
        return;
    }
    show();

    const QCoreApplication *app = QCoreApplication::instance();
    // Missing properties read as 0. Version 1 with sub-version 0 gives 0x10000, exactly
    // kFirmware1_0, so it still takes the old Lumo decoding, while sub-version 2 gives 0x10002 and
    // falls through to the common one.
    const int type = app->property("DeviceType").toInt();
    const quint32 version = (app->property("DeviceVersion").toUInt() << 16)
        + app->property("DeviceSubVersion").toUInt();

    if (type == DeviceType::Lumo && version <= kFirmware1_0) {
        addOldLumoEntries(word);
        return;
    }
    if (type == DeviceType::Kestrin) {
        addKestrinEntries(word);
        return;
    }
    if (type == DeviceType::Vantor)
        return;
    addCommonEntries(word, type);
    if (instants)
        addLimitEntries(word);
}

void ErrorsLine::addOldLumoEntries(unsigned long long word)
{
    if (bit(word, 0))
        addItem(tr("Один из параметров ниже критерия нормы!"));
    if (bit(word, 1))
        addItem(tr("Один из параметров выше критерия нормы!"));
    if (bit(word, 2))
        addItem(tr("Ошибка выставки канала!"));
    if (bit(word, 3))
        addItem(tr("ADC: Ошибка обмена по шине i2c."));
    if (bit(word, 4))
        addItem(tr("TERMO: Ошибка обмена по шине i2c."));
    if (bit(word, 63))
        addItem(tr("TERMO: Ошибка обмена по шине i2c."));
}

void ErrorsLine::addKestrinEntries(unsigned long long word)
{
    if (bit(word, 8))
        addItem(tr("Разряжена батарея!"));
    if (bit(word, 0))
        addItem(tr("Авария ТСП!"));
    if (bit(word, 1))
        addItem(tr("Температура детектора ниже уставки!"));
}

void ErrorsLine::addCommonEntries(unsigned long long word, int type)
{
    // The low nibble is an error number, not a set of flags. In the default branch it splits in
    // two: 0x06 gives ADC error 2 (6 & 3) and TERMO error 1 (6 >> 2).
    const unsigned n = unsigned(word & 0x0F);
    if (n != 0) {
        switch (type) {
        case DeviceType::Brisa:
            addItem(tr("Ортикс: Связь по шине RS232 - ошибка %1").arg(n));
            break;
        case DeviceType::Zorvex:
            addItem(tr("KV-207: Связь по шине RS232 - ошибка %1").arg(n));
            break;
        case DeviceType::Quarn:
            addItem(tr("Quarn: Связь с анализатором - ошибка %1").arg(n));
            break;
        case DeviceType::Harlen:
        case DeviceType::Pleko:
        case DeviceType::Quendra:
        case DeviceType::Sendra:
            addItem(tr("Связь с датчиками - ошибка %1").arg(n));
            break;
        default:
            if ((n & 3) != 0)
                addItem(tr("ADC: Связь с модулем - ошибка %1").arg(n & 3));
            if ((n >> 2) != 0)
                addItem(tr("TERMO: Связь с модулем - ошибка %1").arg(n >> 2));
            break;
        }
    }
    if (bit(word, 4))
        addItem(tr("CANALS: Ошибка связи с модулем"));
    if (bit(word, 5))
        addItem(tr("LUA: Зависание скрипта"));
    if (bit(word, 63))
        addItem(tr("RTC: Ошибка установки времени устройства."));
}

// Pairs are numbered only over instants with limit control, in the list's iteration order. The
// third such instant (pair 2) reads bits 10 and 11, and the 29th and last pair reads bits 62 and
// 63.
void ErrorsLine::addLimitEntries(unsigned long long word)
{
    int pair = 0;
    for (auto it = instants->cbegin(); it != instants->cend() && pair < kLimitPairs; ++it) {
        if (it->limitFlags == 0)
            continue;
        const int low = kFirstLimitBit + 2 * pair;
        if (bit(word, low))
            addItem(tr("Параметр %1 ниже мин. уставки").arg(it->name));
        if (bit(word, low + 1))
            addItem(tr("Параметр %1 выше макс. уставки").arg(it->name));
        ++pair;
    }
}
