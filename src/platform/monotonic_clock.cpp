/*
 * Reads, sleeps on and measures CLOCK_MONOTONIC, with times passed as one signed 64-bit count of
 * nanoseconds.
 */
#include "platform/monotonic_clock.h"

#include <errno.h>
#include <time.h>

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;

}  // namespace

int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

void MonotonicClock::SleepUntilNs(int64_t deadline_ns) {
  // A negative deadline would give a negative tv_nsec, which the call rejects.
  if (deadline_ns <= 0) return;
  // For example, 2,500,000,000 ns becomes 2 s and 500,000,000 ns.
  const timespec deadline{static_cast<time_t>(deadline_ns / kNsPerSecond),
                          static_cast<long>(deadline_ns % kNsPerSecond)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

int64_t MonotonicClock::ResolutionNs() const {
  timespec resolution{};
  // Falls back to 1 ns, so a failed query never reports zero.
  if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0) return 1;
  return static_cast<int64_t>(resolution.tv_sec) * kNsPerSecond + resolution.tv_nsec;
}
