#include "sound/device_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr double kBlock = 240;  // samples a callback
constexpr double kMs = 48;      // samples a millisecond

// A device's callbacks: the clock's time, in samples, as the callback for block b begins.
struct Callbacks {
  std::vector<double> clock;
  double Position(size_t b) const { return static_cast<double>(b) * kBlock; }
};

// A sound card: its crystal plays block b at `b * kBlock * period`, and its callbacks come
// then or later, by `late(b)`.
template <typename Late>
Callbacks Crystal(size_t count, double period, Late late) {
  Callbacks callbacks;
  for (size_t b = 0; b < count; ++b) {
    callbacks.clock.push_back(1000 + static_cast<double>(b) * kBlock * period + late(b));
  }
  return callbacks;
}

// The disk driver: each callback comes a block's time after the last, plus its thread's
// oversleep, which moves all the rest on.
template <typename Oversleep>
Callbacks Sleeper(size_t count, Oversleep oversleep) {
  Callbacks callbacks;
  double clock = 1000;
  for (size_t b = 0; b < count; ++b) {
    callbacks.clock.push_back(clock);
    clock += kBlock + oversleep(b);
  }
  return callbacks;
}

// Lateness in a fixed pattern that looks like a busy machine's: small most of the time, now
// and then a few milliseconds, one callback or two running.
double BusyLateness(size_t b) {
  const uint32_t h = static_cast<uint32_t>(b) * 2654435761u;
  if (h % 29 == 0) return 6 * kMs;
  if (h % 11 == 0) return 3 * kMs;
  return static_cast<double>(h >> 28) / 16 * 0.3 * kMs;
}

}  // namespace

TEST(DeviceClock, FirstCallbackAnchorsAndASteadyDriftLeavesNoError) {
  // The disk driver's usual 2 % slow, and a sound card some parts per million fast.
  for (const double period : {1.02, 1 - 20e-6}) {
    SCOPED_TRACE(period);
    const Callbacks callbacks = Crystal(1200, period, [](size_t) { return 0.0; });
    DeviceClock device;
    device.Observe(0, callbacks.clock[0]);
    EXPECT_DOUBLE_EQ(device.SampleAt(callbacks.clock[0]), 0);
    for (size_t b = 1; b < callbacks.clock.size(); ++b) {
      device.Observe(callbacks.Position(b), callbacks.clock[b]);
    }
    // Each callback's mapping is used for the calls of its own block.
    const size_t last = callbacks.clock.size() - 1;
    EXPECT_NEAR(device.SampleAt(callbacks.clock[last]), callbacks.Position(last), 0.5);
  }
}

TEST(DeviceClock, LateCallbacksOfASteadyDeviceDoNotMoveIt) {
  // Following each callback would put calls up to 6 ms out here.
  const Callbacks callbacks = Crystal(2000, 1.0, BusyLateness);
  DeviceClock device;
  double worst = 0;
  for (size_t b = 0; b < callbacks.clock.size(); ++b) {
    device.Observe(callbacks.Position(b), callbacks.clock[b]);
    if (b < 400) continue;
    const double line = 1000 + static_cast<double>(b) * kBlock;
    worst = std::max(worst, std::abs(device.SampleAt(line) - callbacks.Position(b)));
  }
  EXPECT_LT(worst, 1.5 * kMs);
}

TEST(DeviceClock, ALastingMoveOfTheDeviceIsFollowedWithinTwentyFourCallbacks) {
  // The disk driver oversleeps 0.1 ms a block, and once 3 ms: every block after that one
  // comes 3 ms later for good. A mapping that smooths over a third of a second is out by most
  // of that for a hundred milliseconds; this one holds the earliest of the last sixteen.
  constexpr size_t kStep = 600;
  const Callbacks callbacks =
      Sleeper(700, [](size_t b) { return 0.1 * kMs + (b == kStep ? 3 * kMs : 0); });
  DeviceClock device;
  for (size_t b = 0; b < callbacks.clock.size(); ++b) {
    device.Observe(callbacks.Position(b), callbacks.clock[b]);
    if (b == kStep || b == kStep + 24) {
      SCOPED_TRACE(b);
      EXPECT_NEAR(device.SampleAt(callbacks.clock[b]), callbacks.Position(b), 0.2 * kMs);
    }
  }
}

TEST(DeviceClock, AStalledDeviceIsTakenAsItIsAtOnce) {
  const Callbacks callbacks = Crystal(300, 1.0, [](size_t) { return 0.0; });
  DeviceClock device;
  for (size_t b = 0; b < callbacks.clock.size(); ++b) {
    device.Observe(callbacks.Position(b), callbacks.clock[b]);
  }
  // Its next block comes a second late; the one after goes on from there.
  const double resumed = callbacks.clock.back() + kBlock + 1000 * kMs;
  device.Observe(callbacks.Position(300), resumed);
  EXPECT_DOUBLE_EQ(device.SampleAt(resumed), callbacks.Position(300));
  device.Observe(callbacks.Position(301), resumed + kBlock);
  EXPECT_NEAR(device.SampleAt(resumed + 2 * kBlock), callbacks.Position(302), 1);
}
