#pragma once

#include <cstdint>

class MemoryByte;

// Passes of the polling loop per millisecond, measured once by CalibrateTiming. Kept in
// 32 bits: a current processor makes millions of passes per millisecond.
extern uint32_t LoopsPerMs;

// Measures LoopsPerMs against the BIOS tick counter; takes two to three ticks.
void CalibrateTiming();

// Busy-waits about `ms` milliseconds; returns at once for 0.
void WaitMs(uint16_t ms);

// The polling loop shared by every measurement and every wait: while the byte still equals
// `remembered`, count `passes` down. Gives the passes left (0 when the byte never changed).
uint64_t PollWhileUnchanged(MemoryByte& byte, uint8_t remembered, uint64_t passes);

// Waits for the next change of the tick byte and gives its new value.
uint8_t WaitForTickEdge();
