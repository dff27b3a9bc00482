#pragma once

#include <QtGlobal>

// State of the simulated instrument's valves area.
struct SimValves
{
    // Bit i set: valve i is open. Switched by set-canals; a type 11
    // instrument reports it in the set-canals answer, the others through an
    // instant (41, or 4 on a Lumo) that the instants area may fill from here.
    quint8 open = 0;
    // Measuring range, 1 or 2 (instant 43, bit 3, on the oxygen analysers).
    qint64 range = 1;
};
