#pragma once

#include <cstdint>

// The music of the generated programs: one tone per NoteRun of the NoteArea, as the output
// layout of LoadForOutput holds it.

struct NoteRun {
  uint8_t code;
  int32_t slot_count;
};

// Finds the run that starts at `position` and moves `position` to the start of the next;
// false, with nothing changed, once `position` holds the EndMark. Start at kNoteAreaStart.
bool NextNoteRun(int& position, NoteRun& run);

// The generated BASIC and C programs keep their tones inside codes 15..131 (38 Hz to
// 31608 Hz); the Pascal program sounds every code as it is.
constexpr uint8_t kLowestToneCode = 15;
constexpr uint8_t kHighestToneCode = 131;
constexpr uint8_t ClampToneCode(uint8_t code) {
  return code < kLowestToneCode    ? kLowestToneCode
         : code > kHighestToneCode ? kHighestToneCode
                                   : code;
}
static_assert(ClampToneCode(0) == 15 && ClampToneCode(143) == 131 && ClampToneCode(60) == 60);

// A run's length in BIOS clock ticks (1/18.2 s) for a SOUND-style call: slots x 10000 / 17582,
// to the nearest tick, never below 1. Needs 32 bits: 60514 x 10000 is the largest product.
constexpr int32_t SlotsToTicks(int32_t slot_count) {
  int32_t scaled = slot_count * 10000;
  int32_t ticks = scaled / 17582;
  // The remainder is even, as both operands are, so it never ties at 8791.
  if (scaled % 17582 > 8791) ++ticks;
  return ticks == 0 ? 1 : ticks;
}
static_assert(SlotsToTicks(1) == 1 && SlotsToTicks(32) == 18 && SlotsToTicks(60514) == 34418);
