#include "noteedit/playback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "noteedit/note_runs.h"
#include "shell/commands.h"
#include "support/fake_pc.h"

namespace {

constexpr int64_t kSlotNs = 31'000'000;
constexpr int64_t kSecondNs = 1'000'000'000;

// 100 notes; the group 48..53 and the last group 84..100.
const std::string kHundred = Runs({{48, 47}, {50, 6}, {52, 30}, {55, 17}});

// The music began at `start_ns` and played `slots` slots on schedule: a call at the start of
// each slot (a tone unless the note is of 18 Hz or less), stamped with that start and made
// then, and one off, at the end of the last slot: stamped with that time when the music played
// to its end, for now (dropping what the speaker still holds) when it was `stopped`. A tone
// every slot when `tones` is the slot count.
void ExpectOnSchedule(const RecordingSpeaker& speaker, int64_t start_ns, size_t slots, size_t tones,
                      bool stopped = false) {
  ASSERT_EQ(speaker.calls.size(), tones + 1);
  for (size_t i = 0; i < tones; ++i) {
    EXPECT_EQ(speaker.calls[i].kind, SpeakerCall::kTone) << "call " << i;
    if (tones == slots) {
      EXPECT_EQ(speaker.AtNs()[i], start_ns + static_cast<int64_t>(i) * kSlotNs) << "call " << i;
      EXPECT_EQ(speaker.calls[i].made_ns, speaker.AtNs()[i]) << "call " << i;
    }
  }
  EXPECT_EQ(speaker.calls.back().kind, SpeakerCall::kOff);
  const int64_t end_ns = start_ns + static_cast<int64_t>(slots) * kSlotNs;
  EXPECT_EQ(speaker.AtNs().back(), stopped ? kSoundNow : end_ns);
  EXPECT_EQ(speaker.calls.back().made_ns, end_ns);
}

// Starts the editor on a file of these codes; the keys after the file name are the test's.
void OpenEditorOn(FakePc& pc, const std::string& codes) {
  WriteWholeFile("p.ntz", codes);
  pc.keyboard.TypeLine("p.ntz");
}

}  // namespace

TEST(Playback, SpacePlaysTheNotesOfTheModeOneSlotEach) {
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
    SCOPED_TRACE(c.what);
    FakePc pc;
    SetPerformance(codes);
    CurrentEditMode = c.mode;
    Cursor = c.cursor;
    BlockStart = c.block_start;
    BlockEnd = c.block_end;
    const int64_t start_ns = pc.clock.NowNs();
    PlayModeNotes();
    EXPECT_EQ(pc.speaker.Tones(), c.tones);
    ExpectOnSchedule(pc.speaker, start_ns, c.slots, c.tones.size());
    EXPECT_EQ(pc.clock.NowNs(), start_ns + static_cast<int64_t>(c.slots) * kSlotNs);
    EXPECT_EQ(Cursor, c.cursor);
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
    EXPECT_EQ(pc.clock.NowNs(), pc.speaker.SinceNs());
  }
}

