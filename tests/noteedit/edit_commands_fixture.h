#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "noteedit/editor_state.h"
#include "platform/screen.h"
#include "shell/workspace.h"
#include "support/fake_pc.h"

// The editor's state as a command finds it, set directly, on a fake PC.

// Notes whose codes differ from position to position (for up to 119 positions) and whose
// tones are audible and distinct, so that a tone tells which note sounded.
inline uint8_t PatternNote(int position) { return static_cast<uint8_t>(24 + position % 119); }

inline void SetEditorState(int note_count) {
  NoteCount = note_count;
  Cursor = 1;
  CurrentEditMode = EditMode::Note;
  BlockStart = 0;
  BlockEnd = 0;
  NoteFileName = "notes.ntz";
  CommandFileName.clear();
  KeyHeld = 0;
}

// A performance of `count` pattern notes.
inline void StartPerformance(int count) {
  SetEditorState(count);
  for (int p = 1; p <= count; ++p) Note(p) = PatternNote(p);
}

inline void StartPerformance(const std::vector<uint8_t>& notes) {
  SetEditorState(static_cast<int>(notes.size()));
  for (size_t i = 0; i < notes.size(); ++i) Note(static_cast<int>(i) + 1) = notes[i];
}

inline std::vector<uint8_t> Performance() {
  return std::vector<uint8_t>(&Note(1), &Note(NoteCount) + 1);
}

inline std::vector<uint8_t> PatternPerformance(int count) {
  std::vector<uint8_t> notes;
  for (int p = 1; p <= count; ++p) notes.push_back(PatternNote(p));
  return notes;
}

inline void ExpectBlock(int start, int end) {
  EXPECT_EQ(BlockStart, start);
  EXPECT_EQ(BlockEnd, end);
}

// One ConfirmTone of a note since the speaker was last cleared: its tone at once, the speaker
// off 62 ms later on the clock, which the command moves by just that. Codes 0..2 give only
// the off, 62 ms all the same.
inline void ExpectConfirmTone(FakePc& pc, uint8_t code) {
  constexpr int64_t kToneNs = 62'000'000;
  const int64_t start_ns = pc.speaker.SinceNs();
  std::vector<uint16_t> tones;
  if (FrequencyTable[code] > 18) tones.push_back(FrequencyTable[code]);
  EXPECT_EQ(pc.speaker.Tones(), tones);
  ASSERT_EQ(pc.speaker.calls.size(), tones.size() + 1);
  if (!tones.empty()) {
    EXPECT_EQ(pc.speaker.calls.front().made_ns, start_ns);
    EXPECT_EQ(pc.speaker.AtNs().front(), kSoundNow);
  }
  EXPECT_EQ(pc.speaker.calls.back().kind, SpeakerCall::kOff);
  EXPECT_EQ(pc.speaker.calls.back().made_ns, start_ns + kToneNs);
  EXPECT_EQ(pc.speaker.AtNs().back(), start_ns + kToneNs);
  EXPECT_EQ(pc.clock.NowNs(), start_ns + kToneNs);
}

// No tone and no time taken since the speaker was last cleared.
inline void ExpectSilent(FakePc& pc) {
  EXPECT_TRUE(pc.speaker.calls.empty());
  EXPECT_EQ(pc.clock.NowNs(), pc.speaker.SinceNs());
}

// A fake PC and a clean editor state.
struct EditCommandsTest : ::testing::Test {
  void SetUp() override { SetEditorState(1); }
  // Forgets the tones so far.
  void ResetSpeaker() { pc.speaker.Clear(); }
  FakePc pc;
};
