#include "noteedit/playback.h"

#include <gtest/gtest.h>

#include <vector>

#include "noteedit/note_runs.h"
#include "shell/commands.h"
#include "support/fake_pc.h"

namespace {

// 100 notes; the group 48..53 and the last group 84..100.
const std::string kHundred = Runs({{48, 47}, {50, 6}, {52, 30}, {55, 17}});

// Slot lengths in zero-byte reads: the time between the tones heard.
std::vector<uint64_t> Gaps(const RecordingSpeaker& speaker) {
  std::vector<uint64_t> gaps;
  for (size_t i = 1; i < speaker.calls.size(); ++i) {
    gaps.push_back(speaker.calls[i].at - speaker.calls[i - 1].at);
  }
  return gaps;
}

// The speaker played `tones` and was stopped once, after the last of them.
void ExpectPlayedWithoutStopping(const RecordingSpeaker& speaker, size_t tones,
                                 const std::string& what) {
  ASSERT_EQ(speaker.calls.size(), tones + 1) << what;
  for (size_t i = 0; i < tones; ++i) EXPECT_EQ(speaker.calls[i].kind, SpeakerCall::kTone) << what;
  EXPECT_EQ(speaker.calls.back().kind, SpeakerCall::kOff) << what;
  for (uint64_t gap : Gaps(speaker)) EXPECT_NEAR(static_cast<double>(gap), 310, 1.0) << what;
}

// Starts the editor on a file of these codes; the keys after the file name are the test's.
void OpenEditorOn(FakePc& pc, const std::string& codes) {
  WriteWholeFile("p.ntz", codes);
  pc.keyboard.TypeLine("p.ntz");
}

}  // namespace

TEST(Playback, SpacePlaysTheNotesOfTheMode) {
  // 1..3 C4 (261 Hz), 4..8 D4 (293), 9 C0 (16 Hz: the speaker is not asked), 10..11 E4 (329)
  const std::string codes = Runs({{48, 3}, {50, 5}, {0, 1}, {52, 2}});
  struct Case {
    const char* what;
    EditMode mode;
    int cursor;
    int block_start;
    int block_end;
    std::vector<uint16_t> tones;
    size_t slots;
  };
  const std::vector<uint16_t> all = {261, 261, 261, 293, 293, 293, 293, 293, 329, 329};
  const Case cases[] = {
      {"note", EditMode::Note, 5, 0, 0, {293}, 1},
      {"note of 16 Hz", EditMode::Note, 9, 0, 0, {}, 1},
      {"group from inside it", EditMode::Group, 6, 0, 0, {293, 293, 293, 293, 293}, 5},
      {"block 3..5", EditMode::Block, 9, 3, 5, {261, 293, 293}, 3},
      {"file", EditMode::File, 7, 0, 0, all, 11},
  };
  for (const Case& c : cases) {
    FakePc pc;
    SetPerformance(codes);
    CurrentEditMode = c.mode;
    Cursor = c.cursor;
    BlockStart = c.block_start;
    BlockEnd = c.block_end;
    PlayModeNotes();
    EXPECT_EQ(pc.speaker.Tones(), c.tones) << c.what;
    ASSERT_FALSE(pc.speaker.calls.empty()) << c.what;
    EXPECT_EQ(pc.speaker.calls.back().kind, SpeakerCall::kOff) << c.what;
    EXPECT_EQ(pc.speaker.calls.size(), c.tones.size() + 1) << c.what << ": stopped only at the end";
    EXPECT_NEAR(static_cast<double>(pc.zero_byte.Reads()), 311.0 * c.slots, 1.0) << c.what;
    EXPECT_EQ(Cursor, c.cursor) << c.what;
  }
}

TEST(Playback, SpaceInBlockModeWithoutABlockIsSilent) {
  for (int end : {0, 5}) {
    FakePc pc;
    SetPerformance(kHundred);
    CurrentEditMode = EditMode::Block;
    BlockEnd = end;  // one mark alone is no block
    PlayModeNotes();
    EXPECT_TRUE(pc.speaker.calls.empty());
    EXPECT_EQ(pc.zero_byte.Reads(), 0u);
  }
}

TEST(Playback, SpaceStopsTheModePlayback) {
  FakePc pc;
  SetPerformance(kHundred);
  CurrentEditMode = EditMode::File;
  Cursor = 60;
  pc.keyboard.Type(" ", 3);  // seen at the key test after the fourth note
  PlayModeNotes();
  ExpectPlayedWithoutStopping(pc.speaker, 4, "stopped");
  EXPECT_EQ(Cursor, 60);
  EXPECT_EQ(KeyHeld, ' ');
}

TEST(Playback, EnterOnTheLastNotePlaysOneSlotAndDrawsNothing) {
  FakePc pc;
  SetPerformance(kHundred);
  Cursor = 100;
  KeyHeld = 13;
  uint64_t drawn = pc.screen().Version();
  PlayFromCursor();
  EXPECT_EQ(pc.speaker.Tones(), std::vector<uint16_t>{391});
  ExpectPlayedWithoutStopping(pc.speaker, 1, "last note");
  EXPECT_EQ(Cursor, 84);
  EXPECT_EQ(pc.screen().Version(), drawn);
}

TEST(Playback, EnterPlaysToTheEndAndLeavesTheCursorOnTheLastGroup) {
  FakePc pc;
  OpenEditorOn(pc, kHundred);
  pc.keyboard.Type("\r");
  pc.keyboard.Type("\x1b", 1000);  // not seen while the music plays
  EditNotes();
  ExpectPlayedWithoutStopping(pc.speaker, 100, "to the end");
  EXPECT_EQ(Cursor, 84);
  EXPECT_EQ(pc.Row(14).substr(0, 7), "[   84]");
  // The staff, too, shows where the music stopped.
  EXPECT_EQ(pc.Row(5), "G  " + std::string(17, '4') + std::string(59, '-'));
}

TEST(Playback, KeysDuringEnterPlayback) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, uint64_t>> keys;  // typed after ENTER, seen after polls
    size_t tones;
    int cursor;
  };
  const Case cases[] = {
      // Note 50 is the 50th slot, in the group 48..53.
      {"SPACE at note 50", {{" ", 49}, {"\x1b", 0}}, 50, 48},
      {"a letter is swallowed", {{"7", 5}, {"\x1b", 1000}}, 100, 84},
      {"an extended key too", {{std::string("\0\x47", 2), 5}, {"\x1b", 1000}}, 100, 84},
      // ESC read during the music ends the editor once the music is over.
      {"ESC", {{"\x1b", 10}}, 100, 84},
      // A key read after the ESC takes its place: the editor goes on until the next ESC.
      {"ESC and then a letter", {{"\x1b", 10}, {"x", 0}, {"\x1b", 1000}}, 100, 84},
  };
  for (const Case& c : cases) {
    FakePc pc;
    OpenEditorOn(pc, kHundred);
    pc.keyboard.Type("\r");
    for (const auto& [bytes, polls] : c.keys) pc.keyboard.Type(bytes, polls);
    EditNotes();
    EXPECT_EQ(pc.keyboard.Left(), 0u) << c.what;
    ExpectPlayedWithoutStopping(pc.speaker, c.tones, c.what);
    EXPECT_EQ(Cursor, c.cursor) << c.what;
  }
}