TEST(Playback, SpaceStopsTheMusicAtTheEndOfTheSlotItCameIn) {
  struct Case {
    const char* what;
    int64_t pressed_ns;  // after the music began
    size_t slots;
  };
  const Case cases[] = {
      {"as the music begins", 0, 1},
      {"during the first slot", kSlotNs - 1, 1},
      {"on the boundary of slots 3 and 4", 3 * kSlotNs, 3},
      {"just after it", 3 * kSlotNs + 1, 4},
      {"in the middle of slot 10", 9 * kSlotNs + kSlotNs / 2, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePc pc;
    SetPerformance(kHundred);
    CurrentEditMode = EditMode::File;
    Cursor = 60;
    const int64_t start_ns = pc.clock.NowNs();
    pc.keyboard.TypeAtNs(" ", start_ns + c.pressed_ns);
    PlayModeNotes();
    ExpectOnSchedule(pc.speaker, start_ns, c.slots, c.slots, true);
    EXPECT_EQ(Cursor, 60);
    EXPECT_EQ(KeyHeld, ' ');
  }
}

TEST(Playback, EnterOnTheLastNotePlaysOneSlotAndDrawsNothing) {
  for (const std::string& codes : {kHundred, Runs({{55, 1}})}) {
    SCOPED_TRACE(codes.size());
    FakePc pc;
    SetPerformance(codes);
    Cursor = NoteCount;
    KeyHeld = 13;
    uint64_t drawn = pc.screen().Version();
    PlayFromCursor();
    EXPECT_EQ(pc.speaker.Tones(), std::vector<uint16_t>{391});
    ExpectOnSchedule(pc.speaker, pc.speaker.SinceNs(), 1, 1);
    EXPECT_EQ(Cursor, NoteCount == 1 ? 1 : 84);
    EXPECT_EQ(pc.screen().Version(), drawn);
  }
}

TEST(Playback, EnterPlaysToTheEndAndLeavesTheCursorOnTheLastGroup) {
  FakePc pc;
  OpenEditorOn(pc, kHundred);
  pc.keyboard.Type("\r");
  const int64_t start_ns = pc.clock.NowNs();
  pc.keyboard.TypeAtNs("\x1b", start_ns + 100 * kSlotNs + 1);  // after the music
  EditNotes();
  ExpectOnSchedule(pc.speaker, start_ns, 100, 100);
  EXPECT_EQ(Cursor, 84);
  EXPECT_EQ(pc.Row(14).substr(0, 7), "[   84]");
  // The staff, too, shows where the music stopped.
  EXPECT_EQ(pc.Row(5), "G  " + std::string(17, '4') + std::string(59, '-'));
}

TEST(Playback, KeysDuringEnterPlayback) {
  constexpr int64_t kAfterTheMusic = 100 * kSlotNs + 1;
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, int64_t>> keys;  // typed after ENTER, pressed then
    size_t slots;
    int cursor;
  };
  const Case cases[] = {
      // Note 50 is the 50th slot, in the group 48..53.
      {"SPACE at note 50", {{" ", 49 * kSlotNs + 1000}, {"\x1b", kAfterTheMusic}}, 50, 48},
      {"a letter is swallowed", {{"7", 5 * kSlotNs}, {"\x1b", kAfterTheMusic}}, 100, 84},
      {"an extended key too",
       {{std::string("\0\x47", 2), 5 * kSlotNs}, {"\x1b", kAfterTheMusic}},
       100,
       84},
      // ESC read during the music ends the editor once the music is over.
      {"ESC", {{"\x1b", 10 * kSlotNs}}, 100, 84},
      {"ESC during the last slot", {{"\x1b", 99 * kSlotNs + 1}}, 100, 84},
      // A key read after the ESC takes its place: the editor goes on until the next ESC.
      {"ESC and then a letter",
       {{"\x1b", 10 * kSlotNs}, {"x", 11 * kSlotNs}, {"\x1b", kAfterTheMusic}},
       100,
       84},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePc pc;
    OpenEditorOn(pc, kHundred);
    pc.keyboard.Type("\r");
    const int64_t start_ns = pc.clock.NowNs();
    for (const auto& [bytes, pressed_ns] : c.keys)
      pc.keyboard.TypeAtNs(bytes, start_ns + pressed_ns);
    EditNotes();
    EXPECT_EQ(pc.keyboard.Left(), 0u);
    ExpectOnSchedule(pc.speaker, start_ns, c.slots, c.slots, c.slots < 100);
    EXPECT_EQ(Cursor, c.cursor);
  }
}

TEST(Playback, LateWakeUpsWithinTheLatencyKeepTheSchedule) {
  // The floor for a speaker without latency is a quarter slot.
  struct Case {
    int64_t latency_ns;
    int64_t late_ns;
  };
  for (const Case& c : {Case{0, 1}, Case{0, kSlotNs / 4}, Case{20'000'000, 20'000'000}}) {
    SCOPED_TRACE(::testing::Message() << "latency " << c.latency_ns << ", late " << c.late_ns);
    FakePc pc;
    SetPerformance(kHundred);
    pc.speaker.latency_ns = c.latency_ns;
    pc.clock.oversleep_ns = c.late_ns;  // every wake-up
    const int64_t start_ns = pc.clock.NowNs();
    EXPECT_EQ(PlayNotes(1, 40, [](int) { return true; }), 41);
    ASSERT_EQ(pc.speaker.calls.size(), 41u);
    for (size_t i = 0; i <= 40; ++i) {
      const int64_t slot_start_ns = start_ns + static_cast<int64_t>(i) * kSlotNs;
      EXPECT_EQ(pc.speaker.AtNs()[i], slot_start_ns) << "call " << i;
      EXPECT_EQ(pc.speaker.calls[i].made_ns, slot_start_ns + (i == 0 ? 0 : c.late_ns))
          << "call " << i;
    }
  }
}

