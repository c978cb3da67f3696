#pragma once

// timing/: waits, the slot-by-slot schedule and the piano capture, all on the emulated
// clock. It may include platform/, shell/ and keyport/'s set-1 key table.

#include <cstdint>

// The time line of a slot-by-slot loop (playback, recording): slot k begins at the loop's
// start + k x the slot length, so neither the loop's own work nor a late wake-up
// accumulates, and a wake-up that comes late does not shift the slots after it.
//
// A wake-up later than `max_lag_ns` (a suspended laptop, a stopped and continued process)
// re-anchors the schedule at now: the music pauses and goes on where it was, instead of
// rushing through the slots it missed.
class SlotSchedule {
 public:
  // Slot 0 begins now, on Machine()'s clock.
  SlotSchedule(int64_t slot_ns, int64_t max_lag_ns);

  // When slot `k` begins, as scheduled so far.
  int64_t SlotStart(int64_t k) const { return anchor_ns_ + (k - anchor_slot_) * slot_ns_; }
  // Sleeps until slot `k` begins and gives its start, which a wake-up far behind it has
  // moved to now.
  int64_t WaitForSlot(int64_t k);

 private:
  int64_t slot_ns_;
  int64_t max_lag_ns_;
  int64_t anchor_ns_;
  int64_t anchor_slot_ = 0;
};
