#pragma once

// State of the simulated instrument's archives area.
struct SimArchives
{
};
