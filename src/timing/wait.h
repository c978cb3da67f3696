#pragma once

#include <cstdint>

// Sleeps until `ms` milliseconds from now on the clock; returns at once for 0.
void WaitMs(uint16_t ms);
