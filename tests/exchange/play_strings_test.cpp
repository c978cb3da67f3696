#include "exchange/play_strings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/midi_builder.h"
#include "exchange/note_groups.h"
#include "exchange/play_reader.h"

namespace {

// The slot-exact writing these tests are about, whatever beat a tune shows.
const BeatRequest kSlotExact{.exact = true};

using midi_builder::Runs;

TEST(PlayStrings, GroupsAsSumsOfNoteLengths) {
  struct Case {
    const char* what;
    std::vector<uint8_t> notes;
    std::string expected;
    int dropped_count;
  };
  const Case cases[] = {
      // L16 is the most used length, so D and E carry no number. 7 slots are 4 + 2 + 1,
      // an L16 with two dots; 5 slots of rest are 4 + 1. Code 48 is O3 C.
      {"lengths", Runs({{48, 8}, {50, 4}, {52, 7}, {143, 5}, {61, 1}, {72, 16}}),
       "T120MLO3L16C8DE..P16P64>C#64>C4", 0},
      // The string starts at the octave of its first note, after a rest; a jump of more
      // than one octave is an O.
      {"octaves", Runs({{143, 2}, {24, 32}, {84, 1}, {83, 3}, {143, 130}}),
       "T120MLO1L2P32CO6C64<B32.P1P1P32", 0},
      // Below O0 and above O6 is out of reach: 11 and 96 and 122 are counted, 130 is not
      // heard anyway; all of them join the rests around them.
      {"out of reach", Runs({{11, 2}, {12, 1}, {95, 1}, {96, 4}, {122, 1}, {130, 2}, {143, 1}}),
       "T120MLO0L64P32CO6BP8", 3},
      // Up to 127 slots a group is one note with dots; longer ones start with whole notes.
      {"long groups", Runs({{57, 127}, {59, 200}}), "T120MLO3L1A......BBBB8", 0},
      {"rests alone", Runs({{143, 96}}), "T120MLO4L4P1.", 0},
  };
  for (const Case& c : cases) {
    PlayExport play = ExportPlayStrings(c.notes, kSlotExact);
    EXPECT_EQ(play.strings, std::vector<std::string>{c.expected}) << c.what;
    EXPECT_EQ(play.dropped_count, c.dropped_count) << c.what;
  }
}

TEST(PlayStrings, TextFileAndBasicProgram) {
  const std::vector<std::string> strings = {"T120MLO3L8CDE", "T120MLO3L8FG"};
  EXPECT_EQ(PlayStringsText(strings), "T120MLO3L8CDE\r\nT120MLO3L8FG\r\n");
  EXPECT_EQ(PlayBasicProgram(strings, "lied\r\n.ntz"),
            "10 ' Made by TUNEMILL 1.0 from lied  .ntz: plays it with PLAY.\r\n"
            "20 play \"T120MLO3L8CDE\"\r\n"
            "30 play \"T120MLO3L8FG\"\r\n"
            "40 end\r\n");
}

// A tune of every code PLAY reaches at many lengths, rests between some, long enough for
// many strings.
std::vector<uint8_t> EveryReachableCode() {
  std::vector<uint8_t> notes;
  for (int i = 0; i < 600; ++i) {
    const int code = i % 3 == 0 ? 12 + (i * 37) % 84 : 12 + i % 84;
    notes.insert(notes.end(), static_cast<size_t>(1 + (i * 13) % 150), static_cast<uint8_t>(code));
    if (i % 5 == 0) notes.insert(notes.end(), static_cast<size_t>(1 + i % 70), kRestCode);
  }
  return notes;
}

TEST(PlayStrings, LongTunesSplitIntoSelfContainedStrings) {
  const std::vector<uint8_t> notes = EveryReachableCode();
  PlayExport play = ExportPlayStrings(notes, kSlotExact);
  ASSERT_GT(play.strings.size(), 20u);
  std::vector<uint8_t> joined;
  for (size_t i = 0; i < play.strings.size(); ++i) {
    const std::string& string = play.strings[i];
    EXPECT_LE(string.size(), kPlayStringMaxChars) << i;
    // Full before the next one starts: the longest piece is a jump, a sharp and a whole
    // note with six dots, "O6C#1......".
    if (i + 1 < play.strings.size()) {
      EXPECT_GT(string.size(), kPlayStringMaxChars - 11) << i;
    }
    EXPECT_TRUE(string.starts_with("T120MLO")) << string;
    // Read on its own, each string plays its part of the tune, in its octaves.
    PlayImport alone = ImportPlayStrings(string);
    ASSERT_EQ(alone.error, "") << string;
    joined.insert(joined.end(), alone.notes.begin(), alone.notes.end());
  }
  EXPECT_EQ(joined, notes);
  EXPECT_EQ(play.dropped_count, 0);
}

TEST(PlayStrings, ExportThenImportGivesTheNoteFileBack) {
  const std::vector<uint8_t> notes = EveryReachableCode();
  PlayExport play = ExportPlayStrings(notes, kSlotExact);
  PlayImport text = ImportPlayStrings(PlayStringsText(play.strings));
  EXPECT_EQ(text.error, "");
  EXPECT_EQ(text.notes, notes);
  PlayImport program = ImportPlayStrings(PlayBasicProgram(play.strings, "tune.ntz"));
  EXPECT_EQ(program.error, "");
  EXPECT_EQ(program.notes, notes);
}

}  // namespace
