#pragma once

// State of the simulated instrument's settings area.
struct SimSettings
{
};
