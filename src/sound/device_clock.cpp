#include "sound/device_clock.h"

#include <algorithm>
#include <cmath>

#include "sound/speaker_synth.h"

namespace {

// What the earliest of the recent callbacks says is followed by half each callback; the rate
// at which the device moves from the clock (the disk driver a few per cent slow, a sound card
// a few parts per million) is learned far more slowly, so that a steady drift leaves no
// lasting error and one late callback hardly moves it.
constexpr double kFollowGain = 1.0 / 2;
constexpr double kRateGain = 1.0 / 256;
// Beyond this the device has stalled or jumped; the mapping starts afresh.
constexpr double kReanchorSamples = kSynthRateHz / 10;

}  // namespace

void DeviceClock::Observe(double position, double clock_samples) {
  // The callback renders from `position` on now: the device stands there, or further on.
  const double seen = position - clock_samples;
  const double old_offset = offset_samples_;
  const double predicted = offset_samples_ + drift_samples_;
  if (!anchored_ || std::abs(seen - predicted) > kReanchorSamples) {
    offset_samples_ = seen;
    recent_count_ = 0;
    anchored_ = true;
  }
  newest_ = (newest_ + 1) % kRecentCallbacks;
  recent_[newest_] = seen;
  recent_count_ = std::min(recent_count_ + 1, kRecentCallbacks);
  if (recent_count_ > 1) {
    // The earliest of the recent callbacks, each carried on to now by the device's drift.
    double earliest = seen;
    for (size_t age = 1; age < recent_count_; ++age) {
      const double then = recent_[(newest_ + kRecentCallbacks - age) % kRecentCallbacks];
      earliest = std::max(earliest, then + static_cast<double>(age) * drift_samples_);
    }
    const double error = earliest - predicted;
    drift_samples_ += error * kRateGain;
    offset_samples_ = predicted + error * kFollowGain;
  }
  last_move_samples_ = offset_samples_ - old_offset;
}
