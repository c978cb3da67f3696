#pragma once

#include <cstdint>

// The two slot lengths, said in this one place. A note file holds one NoteCode per recording
// slot, 1/32 s; the note editor plays a slot in 31 ms, a little faster, and so do the command
// line's play and render and the scripts and sketches it exports. Each as a fraction of a
// second, exact: neither is a whole number of samples at every rate.
struct SlotLength {
  int64_t numerator_s;
  int64_t denominator_s;

  constexpr int64_t Ns() const { return numerator_s * 1'000'000'000 / denominator_s; }
  constexpr double Seconds() const { return static_cast<double>(numerator_s) / denominator_s; }
};

constexpr SlotLength kPlaybackSlot{31, 1000};
constexpr SlotLength kRecordingSlot{1, 32};

// The same lengths in the units their users count in: the clock's nanoseconds, the whole
// milliseconds of a sketch's or a script's lengths, the slots of a second of a note file.
constexpr int64_t kPlaybackSlotNs = kPlaybackSlot.Ns();
constexpr int64_t kRecordingSlotNs = kRecordingSlot.Ns();
constexpr int kPlaybackSlotMs = static_cast<int>(kPlaybackSlotNs / 1'000'000);
constexpr int kSlotsPerSecond = static_cast<int>(kRecordingSlot.denominator_s);
static_assert(kPlaybackSlotNs == 31'000'000 && kRecordingSlotNs == 31'250'000);
static_assert(kPlaybackSlotMs * 1'000'000 == kPlaybackSlotNs, "a whole number of ms");
static_assert(kRecordingSlot.numerator_s == 1 && kSlotsPerSecond == 32);
