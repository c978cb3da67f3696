#include "exchange/play_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "exchange/midi_builder.h"

namespace {

using midi_builder::Runs;

TEST(PlayReader, HandMadeStringsGiveTheirSlots) {
  struct Case {
    const char* text;
    std::vector<uint8_t> notes;
  };
  const Case cases[] = {
      // BASIC starts at T120 O4 L4 MN: a quarter is 16 slots, the last eighth of it silent.
      // O4 C is code 60, one octave above middle C.
      {"C", Runs({{60, 14}, {143, 2}})},
      {"MLO3L8CDE", Runs({{48, 8}, {50, 8}, {52, 8}})},
      {"ML O2 L16 A. B.. P8", Runs({{45, 6}, {47, 7}, {143, 8}})},
      {"ml l8 c d", Runs({{60, 8}, {62, 8}})},
      // Sharps, flats, and flats and sharps across the octave's ends.
      {"MLL64C#D+E-F-C-B#", Runs({{61, 1}, {63, 2}, {64, 1}, {59, 1}, {72, 1}})},
      // N1 is O0 C; N0 a rest of the current length.
      {"MLL32N1N0N84N37.", Runs({{12, 2}, {143, 2}, {95, 2}, {48, 3}})},
      // > and < stop at O6 and O0.
      {"MLL64O6>C<<C O0<D", Runs({{84, 1}, {60, 1}, {14, 1}})},
      {"MSL8C", Runs({{60, 6}, {143, 2}})},
      {"MNL8C", Runs({{60, 7}, {143, 1}})},
      {"MBMFMLL8C", Runs({{60, 8}})},
      {"MLL4C8D", Runs({{60, 8}, {62, 16}})},
      {"MLT60L64C T255L1D", Runs({{60, 2}, {62, 30}})},
      // At T90 an L32 lasts 2 2/3 slots. Each ends at the running time rounded, 3, 5 and
      // 8: rounding each length alone would give 3 + 3 + 3.
      {"MLT90L32CDC", Runs({{60, 3}, {62, 2}, {60, 3}})},
      // The sound ends at 2 1/3 slots, the note at 2 2/3.
      {"T90L32C", Runs({{60, 2}, {143, 1}})},
      // The state runs on from line to line; qplay's comments and blank lines are skipped.
      {"# PLAY a tune\r\n\r\nMLL8O3C\r\n  D\r\n", Runs({{48, 8}, {50, 8}})},
      // A program: its PLAY strings only, to the end of the line if the quote is not closed.
      {"10 ' a tune\r\n"
       "20 CLS: PLAY \"MLL8C\" : PRINT \"PLAY\"\r\n"
       "30 REM PLAY \"D\"\r\n"
       "40 play \"E\r\n"
       "50 PLAY ON: ON PLAY(2) GOSUB 100\r\n"
       "60 IF X THEN PLAY \"F\" ELSE PLAY \"G\"\r\n",
       Runs({{60, 8}, {64, 8}, {65, 8}, {67, 8}})},
  };
  for (const Case& c : cases) {
    PlayImport tune = ImportPlayStrings(c.text);
    EXPECT_EQ(tune.error, "") << c.text;
    EXPECT_EQ(tune.notes, c.notes) << c.text;
    EXPECT_EQ(tune.lost_count, 0) << c.text;
  }
}

TEST(PlayReader, CountsNotesTooShortForASlot) {
  // At T150 an L64 lasts 0.8 slots: the boundaries fall at 1, 2, 2, 3 and 4, and E has
  // none of its own.
  PlayImport tune = ImportPlayStrings("MLT150L64CDEFG");
  EXPECT_EQ(tune.notes, Runs({{60, 1}, {62, 1}, {65, 1}, {67, 1}}));
  EXPECT_EQ(tune.lost_count, 1);
}

TEST(PlayReader, BadInputNamesTheLineAndColumn) {
  struct Case {
    std::string text;
    int line;
    int column;
    const char* error;
  };
  const Case cases[] = {
      {"MLL8CZ", 1, 6, "unknown PLAY command 'Z'"},
      {"L65C", 1, 2, "L takes 1 to 64, not 65"},
      {"L99999999999C", 1, 2, "L takes 1 to 64, not 99999999999"},
      {"C\r\nO7", 2, 2, "O takes 0 to 6, not 7"},
      {"T31", 1, 2, "T takes 32 to 255, not 31"},
      {"C0", 1, 2, "a note's length takes 1 to 64, not 0"},
      {"CP", 1, 3, "P must be followed by a number"},
      {"N85", 1, 2, "N takes 0 to 84, not 85"},
      {"CM", 1, 2, "M must be followed by L, N, S, F or B"},
      {"MZ", 1, 2, "M must be followed by L, N, S, F or B, not 'Z'"},
      {".C", 1, 1, "a dot must follow a note or a pause"},
      {"CX", 1, 2, "X plays a string variable, which the file does not hold"},
      // The character as it would be typed; only a byte of no character is a byte.
      {"C\x01", 1, 2, "unknown PLAY command '\\x01'"},
      {"\xC3\x84", 1, 1, "unknown PLAY command '\xC3\x84'"},
      {"C\xEF\xBB\xBF", 1, 2, "unknown PLAY command U+FEFF"},
      {"C\xC3", 1, 2, "unknown PLAY command byte 0xC3"},
      {"mz", 1, 2, "M must be followed by L, N, S, F or B, not 'z'"},
      // In a program the column is the file's, counting characters.
      {"10 PLAY \"CDE\"\n20 PRINT \"\xC3\x84\": PLAY \"C Q\"", 2, 23, "unknown PLAY command 'Q'"},
      {"10 A$ = \"CDE\"\n20 PLAY A$", 2, 9,
       "PLAY of a variable or an expression cannot be read: only PLAY \"...\""},
      // 260 notes of 240 slots fit, the 261st passes the end of a note file.
      {"T32L1MN" + std::string(261, 'C'), 1, 268,
       "the tune is longer than the 62515 slots of a note file"},
      {"", 0, 0, "no PLAY string to read"},
      {"# nothing\n\n", 0, 0, "no PLAY string to read"},
      {"P4P8", 0, 0, "the PLAY strings hold no note"},
  };
  for (const Case& c : cases) {
    PlayImport tune = ImportPlayStrings(c.text);
    EXPECT_EQ(tune.error, c.error) << c.text;
    EXPECT_EQ(std::make_pair(tune.line, tune.column), std::make_pair(c.line, c.column)) << c.text;
    EXPECT_TRUE(tune.notes.empty()) << c.text;
  }
  EXPECT_EQ(ImportPlayStrings("T32L1" + std::string(260, 'C')).notes.size(), 62400u);
}

}  // namespace
