/*
 * Runs capture passes until the clock moves, none are left or the cursor stops.
 */
#include "timing/capture_passes.h"

#include "platform/devices.h"

uint64_t RunCapturePasses(MemoryByte& clock, uint8_t remembered, uint64_t passes, KeyPort& port,
                          int limit, int stop_byte, uint8_t& note, CaptureCursor& cursor) {
  while (passes != 0 && clock.Read() == remembered) {
    port.EmptyBuffer();
    // Tested before the store, so the stop byte never reaches `note`.
    if (cursor.position > limit || cursor.current == stop_byte) {
      cursor.stopped = true;
      break;
    }
    note = cursor.current;
    cursor.current = port.Read();
    --passes;
  }
  return passes;
}
