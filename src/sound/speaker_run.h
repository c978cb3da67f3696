#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "sound/speaker_synth.h"

// A call handed to a sound-card stream: when, and what.
struct RunCall {
  int64_t at_ns;  // on the monotonic clock
  bool off;
  uint16_t freq_hz;
};

// What a sound-card stream is to play, and where its samples lie. A stream is written in runs,
// from its first call to the end of the ring-down after an off; over a run, a call's sample
// follows from its time alone, so the run's timing is as even as the device's clock from its
// first sample. It belongs to the audio thread and allocates nothing.
class SpeakerRun {
 public:
  // After the last off, the band-pass rings down for this long before a run ends.
  static constexpr int kRingDownFrames = kSynthRateHz / 50;

  bool Running() const { return running_; }
  bool HasPending() const { return head_ != tail_; }
  // The synthesis' sample the run began at.
  int64_t FirstSample() const { return first_sample_; }

  // False when the calls waiting fill it: this one is not kept.
  bool Add(const RunCall& call) {
    if (tail_ - head_ == pending_.size()) return false;
    pending_[tail_++ % pending_.size()] = call;
    return true;
  }
  // Drops the calls not yet made, and ends the run.
  void Drop() {
    head_ = tail_ = 0;
    running_ = false;
  }
  // Begins a run at the synthesis' sample `first_sample`, for the time of the oldest call
  // waiting.
  void Begin(int64_t first_sample) {
    running_ = true;
    first_sample_ = first_sample;
    start_ns_ = pending_[head_ % pending_.size()].at_ns;
    last_at_ = static_cast<double>(first_sample);
  }

  // The calls whose samples come before `end`, as the synthesis' events for the samples from
  // `start` on: one timed before `start` is late, and counted so; none comes before one made
  // earlier.
  std::span<const SpeakerEvent> Take(int64_t start, int64_t end, std::atomic<int64_t>& late,
                                     std::atomic<int64_t>& rendered) {
    size_t used = 0;
    while (HasPending() && used < events_.size()) {
      const RunCall& call = pending_[head_ % pending_.size()];
      double at = static_cast<double>(first_sample_) +
                  static_cast<double>(call.at_ns - start_ns_) * (kSynthRateHz / 1e9);
      if (at < static_cast<double>(start)) {
        if (static_cast<double>(start) - at > 1) late.fetch_add(1, std::memory_order_relaxed);
        at = static_cast<double>(start);
      }
      at = std::max(at, last_at_);
      if (at >= static_cast<double>(end)) break;
      events_[used++] = {
          std::min(static_cast<SynthTime>(at * kUnitsPerSample), SampleTime(end) - 1),
          call.off ? SpeakerEvent::Kind::kOff : SpeakerEvent::Kind::kTone, call.freq_hz};
      quiet_from_ = call.off ? static_cast<int64_t>(std::ceil(at)) : -1;
      last_at_ = at;
      rendered.fetch_add(1, std::memory_order_relaxed);
      ++head_;
    }
    return {events_.data(), used};
  }

  // Once the synthesis has made `rendered_samples`: whether the run has rung down after its
  // last off with nothing more to play. It has ended then.
  bool EndIfRungDown(int64_t rendered_samples) {
    if (HasPending() || quiet_from_ < 0 || rendered_samples < quiet_from_ + kRingDownFrames) {
      return false;
    }
    running_ = false;
    return true;
  }

 private:
  std::array<RunCall, 1024> pending_{};
  size_t head_ = 0;
  size_t tail_ = 0;
  std::array<SpeakerEvent, 64> events_{};
  bool running_ = false;
  int64_t first_sample_ = 0;
  int64_t start_ns_ = 0;     // the time the first sample is for
  int64_t quiet_from_ = -1;  // silent from this sample on, after an off; -1 while a tone sounds
  double last_at_ = 0;
};
