#pragma once

#include <array>
#include <cstddef>

// Where a sound device stands against the monotonic clock, learned from its callbacks: the
// position it has rendered to as each callback begins, against the clock's time then, both
// in samples. A callback runs at the earliest once the device has room for its block, and
// often later, when its thread is woken late; so of the last few callbacks, the earliest
// against the clock tells where the device stands. On a sound card, whose clock is a
// crystal, a late callback is only noise; the disk driver writes a block and then sleeps, so
// each late wake-up of its thread moves its whole time line on, for good. A sound server
// (PulseAudio, PipeWire) asks for blocks in bursts of a few at a time, now and then a few
// milliseconds late. The earliest of the last sixteen (80 ms of 5 ms blocks) spans such bursts
// and a late stretch, and follows a lasting move within sixteen callbacks.
class DeviceClock {
 public:
  void Observe(double position, double clock_samples);
  // The device's sample for a time on the clock, in samples.
  double SampleAt(double clock_samples) const { return clock_samples + offset_samples_; }
  // How far the last callback moved the mapping, in samples.
  double LastMoveSamples() const { return last_move_samples_; }

 private:
  static constexpr size_t kRecentCallbacks = 16;

  bool anchored_ = false;
  double offset_samples_ = 0;  // a sample's position = its time on the clock + this
  double drift_samples_ = 0;   // how far the device moves from the clock in one callback
  double last_move_samples_ = 0;
  // Where the last callbacks found the device against the clock, the newest at `newest_`.
  std::array<double, kRecentCallbacks> recent_{};
  size_t recent_count_ = 0;
  size_t newest_ = 0;
};
