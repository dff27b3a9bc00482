#include "SimInstrument.h"

#include "link/LeReader.h"
#include "link/LeWriter.h"

// Valves and the measuring range.
std::optional<QByteArray> SimInstrument::answerValves(qint8 subCode, const QByteArray &payload)
{
    LeReader reader(payload);
    if (subCode == MbPelkPdu::SetRange) {
        const qint64 range = reader.readI64();
        if (reader.overrun() || (range != 1 && range != 2))
            return std::nullopt;
        valves.range = range;
        return QByteArray();
    }
    if (subCode != MbPelkPdu::SetCanals)
        return std::nullopt;

    // Byte i of the word: 1 opens valve i, 2 closes it, 0 leaves it; all
    // zero only asks for the states.
    const quint64 word = reader.readU64();
    if (reader.overrun())
        return std::nullopt;
    quint8 open = valves.open;
    for (int i = 0; i < 8; ++i) {
        const quint8 command = quint8(word >> (8 * i));
        if (command == 1)
            open |= quint8(1u << i);
        else if (command == 2)
            open &= quint8(~(1u << i));
        else if (command != 0)
            return std::nullopt;
    }
    valves.open = open;

    // The answer: byte i bit 0 is valve i.
    quint64 states = 0;
    for (int i = 0; i < 8; ++i)
        states |= quint64(open >> i & 1u) << (8 * i);
    LeWriter w;
    w.writeU64(states);
    return w.data();
}

void SimInstrument::fillDemoValves()
{
    valves.open = 0x05; // valves 1 and 3 as the panel numbers them
    valves.range = 1;
}
