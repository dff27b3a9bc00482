#pragma once

// State of the simulated instrument's valves area.
struct SimValves
{
};
