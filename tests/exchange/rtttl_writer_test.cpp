/*
 * Checks how note data with one byte per time slot becomes an RTTTL line: the split into durations
 * and dots, the chosen defaults, the move by octaves and the tune's name. NotesOf turns readable
 * runs into slots, ExportRtttl writes them, and the tables compare the whole line along with the
 * reported shift and drops. The last test leaves slot-exact mode and sends a tune through reader,
 * writer and reader again, comparing slots rather than text.
 */
#include "exchange/rtttl_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "exchange/rtttl_reader.h"
#include "exchange/text_tune.h"
#include "shell/workspace.h"

namespace {

// The slot-exact writing these tests are about, whatever beat a tune shows.
const BeatRequest kSlotExact{.exact = true};

using Runs = std::vector<std::pair<int, int>>;  // (code, slots)

std::vector<uint8_t> NotesOf(const Runs& runs) {
  std::vector<uint8_t> notes;
  // The count goes first and the value second; both are ints, so swapping them would still
  // compile. {48, 3} gives three bytes of 48.
  for (auto [code, slot_count] : runs) notes.insert(notes.end(), slot_count, code);
  return notes;
}

TEST(RtttlExport, WritesEachGroupAsNotesThatAddUpToIt) {
  struct Case {
    const char* what;
    Runs runs;
    std::string line;
  };
  // At b=240 a whole note lasts one second, or 32 slots, so a thirty-second is one slot. With
  // d=16, "c." is 2 + 1 = 3 slots and "8g." is 4 + 2 = 6. The octave is the code divided by 12: 48
  // is c4 and 60 is c5.
  const Case cases[] = {
      {"dots after the octave, a rest, the most used duration and octave as defaults",
       {{48, 3}, {52, 2}, {55, 6}, {143, 3}, {60, 8}},
       "t:d=16,o=4,b=240:c.,e,8g.,p.,4c5\n"},
      {"a long group in the largest lengths that fit: 41 = 32 + 8 + 1, 48 a dotted whole",
       {{57, 41}, {69, 48}, {57, 5}, {69, 7}},
       "t:d=32,o=4,b=240:1a,4a,a,1a5.,8a,a,8a5.,a5\n"},
      {"every semitone's name, sharps with #",
       {{72, 1},
        {73, 1},
        {74, 1},
        {75, 1},
        {76, 1},
        {77, 1},
        {78, 1},
        {79, 1},
        {80, 1},
        {81, 1},
        {82, 1},
        {83, 1}},
       "t:d=32,o=6,b=240:c,c#,d,d#,e,f,f#,g,g#,a,a#,b\n"},
      {"the edges of octaves 4 to 7 stay where they are",
       {{48, 8}, {95, 8}, {60, 8}},
       "t:d=4,o=4,b=240:c,b7,c5\n"},
      {"codes the speaker cannot sound are rests, run together with the rests beside them",
       {{60, 2}, {130, 2}, {143, 3}, {123, 1}, {61, 4}},
       "t:d=8,o=5,b=240:16c,p.,c#\n"},
      {"rests alone keep octave 6, the one a missing default means",
       {{143, 8}},
       "t:d=4,o=6,b=240:p\n"},
  };
  for (const Case& c : cases) {
    RtttlExport tune = ExportRtttl(NotesOf(c.runs), "t", kSlotExact);
    EXPECT_EQ(tune.line, c.line) << c.what;
    EXPECT_EQ(tune.octave_shift, 0) << c.what;
    // Codes too high to sound count as rests here, not as dropped notes.
    EXPECT_EQ(tune.dropped_count, 0) << c.what;
  }
}

TEST(RtttlExport, MovesATuneByWholeOctavesIntoOctavesFourToSeven) {
  struct Case {
    const char* what;
    Runs runs;
    // In semitones, positive for up.
    int octave_shift;
    // Counts notes, not slots: an eight-slot note left out adds 1.
    int dropped_count;
    std::string line;
  };
  // Octaves 4 to 7 hold codes 48 to 95, so 24 + 24 = 48 and 107 - 12 = 95 land just inside. In the
  // last row, moving 122 down three octaves would push 48 out instead, so nothing is gained and
  // the tune stays.
  const Case cases[] = {
      {"a bass line two octaves up", {{24, 8}, {35, 8}, {31, 8}}, 24, 0, "t:d=4,o=4,b=240:c,b,g\n"},
      {"a high tune one down", {{96, 8}, {107, 8}}, -12, 0, "t:d=4,o=7,b=240:c,b\n"},
      // Five octaves apart: either move keeps one note out, and the smaller move (down
      // first) wins; the note left out is a rest.
      {"wider than four octaves", {{36, 8}, {143, 8}, {96, 8}}, -12, 1, "t:d=4,o=7,b=240:2p,c\n"},
      {"no move keeps more in", {{48, 8}, {100, 8}, {95, 8}}, 0, 1, "t:d=4,o=4,b=240:c,p,b7\n"},
      {"the highest sounding code", {{122, 8}, {48, 8}}, 0, 1, "t:d=4,o=4,b=240:p,c\n"},
  };
  for (const Case& c : cases) {
    RtttlExport tune = ExportRtttl(NotesOf(c.runs), "t", kSlotExact);
    EXPECT_EQ(tune.line, c.line) << c.what;
    EXPECT_EQ(tune.octave_shift, c.octave_shift) << c.what;
    EXPECT_EQ(tune.dropped_count, c.dropped_count) << c.what;
  }
}

TEST(RtttlExport, NamesTheTuneAsRtttlAllows) {
  // The cut to ten characters comes before the trim: "abcdefghi jk" is cut after its space, which
  // then goes, leaving nine. A leading dot starts no extension, and only the last extension is
  // removed.
  const std::pair<const char*, const char*> cases[] = {
      {"lied.ntz", "lied"},
      {"songs/My_Tune-2.NTZ", "My Tune 2"},
      {"!!!!!!!!.NTZ", "tune"},
      {"a very long name.ntz", "a very lon"},
      {"abcdefghi jk.ntz", "abcdefghi"},
      // Letters outside ASCII by their base letters, anything else a space.
      {"Lied \xC3\xBC"
       "ber.ntz",
       "Lied uber"},
      {"\xC5\x81\xC3\xB3"
       "d\xC5\xBA.ntz",
       "Lodz"},
      {"Stra\xC3\x9F"
       "e.ntz",
       "Strasse"},
      {"\xE6\x97\xA5\xE6\x9C\xAC.ntz", "tune"},
      {".hidden", "hidden"},
      {"tune.v2.ntz", "tune v2"},
      {"dir.d/plain", "plain"},
  };
  for (auto [file_name, name] : cases) {
    EXPECT_EQ(RtttlNameOf(file_name), name) << file_name;
    EXPECT_TRUE(IsRtttlName(RtttlNameOf(file_name))) << file_name;
  }
  EXPECT_TRUE(IsRtttlName("Hi There 2"));
  // Eleven characters, one more than the limit.
  EXPECT_FALSE(IsRtttlName("Hi There 23"));
  EXPECT_FALSE(IsRtttlName("a:b"));
  EXPECT_FALSE(IsRtttlName("a,b"));
  EXPECT_FALSE(IsRtttlName("caf\xC3\xA9"));
  EXPECT_FALSE(IsRtttlName("   "));
  EXPECT_EQ(RtttlNameProblem("   "),
            "'   ' has no letter or digit: an RTTTL name is at most 10 letters, digits and "
            "spaces");
}

}  // namespace

// A tune of sixty-fourth notes written at its beat: the defaults count the 64 too (a fuzzer
// found the count running past its table).
TEST(RtttlExport, WritesSixtyFourthsAtTheBeat) {
  // The empty defaults mean quarters in octave 6 at 63 a minute, where a sixty-fourth lasts about
  // 60 ms, or nearly two slots.
  TextProblem problem;
  const std::optional<std::vector<TextNote>> notes = ReadRtttl("x::c,p,64c#4", "", problem);
  ASSERT_TRUE(notes.has_value()) << problem.reason;
  int64_t lost = 0;
  const std::vector<uint8_t> slots = NoteFileOf(*notes, kWorkspaceSize, lost);
  // No kSlotExact here: the beat must be used for a duration of 64 to reach the count of defaults.
  const RtttlExport exported = ExportRtttl(slots, "x");
  const std::optional<std::vector<TextNote>> again = ReadRtttl(exported.line, "", problem);
  ASSERT_TRUE(again.has_value()) << exported.line << ": " << problem.reason;
  EXPECT_EQ(NoteFileOf(*again, kWorkspaceSize, lost), slots) << exported.line;
}
