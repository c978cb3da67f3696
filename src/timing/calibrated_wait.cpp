/*
 * Reads the tick byte over and over until it differs from the first reading.
 */
#include "timing/calibrated_wait.h"

#include "platform/machine.h"

uint8_t WaitForTickEdge() {
  MemoryByte& tick = *Machine().tick_byte;
  uint8_t start = tick.Read();
  uint8_t now = start;
  while (now == start) now = tick.Read();
  return now;
}
