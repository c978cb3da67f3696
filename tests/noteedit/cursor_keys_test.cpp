#include "noteedit/cursor_keys.h"

#include <gtest/gtest.h>

#include <vector>

#include "noteedit/command_loop.h"
#include "noteedit/edit_commands_fixture.h"
#include "noteedit/note_runs.h"
#include "shell/commands.h"
#include "support/fake_pc.h"

namespace {

// Groups: 1..3 C4 (261 Hz), 4..8 D4 (293), 9..10 E4 (329), 11 C#0 (17 Hz, silent), 12 G4 (391),
// 13 A4 (439).
const std::string kCodes = Runs({{48, 3}, {50, 5}, {52, 2}, {1, 1}, {55, 1}, {57, 1}});

}  // namespace

TEST(CursorKeys, MoveAndSoundTheNewNoteAtGroupBorders) {
  struct Case {
    char key;
    int from;
    int to;
    bool confirm;      // a 62 ms confirmation tone ran
    uint16_t tone_hz;  // what the speaker heard then; 0 for none
    std::string codes = kCodes;
  };
  const Case cases[] = {
      {'6', 1, 2, false, 0},
      {'6', 3, 4, true, 293},
      {'6', 12, 13, true, 439},
      {'6', 13, 13, true, 439},  // on the last note: the one before it differs
      {'6', 10, 11, true, 0},    // onto the silent code: 62 ms all the same
      {'4', 2, 1, false, 0},
      {'4', 4, 3, true, 261},
      {'4', 1, 1, false, 0},  // note 2 equals note 1
      {'4', 1, 1, true, 523, Runs({{60, 1}, {48, 2}})},
      {'6', 1, 1, false, 0, Runs({{60, 1}})},  // a single note has no neighbour
      {'4', 1, 1, false, 0, Runs({{60, 1}})},
      {'1', 6, 1, true, 261},  // from inside a group to the first note of the one before
      {'1', 4, 1, true, 261},
      {'1', 2, 1, true, 261},  // in the first group: its first note
      {'1', 12, 11, true, 0},
      {'1', 13, 12, true, 391},
      {'3', 5, 9, true, 329},  // from inside a group to the first note of the next
      {'3', 4, 9, true, 329},
      {'3', 10, 11, true, 0},
      {'3', 13, 13, true, 439},  // in the last group: the last note
      {'7', 9, 1, true, 261},
      {'9', 2, 13, true, 439},
      {'7', 1, 1, true, 0, Runs({{0, 1}, {2, 2}})},  // code 0 is 16 Hz: silent
      {'9', 1, 3, true, 0, Runs({{0, 1}, {2, 2}})},  // code 2 is 18 Hz: silent
  };
  for (const Case& c : cases) {
    FakePc pc;
    SetPerformance(c.codes);
    BlockStart = 2;
    BlockEnd = 3;
    CurrentEditMode = EditMode::Group;
    Cursor = c.from;
    CommandFor(static_cast<uint8_t>(c.key))();
    std::string what = std::string("key ") + c.key + " from " + std::to_string(c.from);
    EXPECT_EQ(Cursor, c.to) << what;
    std::vector<uint16_t> tones;
    if (c.tone_hz != 0) tones.push_back(c.tone_hz);
    EXPECT_EQ(pc.speaker.Tones(), tones) << what;
    if (c.confirm) {
      SCOPED_TRACE(what);
      ExpectConfirmTone(pc, Note(c.to));
    } else {
      SCOPED_TRACE(what);
      ExpectSilent(pc);
    }
    // Moving changes nothing else.
    EXPECT_EQ(std::string(&Workspace[1], &Workspace[1] + NoteCount), c.codes) << what;
    EXPECT_EQ(BlockStart, 2);
    EXPECT_EQ(BlockEnd, 3);
    EXPECT_EQ(CurrentEditMode, EditMode::Group);
  }
}

TEST(CursorKeys, FiveGoesRoundTheModesSilently) {
  FakePc pc;
  SetPerformance(kCodes);
  const EditMode expected[] = {EditMode::Group, EditMode::Block, EditMode::File, EditMode::Note};
  for (EditMode mode : expected) {
    CommandFor('5')();
    EXPECT_EQ(CurrentEditMode, mode);
  }
  EXPECT_TRUE(pc.speaker.calls.empty());
  EXPECT_EQ(Cursor, 1);
}

TEST(CursorKeys, AHeldKeyGivesOneWholeToneAfterAnother) {
  // Key 3 held: repeats come every 33 ms, faster than the tones; each waits for the one before.
  FakePc pc;
  WriteWholeFile("p.ntz", kCodes);
  pc.keyboard.TypeLine("p.ntz");
  const int64_t start_ns = pc.clock.NowNs();
  for (int i = 0; i < 4; ++i) pc.keyboard.TypeAtNs("3", start_ns + i * 33'000'000);
  pc.keyboard.TypeAtNs("\x1b", start_ns + 1'000'000'000);
  EditNotes();
  EXPECT_EQ(Cursor, 12);                                                  // groups 4, 9, 11 and 12
  EXPECT_EQ(pc.speaker.Tones(), (std::vector<uint16_t>{293, 329, 391}));  // 11 is silent
  // Tone, off 62 ms later, the next tone with it; the silent note is only the off. The tones
  // sound as they are made, the offs at the end of their 62 ms.
  const std::vector<int64_t> expected_ms = {0, 62, 62, 124, 186, 186, 248};
  ASSERT_EQ(pc.speaker.calls.size(), expected_ms.size());
  for (size_t i = 0; i < expected_ms.size(); ++i) {
    const int64_t ms = expected_ms[i];
    const bool tone = pc.speaker.calls[i].kind == SpeakerCall::kTone;
    EXPECT_EQ(pc.speaker.AtNs()[i], tone ? kSoundNow : start_ns + ms * 1'000'000) << "call " << i;
    EXPECT_EQ(pc.speaker.calls[i].made_ns, start_ns + ms * 1'000'000) << "call " << i;
  }
}

TEST(CursorKeys, ASpeakerWithALeadGetsTheTonesOffWithTheTone) {
  // The tone's end is known when it starts; the key still takes its 62 ms.
  FakePc pc;
  WriteWholeFile("p.ntz", kCodes);
  pc.keyboard.TypeLine("p.ntz");
  pc.speaker.lead_ns = 100'000'000;
  const int64_t start_ns = pc.clock.NowNs();
  pc.keyboard.TypeAtNs("3", start_ns);
  pc.keyboard.TypeAtNs("3", start_ns + 10'000'000);
  pc.keyboard.TypeAtNs("\x1b", start_ns + 1'000'000'000);
  EditNotes();
  ASSERT_EQ(pc.speaker.calls.size(), 4u);
  const std::vector<int64_t> made_ms = {0, 0, 62, 62};
  const std::vector<int64_t> at_ms = {-1, 62, -1, 124};  // -1: for now
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(pc.speaker.calls[i].kind, i % 2 == 0 ? SpeakerCall::kTone : SpeakerCall::kOff);
    EXPECT_EQ(pc.speaker.calls[i].made_ns, start_ns + made_ms[i] * 1'000'000) << "call " << i;
    EXPECT_EQ(pc.speaker.AtNs()[i], at_ms[i] < 0 ? kSoundNow : start_ns + at_ms[i] * 1'000'000)
        << "call " << i;
  }
}
