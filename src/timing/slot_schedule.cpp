/*
 * Paces a loop by sleeping until absolute slot starts.
 */
#include "timing/slot_schedule.h"

#include "platform/console.h"

SlotSchedule::SlotSchedule(int64_t slot_ns, int64_t max_lag_ns)
    : slot_ns_(slot_ns), max_lag_ns_(max_lag_ns), anchor_ns_(ClockNs()) {}

int64_t SlotSchedule::WaitForSlot(int64_t k) {
  const int64_t start_ns = SlotStart(k);
  SleepUntilNs(start_ns);
  const int64_t now_ns = ClockNs();
  if (now_ns - start_ns <= max_lag_ns_) return start_ns;
  // Both anchors change together, so slot k + 1 now begins at now_ns + slot_ns_.
  anchor_ns_ = now_ns;
  anchor_slot_ = k;
  return now_ns;
}
