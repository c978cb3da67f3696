#pragma once

#include <chrono>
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
  // clock_getres: 1 ns with high-resolution timers, a scheduler tick without them.
  int64_t ResolutionNs() const override;
};

// MonotonicNs as a std::chrono clock, for code that counts in durations.
struct MonotonicChronoClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<MonotonicChronoClock>;
  static constexpr bool is_steady = true;
  static time_point now() { return time_point(duration(MonotonicNs())); }
};
