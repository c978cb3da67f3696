#include "timing/capture_loop.h"

#include "platform/console.h"
#include "platform/machine.h"
#include "keyport/set1_keys.h"
#include "shell/workspace.h"
#include "timing/slot_schedule.h"

int CaptureLoop() {
  KeyPort& port = *Machine().key_port;
  // The schedule's slot k begins a hand-over after the end of recording slot k; a late
  // wake-up takes the same byte, as the slot's end has not moved.
  SlotSchedule schedule(kCaptureSlotNs, kCaptureMaxLagNs);
  uint8_t current = kNoKeyHeld;
  for (int position = 1; position <= kWorkspaceSize; ++position) {
    const int64_t slot_end_ns = schedule.WaitForSlot(position) - kCaptureHandOverNs;
    port.EmptyBuffer();
    // Nothing new is drawn; a resize or a continue after a stop redraws the prompt.
    Present();
    while (std::optional<PortChange> change = port.NextChange(slot_end_ns)) {
      if (change->byte == kEscMakeCode) {
        Workspace[position] = current;
        return position;
      }
      current = change->byte;
    }
    Workspace[position] = current;
  }
  return kWorkspaceSize;
}
