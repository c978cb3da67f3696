/*
 * Checks the path from RTTTL text to a note file, and the shared text-tune step behind it. Most
 * tests go through Read, which parses one tune into TextNotes, lays them out as slots and folds
 * the slots into (code, slots) runs, or returns the fault as a string. Others cover recognising
 * the format, choosing a tune from a collection, and a round trip through the exporter. The last
 * two tests feed hand-made TextNotes to TuneReadOf and NoteFileOf, without any RTTTL.
 */
#include "exchange/rtttl_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "exchange/rtttl_writer.h"
#include "exchange/text_tune.h"
#include "exchange/tune_format.h"
#include "shell/workspace.h"
#include "support/byte_runs.h"

namespace {

using Runs = std::vector<std::pair<int, int>>;  // (code, slots)

// The note file of the tune, or the problem as "line:column: reason".
std::string Read(const std::string& text, Runs& runs, const std::string& tune = "") {
  // ReadRtttl fills this in when it returns no notes. Read then leaves `runs` untouched, so
  // callers pass a fresh Runs for each case and can expect it to stay empty on a fault.
  TextProblem problem;
  std::optional<std::vector<TextNote>> notes = ReadRtttl(text, tune, problem);
  if (!notes) {
    return std::to_string(problem.line) + ":" + std::to_string(problem.column) + ": " +
           problem.reason;
  }
  // Required by NoteFileOf but not reported by Read; the last test checks this count.
  int64_t lost_slot_count = 0;
  runs = RunsOf(NoteFileOf(*notes, kWorkspaceSize, lost_slot_count));
  return "";
}

TEST(RtttlImport, ReadsTheFormsThatCirculate) {
  struct Case {
    const char* what;
    std::string text;
    Runs runs;
  };
  // A quarter lasts 32 * 60 / b slots, and each note ends at the running total rounded. In the
  // b=180 row the ends are 10.67, 16, 48 and 53.33, so the lengths are 11, 5, 32 and 5. In the row
  // of 64ths at b=240, two c reach 1, two d reach 2 and the dotted e reaches 2.75, which rounds to
  // 3: one slot for each pitch.
  const Case cases[] = {
      // b=160: a quarter is 375 ms, 12 slots.
      {"the usual form",
       "Tetris:d=4,o=5,b=160:e6,8b,8c6,8d6,16e6,16d6,8c6,8b",
       {{76, 12}, {71, 6}, {72, 6}, {74, 6}, {76, 3}, {74, 3}, {72, 6}, {71, 6}}},
      {"the dot before and after the octave",
       "x:d=8,o=5,b=240:c.6,d6.,e.,2p.",
       {{72, 6}, {74, 6}, {64, 6}, {143, 24}}},
      // d=4, o=6, b=63: a quarter is 30.48 slots; the rest ends at 60.95.
      {"no defaults at all", "x::c,p", {{72, 30}, {143, 31}}},
      // b=180: a quarter is 10.67 slots.
      {"blanks, upper case, some defaults, h for b",
       "  Star Wars : D = 8 , B = 180 :\n 4C#5 , 8P , 2g#. ,H6\n",
       {{61, 11}, {143, 5}, {80, 32}, {83, 5}}},
      {"sharps of e and b are f and the next c",
       "x:d=32,o=5,b=240:e#,b#,f",
       {{65, 1}, {72, 1}, {65, 1}}},
      {"line ends of DOS, a comma after the last note",
       "x:d=4,o=5,b=240:c,d,\r\n",
       {{60, 8}, {62, 8}}},
      {"a tune over several lines",
       "Long one:\r\nd=8,o=5,\r\nb=240:\r\nc,d,\r\n\r\ne,f\r\n",
       {{60, 4}, {62, 4}, {64, 4}, {65, 4}}},
      {"every octave a digit holds", "x:d=32,o=5,b=240:c0,b9", {{0, 1}, {119, 1}}},
      {"the ringtone standard's loop and style", "x:d=4,o=5,b=240,l=15,s=N:c", {{60, 8}}},
      {"'_' for a sharp, as a quarter of a large collection writes it",
       "x:d=4,o=5,b=240:c_,8f_6",
       {{61, 8}, {78, 4}}},
      {"the style commands of phone tools among the notes",
       "x:d=4,o=5,s=N,b=240:SS,c, s ,d,ss",
       {{60, 8}, {62, 8}}},
      {"a byte order mark", "\xEF\xBB\xBFx:d=4,o=5,b=240:c", {{60, 8}}},
      // At b=100 a sixteenth is 4.8 slots: the notes end at the slots nearest to 4.8 k, so
      // sixteen of them last 77 slots, not 16 x 5.
      {"lengths from the running total",
       "r:d=16,o=5,b=100:c,d,c,d,c,d,c,d,c,d,c,d,c,d,c,d",
       {{60, 5},
        {62, 5},
        {60, 4},
        {62, 5},
        {60, 5},
        {62, 5},
        {60, 5},
        {62, 4},
        {60, 5},
        {62, 5},
        {60, 5},
        {62, 5},
        {60, 4},
        {62, 5},
        {60, 5},
        {62, 5}}},
      {"notes shorter than a slot round to the nearest slot",
       "x:o=5,b=240:64c,64c,64d,64d,64e.",
       {{60, 1}, {62, 1}, {64, 1}}},
      {"equal notes in a row make one group", "x:d=8,o=5,b=240:c,c,4c", {{60, 16}}},
  };
  for (const Case& c : cases) {
    Runs runs;
    EXPECT_EQ(Read(c.text, runs), "") << c.what;
    EXPECT_EQ(runs, c.runs) << c.what;
  }
}

TEST(RtttlImport, TakesOneTuneOfACollection) {
  const std::string collection =
      "First:d=4,o=5,b=240:c\n"
      "\n"
      "Second one:d=4,o=5,b=240:d,\n"
      "  e\n"
      "third:d=4,o=5,b=240:f\n"
      "Broken:d=3:c\n";
  struct Case {
    std::string tune;
    std::string problem;
    Runs runs;
  };
  // An empty choice takes the first tune, a number counts from 1, and a name matches whatever its
  // case or outer blanks. A choice that finds nothing has no place in the text, so its position is
  // 0:0. The number too large for an integer must come back digit for digit. The faulty fourth
  // tune counts towards the total but fails only when it is chosen.
  const Case cases[] = {
      {"", "", {{60, 8}}},
      {"1", "", {{60, 8}}},
      {"2", "", {{62, 8}, {64, 8}}},
      {"  SECOND ONE ", "", {{62, 8}, {64, 8}}},
      {"Third", "", {{65, 8}}},
      {"4", "6:10: d=3: a duration is 1, 2, 4, 8, 16, 32 or 64", {}},
      {"5", "0:0: there is no tune 5 (the file has 4)", {}},
      {"0", "0:0: there is no tune 0 (the file has 4)", {}},
      {"99999999999999999999999",
       "0:0: there is no tune 99999999999999999999999 (the file has 4)",
       {}},
      {"fourth", "0:0: no tune is named 'fourth'", {}},
  };
  for (const Case& c : cases) {
    Runs runs;
    EXPECT_EQ(Read(collection, runs, c.tune), c.problem) << c.tune;
    EXPECT_EQ(runs, c.runs) << c.tune;
  }
  // A tune that lacks its second ':' does not swallow the next one.
  const std::string broken = "Broken:c,d\nGood:d=4,o=5,b=240:c\n";
  Runs runs;
  // The first line has 10 characters, so column 11 is just past its end, where the second ':' was
  // still awaited.
  EXPECT_EQ(Read(broken, runs, "1"),
            "1:11: no ':' after the defaults (RTTTL is name:defaults:notes)");
  EXPECT_EQ(Read(broken, runs, "good"), "");
  EXPECT_EQ(runs, (Runs{{60, 8}}));
}

TEST(RtttlImport, NamesTheLineAndColumnOfAFault) {
  // Positions count from 1, and 0:0 means the whole text has no tune. Something missing at the end
  // is reported one past the last character, as "hello" gives 1:6. A wrong value is reported where
  // the value starts, sign included. In the b=60000 row a quarter is 0.032 slots and a 64th 0.002,
  // so the whole tune rounds to no slot.
  const std::pair<std::string, std::string> cases[] = {
      {"", "0:0: no tune in the file"},
      {"hello", "1:6: no ':' after the tune's name (RTTTL is name:defaults:notes)"},
      {"x:d=4", "1:6: no ':' after the defaults (RTTTL is name:defaults:notes)"},
      {"x:q=4:c", "1:3: 'q' is not a default: d=, o= or b="},
      {"x:d4:c", "1:4: no '=' after 'd'"},
      {"x:d=,o=5:c", "1:5: no number after 'd='"},
      {"x:d=4 o=5:c", "1:7: no ',' between the defaults"},
      {"x:d=3:c", "1:5: d=3: a duration is 1, 2, 4, 8, 16, 32 or 64"},
      {"x:o=10:c", "1:5: o=10: an octave is 0 to 9"},
      {"x:b=0:c", "1:5: b=0: the tempo is 1 to 60000 beats a minute"},
      {"x:b=99999999999:c", "1:5: b=99999999999: the tempo is 1 to 60000 beats a minute"},
      // A sign is the value's, so the fault is that value's.
      {"x:b=-5:c", "1:5: b=-5: the tempo is 1 to 60000 beats a minute"},
      {"x:o=-1:c", "1:5: o=-1: an octave is 0 to 9"},
      {"x:d=+3:c", "1:5: d=+3: a duration is 1, 2, 4, 8, 16, 32 or 64"},
      // The character at a fault as it would be typed, never its raw bytes.
      {std::string("x:\0:c", 5), "1:3: '\\0' is not a default: d=, o= or b="},
      {"x:\xEF\xBB\xBF:c", "1:3: U+FEFF is not a default: d=, o= or b="},
      {"x:\xC3\xA9:c", "1:3: '\xC3\xA9' is not a default: d=, o= or b="},
      {"x:d=4,o=5,b=240:c,,d", "1:19: no note here: a to g, h, or p for a rest"},
      {"x:d=4:3c", "1:7: duration 3 is not 1, 2, 4, 8, 16, 32 or 64"},
      {"x:d=4:c6d", "1:9: no ',' after the note"},
      {"x:d=4:c.6.", "1:10: a second dot"},
      {"x:d=4:p#", "1:8: a rest has no sharp"},
      {"x:d=4:c12", "1:8: octave 12 is not 0 to 9"},
      // Found by the fuzzer: b#9 would be the code above b9, the highest note.
      {"x:d=4:b#9", "1:7: b#9 is above b9, the highest note"},
      {"x:d=4,o=9:h#", "1:11: h#9 is above b9, the highest note"},
      {"x:d=4:c:d", "1:8: a ':' inside the notes (one tune a line)"},
      {"x:d=4,o=5,d=8:c", "1:11: d= is given twice in the defaults"},
      {"x:s=N,b=100,S=S:c", "1:13: s= is given twice in the defaults"},
      {"x:d=4:c,S d", "1:11: no ',' after the style command"},
      {"x:d=4:  \n", "1:7: no notes after the defaults"},
      {"x:d=4,b=60000:64c", "1:15: the tune lasts less than a slot (1/32 s)"},
      // Columns count characters, not bytes.
      {"L\xC3\xBC"
       "ge:d=4:x",
       "1:10: no note here: a to g, h, or p for a rest"},
      {"a:d=4:c,\n\n  d,\n  e,x\n", "4:5: no note here: a to g, h, or p for a rest"},
  };
  for (const auto& [text, problem] : cases) {
    Runs runs;
    EXPECT_EQ(Read(text, runs), problem) << text;
  }
}

TEST(RtttlImport, TellsRtttlByItsThreeSections) {
  // Recognition is looser than reading: "x:b=-5:c" counts as RTTTL here although ReadRtttl refuses
  // its tempo, so such a file gets a message about the value and not about its format.
  for (const char* text :
       {"Tetris:d=4,o=5,b=160:e6", "x::c", "\xEF\xBB\xBF x : D=4 :c", "\n\nname:d=4,\no=5:c",
        "x:d=4,o=5,b=240,l=15,s=1:c", "Tune:d=4,o=5,s=N,b=100:c.,c,8c", "x:b=-5:c"}) {
    EXPECT_TRUE(LooksLikeRtttl(text)) << text;
  }
  // Two colons are not enough, since the BASIC line and the "X:1" text have them too. The name
  // must share a line with its ':', and the section after it must hold known defaults with numeric
  // values.
  for (const char* text :
       {"T120 O3 L8 C D E", "10 PLAY \"C\": PLAY \"D\": END", "MThd", "hello", "name:d=4,o=5,b=120",
        "name\n:d=4:c", "", "X:1\nL:1/8\nK:C\nabc", "x:d=N:c", "x:q=4:c"}) {
    EXPECT_FALSE(LooksLikeRtttl(text)) << text;
  }
}

// What RTTTL can hold: codes 48 to 95 (octaves 4 to 7) and the rest, at any length.
TEST(RtttlImport, GivesBackEveryExportedNoteFile) {
  std::vector<std::vector<uint8_t>> tunes;
  std::vector<uint8_t> every_code;
  // Lengths run from 1 slot (code 50) to 50 (code 49). Neighbouring codes differ, so each group
  // stays separate, and every fifth code is followed by a rest of 1 to 7 slots.
  for (int code = 48; code <= 95; ++code) {
    every_code.insert(every_code.end(), 1 + code % 50, static_cast<uint8_t>(code));
    if (code % 5 == 0) every_code.insert(every_code.end(), 1 + code % 7, kHighestNoteCode);
  }
  tunes.push_back(every_code);
  // The shortest tunes: one slot of rest, then one slot of sound.
  tunes.push_back({kHighestNoteCode});
  tunes.push_back({48});
  std::vector<uint8_t> longest;
  // A fixed seed and unsigned arithmetic, which wraps by definition, give the same tune on each
  // run, so a failure can be repeated.
  uint32_t seed = 3;
  while (longest.size() < static_cast<size_t>(kWorkspaceSize)) {
    seed = seed * 1103515245 + 12345;
    // The remainder is 0 to 47, which keeps the codes within 48 to 95; anything outside could be
    // shifted or dropped by the exporter.
    const uint8_t code = (seed >> 8) % 9 == 0 ? kHighestNoteCode : 48 + (seed >> 12) % 48;
    longest.insert(longest.end(), 1 + (seed >> 20) % 100, code);
  }
  // The last group can overshoot by up to 99 slots; cutting it makes the tune exactly as long as
  // the limit given to NoteFileOf below.
  longest.resize(kWorkspaceSize);
  tunes.push_back(longest);
  for (const std::vector<uint8_t>& notes : tunes) {
    RtttlExport exported = ExportRtttl(notes, "t");
    // With a shift or a dropped note the text would no longer stand for the same codes, and the
    // comparison below would prove nothing about the reader.
    ASSERT_EQ(exported.octave_shift, 0);
    ASSERT_EQ(exported.dropped_count, 0);
    TextProblem problem;
    std::optional<std::vector<TextNote>> read = ReadRtttl(exported.line, "", problem);
    ASSERT_TRUE(read) << problem.reason;
    int64_t lost_slot_count = 0;
    EXPECT_EQ(NoteFileOf(*read, kWorkspaceSize, lost_slot_count), notes);
    EXPECT_EQ(lost_slot_count, 0);
  }
}

TEST(TextTune, EndsANoteASlotEarlyBeforeTheSamePitch) {
  // The first 60 gives up its third slot to a rest, while the last 60 keeps both of its slots
  // because a rest follows anyway. The total stays at 17 slots, so later notes do not move.
  std::vector<TextNote> notes = {{60, 3}, {60, 1}, {60, 2}, {143, 2}, {62, 4}, {62, 4}, {143, 1}};
  TuneReadOptions options;
  TuneRead read = TuneReadOf(notes, options);
  ASSERT_TRUE(read.ok);
  // A note of one slot keeps it: the break would take the whole note.
  EXPECT_EQ(read.notes, (std::vector<uint8_t>{60, 60, 143, 60, 60, 60, 143, 143, 62, 62, 62, 143,
                                              62, 62, 62, 62, 143}));
  // With legato no slot is given up, so the equal notes merge into runs of 6 and 8 slots.
  options.legato = true;
  read = TuneReadOf(notes, options);
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(read.notes, (std::vector<uint8_t>{60, 60, 60, 60, 60, 60, 143, 143, 62, 62, 62, 62, 62,
                                              62, 62, 62, 143}));
}

TEST(TextTune, KeepsWhatANoteFileHoldsAndCountsWhatItLoses) {
  const std::vector<TextNote> notes = {{60, 3}, {143, 2}, {62, 4}, {143, 10}};
  // Starts at -1 to show that NoteFileOf sets the count even when nothing is lost. The variable is
  // reused below, so each call has to overwrite the previous value.
  int64_t lost = -1;
  EXPECT_EQ(NoteFileOf(notes, 100, lost),
            (std::vector<uint8_t>{60, 60, 60, 143, 143, 62, 62, 62, 62, 143, 143, 143, 143, 143,
                                  143, 143, 143, 143, 143}));
  EXPECT_EQ(lost, 0);
  // Silence past the end is cut without counting; notes past it are counted to their end.
  EXPECT_EQ(NoteFileOf(notes, 9, lost).size(), 9u);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(NoteFileOf(notes, 7, lost), (std::vector<uint8_t>{60, 60, 60, 143, 143, 62, 62}));
  // The notes take slots 0 to 2 and 5 to 8, so a limit of 7 cuts slots 7 and 8 of the 62. The 10
  // slots of rest after it add nothing.
  EXPECT_EQ(lost, 2);
}

}  // namespace
