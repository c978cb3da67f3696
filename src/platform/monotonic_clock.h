#pragma once

#include <cstdint>

#include "platform/devices.h"

// CLOCK_MONOTONIC in nanoseconds: the one time line of the program, the audio thread and the
// key port readers.
int64_t MonotonicNs();

// The real clock: CLOCK_MONOTONIC, and clock_nanosleep to an absolute deadline, so that the
// kernel wakes the program and a signal that interrupts the sleep does not shorten it.
class MonotonicClock : public Clock {
 public:
  int64_t NowNs() override { return MonotonicNs(); }
  void SleepUntilNs(int64_t deadline_ns) override;
};
