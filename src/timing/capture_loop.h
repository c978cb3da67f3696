#pragma once

#include <cstdint>

// Passes of the CaptureLoop per Slot, measured just before each recording. Kept in 64 bits:
// a current processor makes millions of passes per tick, far more than 16 bits hold.
extern uint64_t LoopsPerSlot;

// Below this many passes per slot the machine is too slow to record.
constexpr uint64_t kMinLoopsPerSlot = 2000;

// Counts the passes of the measuring loop in one tick interval, from one change of the tick
// byte to the next. A pass does the work of a CaptureLoop pass (key port, keyboard buffer,
// position and byte tests) but stores no note.
uint64_t MeasureCapturePasses();

// (passes div 320) x 182, in that order: a tick is 1/18.2 s and a slot 1/32 s.
constexpr uint64_t LoopsPerSlotFor(uint64_t passes) { return passes / 320 * 182; }
static_assert(LoopsPerSlotFor(3519) < kMinLoopsPerSlot &&
              LoopsPerSlotFor(3520) >= kMinLoopsPerSlot);

// Records from Workspace position 1, LoopsPerSlot passes per slot, until ESC is seen or the
// Workspace is full, and gives n, the number of slots recorded (the slot in progress at the
// ESC counts). Each slot keeps the byte current in its last pass.
int CaptureLoop();
