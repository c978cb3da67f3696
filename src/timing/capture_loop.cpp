#include "timing/capture_loop.h"

#include "platform/machine.h"
#include "platform/set1_keys.h"
#include "shell/workspace.h"
#include "timing/calibrated_wait.h"
#include "timing/capture_passes.h"

uint64_t LoopsPerSlot = 0;

namespace {

// Enough passes for a tick on any processor; the measurement ends with the tick, not here.
constexpr uint64_t kMeasuringPasses = UINT64_C(1) << 40;

}  // namespace

uint64_t MeasureCapturePasses() {
  Pc& pc = Machine();
  CaptureCursor cursor{1, kNoKeyHeld, false};
  uint8_t unkept_note = 0;
  // Out of idle this processor makes a third fewer passes for a tick or so (measured on the
  // first tick after a pause) before it runs at its speed: one whole tick of busy waiting
  // first, so that the tick counted is one at the speed the recording will have.
  WaitForTickEdge();
  uint8_t remembered = WaitForTickEdge();
  uint64_t left = RunCapturePasses(*pc.tick_byte, remembered, kMeasuringPasses, *pc.key_port,
                                   kWorkspaceSize, kNoStopByte, unkept_note, cursor);
  return kMeasuringPasses - left;
}

int CaptureLoop() {
  if (LoopsPerSlot == 0) return 0;
  Pc& pc = Machine();
  // The CaptureLoop compares the byte at 0000:0000, which never changes, where the
  // measuring loop compares the tick byte: the same work in every pass.
  MemoryByte& zero = *pc.zero_byte;
  const uint8_t remembered = zero.Read();
  CaptureCursor cursor{1, pc.key_port->Read(), false};
  for (;; ++cursor.position) {
    uint64_t left = RunCapturePasses(zero, remembered, LoopsPerSlot, *pc.key_port, kWorkspaceSize,
                                     kEscMakeCode, Workspace[cursor.position], cursor);
    if (!cursor.stopped) continue;
    if (cursor.position > kWorkspaceSize) return kWorkspaceSize;
    // ESC in the first pass of a slot: the slot counts but has no byte of this recording
    // yet, so it continues the slot before (or is silence at the very start).
    if (left == LoopsPerSlot) {
      Workspace[cursor.position] =
          cursor.position > 1 ? Workspace[cursor.position - 1] : kHighestNoteCode;
    }
    return cursor.position;
  }
}
