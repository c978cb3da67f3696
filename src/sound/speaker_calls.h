#pragma once

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <thread>

#include "platform/devices.h"
#include "platform/monotonic_clock.h"

// What the sound-card speakers know of each call as it is made: its time (a call for now
// takes the present), and whether it is music, a run of stamped calls from a stamped tone
// on, which sounds with more latency than a call for now (a key's own tone, SPACE's silence).
struct StampedCall {
  int64_t at_ns;
  bool now;
  bool music;
};

class SpeakerCalls {
 public:
  StampedCall Stamp(bool off, int64_t at_ns) {
    const bool now = at_ns == kSoundNow;
    if (now) at_ns = MonotonicNs();
    if (now) {
      music_ = false;
    } else if (!off) {
      music_ = true;
    }
    last_at_ns_ = std::max(last_at_ns_, at_ns);
    return {at_ns, now, music_};
  }
  // The latest time a call was made for: the speaker closes once it is heard.
  int64_t LastAtNs() const { return last_at_ns_; }
  // A closing speaker waits until the last call has been heard, `heard_after_ns` after its
  // time, but never longer than `most_ns`.
  void WaitUntilHeard(int64_t heard_after_ns, int64_t most_ns) const {
    // No call made: nothing to wait for (and no time to add to).
    if (last_at_ns_ == INT64_MIN) return;
    const int64_t heard_ns = last_at_ns_ + heard_after_ns;
    const int64_t now_ns = MonotonicNs();
    if (heard_ns > now_ns) {
      std::this_thread::sleep_for(std::chrono::nanoseconds(std::min(heard_ns - now_ns, most_ns)));
    }
  }

 private:
  int64_t last_at_ns_ = INT64_MIN;
  bool music_ = false;
};