TEST(Playback, AWakeUpFarBehindPausesTheMusicAndGoesOn) {
  struct Case {
    int64_t latency_ns;
    int64_t late_ns;
  };
  for (const Case& c :
       {Case{0, kSlotNs / 4 + 1}, Case{20'000'000, 20'000'001}, Case{0, 5 * kSecondNs}}) {
    SCOPED_TRACE(::testing::Message() << "latency " << c.latency_ns << ", late " << c.late_ns);
    FakePc pc;
    SetPerformance(kHundred);
    pc.speaker.latency_ns = c.latency_ns;
    const int64_t start_ns = pc.clock.NowNs();
    // The wake-up at the end of note 5 comes late, the others on time.
    std::vector<int> asked;
    const int next = PlayNotes(1, 10, [&](int next) {
      asked.push_back(next);
      pc.clock.oversleep_ns = next == 5 ? c.late_ns : 0;
      return true;
    });
    EXPECT_EQ(next, 11);
    EXPECT_EQ(asked, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    ASSERT_EQ(pc.speaker.calls.size(), 11u);
    for (size_t i = 0; i <= 10; ++i) {
      // Notes 1..5 on the first schedule, note 6 on (and the off) when the late wake-up came.
      const int64_t expected_ns =
          start_ns + static_cast<int64_t>(i) * kSlotNs + (i >= 5 ? c.late_ns : 0);
      EXPECT_EQ(pc.speaker.AtNs()[i], expected_ns) << "call " << i;
      EXPECT_EQ(pc.speaker.calls[i].made_ns, expected_ns) << "call " << i;
    }
  }
}

// A speaker that takes calls ahead of their time gets each slot's call a lead before its start
// (the first at once, as the music starts) and the end's off as well; stopped, it is told to
// go silent now, and the position given is where the music was, not where the calls were.
TEST(Playback, ASpeakerWithALeadGetsTheCallsThatFarAhead) {
  struct Case {
    int64_t lead_ns;
    int stop_at;  // go_on says false when asked with this next position; 0: never
  };
  for (const Case& c : {Case{2 * kSlotNs, 0}, Case{2 * kSlotNs + 1, 0}, Case{100'000'000, 0},
                        Case{100'000'000, 6}}) {
    SCOPED_TRACE(::testing::Message() << "lead " << c.lead_ns << ", stop at " << c.stop_at);
    FakePc pc;
    SetPerformance(kHundred);
    pc.speaker.lead_ns = c.lead_ns;
    const int64_t start_ns = pc.clock.NowNs();
    EXPECT_EQ(PlayNotes(1, 10, [&](int next) { return next != c.stop_at; }),
              c.stop_at == 0 ? 11 : c.stop_at);
    const std::vector<SpeakerCall>& calls = pc.speaker.calls;
    const size_t slots = c.stop_at == 0 ? 10 : static_cast<size_t>(c.stop_at - 1);
    // The tones called by the time the music ended or stopped, then the off.
    size_t tones = 0;
    while (tones < calls.size() && calls[tones].kind == SpeakerCall::kTone) ++tones;
    ASSERT_EQ(calls.size(), tones + 1);
    ASSERT_GE(tones, slots);
    for (size_t i = 0; i < tones; ++i) {
      const int64_t slot_start_ns = start_ns + static_cast<int64_t>(i) * kSlotNs;
      EXPECT_EQ(pc.speaker.AtNs()[i], slot_start_ns) << "call " << i;
      // Made at the start of the first slot whose lead reaches it.
      const int64_t made_slot =
          std::max<int64_t>(0, (slot_start_ns - start_ns - c.lead_ns + kSlotNs - 1) / kSlotNs);
      EXPECT_EQ(calls[i].made_ns, start_ns + made_slot * kSlotNs) << "call " << i;
    }
    const int64_t end_ns = start_ns + static_cast<int64_t>(slots) * kSlotNs;
    if (c.stop_at == 0) {
      EXPECT_EQ(pc.speaker.AtNs().back(), end_ns);
      EXPECT_LT(calls.back().made_ns, end_ns);
    } else {
      EXPECT_EQ(pc.speaker.AtNs().back(), kSoundNow);
      EXPECT_EQ(calls.back().made_ns, end_ns);
    }
  }
}

TEST(Playback, PlayNotesStopsWhenToldAndGivesTheNextPosition) {
  FakePc pc;
  SetPerformance(kHundred);
  const int64_t start_ns = pc.clock.NowNs();
  EXPECT_EQ(PlayNotes(45, 100, [](int next) { return next < 50; }), 50);
  EXPECT_EQ(pc.speaker.Tones(), (std::vector<uint16_t>{261, 261, 261, 293, 293}));
  ExpectOnSchedule(pc.speaker, start_ns, 5, 5, true);

  // Nothing to play: the speaker is stopped at once.
  pc.speaker.Clear();
  EXPECT_EQ(PlayNotes(5, 4, [](int) { return true; }), 5);
  ExpectOnSchedule(pc.speaker, pc.speaker.SinceNs(), 0, 0);
}
