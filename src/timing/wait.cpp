/*
 * Turns a relative wait into an absolute deadline in 64-bit nanoseconds.
 */
#include "timing/wait.h"

#include "platform/console.h"

namespace {

constexpr int64_t kNsPerMs = 1'000'000;

}  // namespace

void WaitMs(uint16_t ms) {
  if (ms == 0) return;
  SleepUntilNs(ClockNs() + ms * kNsPerMs);
}
