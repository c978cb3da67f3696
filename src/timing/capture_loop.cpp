#include "timing/capture_loop.h"

#include "platform/machine.h"
#include "platform/set1_keys.h"
#include "shell/workspace.h"
#include "timing/calibrated_wait.h"

uint64_t LoopsPerSlot = 0;

namespace {

// One pass of work, the same in the measuring loop and in the CaptureLoop, so that a pass
// costs the same in both: empty the keyboard buffer, stop past the end of the Workspace or
// on the press of ESC, store the current byte, read the port. Gives false to stop.
inline bool CapturePass(KeyPort& port, int position, uint8_t& current, uint8_t& note) {
  port.EmptyBuffer();
  if (position > kWorkspaceSize) return false;
  if (current == kEscMakeCode) return false;
  note = current;
  current = port.Read();
  return true;
}

}  // namespace

uint64_t MeasureCapturePasses() {
  Pc& pc = Machine();
  MemoryByte& tick = *pc.tick_byte;
  KeyPort& port = *pc.key_port;
  uint8_t current = kNoKeyHeld;
  // Receives the notes the measuring loop does not keep.
  volatile uint8_t scratch = 0;
  uint8_t note = 0;
  uint8_t remembered = WaitForTickEdge();
  uint64_t passes = 0;
  while (tick.Read() == remembered) {
    CapturePass(port, 1, current, note);
    scratch = note;
    ++passes;
  }
  (void)scratch;
  return passes;
}

int CaptureLoop() {
  Pc& pc = Machine();
  // The CaptureLoop compares the byte at 0000:0000, which never changes, where the
  // measuring loop compares the tick byte: the same work in every pass.
  MemoryByte& zero = *pc.zero_byte;
  KeyPort& port = *pc.key_port;
  if (LoopsPerSlot == 0) return 0;
  const uint8_t remembered = zero.Read();
  uint8_t current = port.Read();
  for (int position = 1;; ++position) {
    uint64_t left = LoopsPerSlot;
    while (left != 0 && zero.Read() == remembered) {
      if (!CapturePass(port, position, current, Workspace[position])) {
        if (position > kWorkspaceSize) return kWorkspaceSize;
        // ESC in the first pass of a slot: the slot counts but has no byte of this
        // recording yet, so it continues the slot before (or is silence at the start).
        if (left == LoopsPerSlot) {
          Workspace[position] = position > 1 ? Workspace[position - 1] : kHighestNoteCode;
        }
        return position;
      }
      --left;
    }
  }
}
