#pragma once

// Where the load of one of the instrument's lists stands: the window loads
// again, at its next poll step, a list whose last load failed.
enum class LoadState { NotStarted, Running, Done, Failed };
