#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/devices.h"
#include "platform/single_producer_queue.h"

// The key port's time line, handed from one backend's reader thread to the capture loop
// without a lock: a ring of the port's changes, each with its time on the monotonic clock.
// One thread pushes, one thread takes; neither ever waits for the other.
class PortTimeline {
 public:
  // Room for far more changes than a player makes between two slots (the loop takes them
  // 32 times a second; the reader pushes only changes, not repeats).
  static constexpr size_t kCapacity = 4096;

  // Forgets every change; only while no reader thread runs.
  void Reset() {
    changes_.Clear();
    last_byte_ = -1;
    last_at_ns_ = INT64_MIN;
  }

  // The reader thread: the port shows `byte` from `at_ns` on. A byte equal to the last one
  // pushed (a repeat) is no change. Times never go back: a change stamped before the one
  // pushed last (two keyboards' clocks, a step of the clock) takes that one's time. False
  // when the ring is full and the change is lost.
  bool Push(int64_t at_ns, uint8_t byte) {
    if (byte == last_byte_) return true;
    if (at_ns < last_at_ns_) at_ns = last_at_ns_;
    if (!changes_.Push({at_ns, byte})) return false;
    last_byte_ = byte;
    last_at_ns_ = at_ns;
    return true;
  }

  // The capture loop: the oldest change not yet taken, if it has been handed over and came
  // at or before `until_ns`.
  std::optional<PortChange> TakeUpTo(int64_t until_ns) {
    const PortChange* change = changes_.Front();
    if (change == nullptr || change->at_ns > until_ns) return std::nullopt;
    const PortChange taken = *change;
    changes_.Pop();
    return taken;
  }

 private:
  SingleProducerQueue<PortChange, kCapacity> changes_;
  // The reader thread's own.
  int last_byte_ = -1;
  int64_t last_at_ns_ = INT64_MIN;
};
