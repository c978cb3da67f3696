#include "platform/bios_tick_counter.h"

#include <chrono>

namespace {

// One tick is 65536 periods of the 1193182 Hz timer input clock.
constexpr int64_t kTimerClockHz = 1193182;
constexpr int64_t kPeriodsPerTick = 65536;

}  // namespace

BiosTickCounter::BiosTickCounter() : thread_([this] { Run(); }) {}

BiosTickCounter::~BiosTickCounter() {
  running_ = false;
  thread_.join();
}

void BiosTickCounter::Run() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  for (uint64_t tick = 1; running_; ++tick) {
    // Each deadline is computed from the start, so the rate does not drift.
    auto deadline = start + std::chrono::nanoseconds(static_cast<int64_t>(
                                tick * kPeriodsPerTick * 1'000'000'000 / kTimerClockHz));
    std::this_thread::sleep_until(deadline);
    uint32_t ticks = ticks_.fetch_add(1, std::memory_order_relaxed) + 1;
    low_byte_.store(static_cast<uint8_t>(ticks), std::memory_order_relaxed);
  }
}
