#pragma once

#include <cstdint>

#include "shell/slot_length.h"

// A recording slot: 1/32 s, exactly.
constexpr int64_t kCaptureSlotNs = kRecordingSlotNs;

// A slot's byte is taken this long after the slot's end, so that a change stamped before the
// end but handed over a little later (a reader thread woken late on a busy machine; evdev's
// kernel stamps, which come before the read) still counts in its slot. Half a slot: ESC
// still ends the recording within the slot after its own.
constexpr int64_t kCaptureHandOverNs = kCaptureSlotNs / 2;

// A wake-up this far behind a slot's end means the program did not run at all (a suspended
// laptop, a stopped and continued process): nothing that happened then was played, so the
// recording goes on from now instead of filling the missed slots with the key held before.
// Eight slots is far above any wake-up late because of load (a few ms).
constexpr int64_t kCaptureMaxLagNs = 8 * kCaptureSlotNs;

// Records from Workspace position 1 until ESC is pressed or the Workspace is full, and gives
// n, the number of slots recorded. Slot k holds the key port byte current at its end on the
// port's time line. The loop wakes a hand-over after each slot end, so slot 1 begins a
// hand-over before the loop does (the port's time line begins when the port starts). The slot in
// which ESC is pressed counts, and holds the byte current before the ESC.
int CaptureLoop();
