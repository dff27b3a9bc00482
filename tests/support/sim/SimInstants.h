#pragma once

// State of the simulated instrument's instants area.
struct SimInstants
{
};
