#pragma once

#include <cstdint>

class KeyPort;
class MemoryByte;

// No port byte is this: the measuring loop compares with it and never stops.
constexpr int kNoStopByte = 256;

// Where a run of capture passes is and what it found.
struct CaptureCursor {
  int position;     // the Workspace position of the slot in progress
  uint8_t current;  // the byte most recently read from the port
  bool stopped;     // a pass saw the end of the Workspace or the stop byte
};

// The one loop that both the measuring loop and the CaptureLoop run, so that a pass costs
// the same in both: while `clock` still reads `remembered` and `passes` are left, one pass
// empties the keyboard buffer, stops past position `limit` or on `stop_byte`, stores the
// current byte at `note` and reads the port. Gives the passes left.
//
// It lives in a file of its own so that the compiler cannot specialise it for one caller:
// the measurement holds only while both run the same instructions.
uint64_t RunCapturePasses(MemoryByte& clock, uint8_t remembered, uint64_t passes, KeyPort& port,
                          int limit, int stop_byte, uint8_t& note, CaptureCursor& cursor);
