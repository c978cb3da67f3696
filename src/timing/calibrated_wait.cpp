#include "timing/calibrated_wait.h"

#include "platform/machine.h"

uint32_t LoopsPerMs = 0;

namespace {

// Enough passes for a tick on any processor; the measurement ends with the tick, not here.
constexpr uint64_t kMeasuringPasses = UINT64_C(1) << 40;
// The tick interval is taken as 55 ms (it is 54.925 ms).
constexpr uint64_t kTickMs = 55;

}  // namespace

uint64_t PollWhileUnchanged(MemoryByte& byte, uint8_t remembered, uint64_t passes) {
  while (passes != 0) {
    if (byte.Read() != remembered) break;
    --passes;
  }
  return passes;
}

uint8_t WaitForTickEdge() {
  MemoryByte& tick = *Machine().tick_byte;
  uint8_t start = tick.Read();
  uint8_t now = start;
  while (now == start) now = tick.Read();
  return now;
}

void CalibrateTiming() {
  // A processor coming out of idle runs its first tick of busy loop measurably slower; a
  // whole tick of warming up first keeps that out of the count.
  WaitForTickEdge();
  uint8_t remembered = WaitForTickEdge();
  uint64_t left = PollWhileUnchanged(*Machine().tick_byte, remembered, kMeasuringPasses);
  uint64_t loops = (kMeasuringPasses - left) / kTickMs;
  LoopsPerMs = loops > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(loops);
}

void WaitMs(uint16_t ms) {
  if (ms == 0) return;
  MemoryByte& zero = *Machine().zero_byte;
  uint8_t remembered = zero.Read();
  for (uint16_t i = 0; i < ms; ++i) PollWhileUnchanged(zero, remembered, LoopsPerMs);
}
