/*
 * Checks how a count of slots, 32 to the second, becomes minutes, seconds and a five-place
 * fraction. The fraction table is compared with computed digits, the display is read back from the
 * fake screen for each edit mode, and the text function is called directly at a large count and at
 * zero.
 */
#include "noteedit/time_display.h"

#include <gtest/gtest.h>

#include "noteedit/note_runs.h"
#include "support/fake_pc.h"

TEST(TimeDisplay, SlotFractionsAreTheExactDigitsOfF32) {
  for (int f = 0; f < 32; ++f) {
    std::string digits = std::to_string(f * 3125);  // f/32 = f * 0.03125
    // Leading zeros go in before trailing ones are stripped: f = 1 gives 3125, then "03125", while
    // f = 8 gives "25000", then "25".
    digits.insert(0, 5 - digits.size(), '0');
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    // Blanks restore the fixed width, so a shorter fraction overwrites all of a longer one.
    digits.resize(5, ' ');
    EXPECT_EQ(SlotFractions[f], digits) << "f = " << f;
  }
}

TEST(TimeDisplay, ShowsTheSlotsOfTheMode) {
  struct Case {
    const char* what;
    EditMode mode;
    int cursor;
    int block_start;
    int block_end;
    const char* shown;
  };
  // 2000 notes: groups of 8 at 1..8, of 1 at 9, then one long group 10..2000.
  const std::string codes = Runs({{60, 8}, {61, 1}, {62, 1991}});
  // Note mode counts up to the cursor, Group the whole group around it, Block both ends inclusive,
  // File the notes after the cursor: 2000 - 1 = 1999 slots, 62 seconds and 15/32.
  const Case cases[] = {
      {"note 1", EditMode::Note, 1, 0, 0, "00:00.03125"},
      {"note 32", EditMode::Note, 32, 0, 0, "00:01.0    "},
      {"note 1920", EditMode::Note, 1920, 0, 0, "01:00.0    "},
      {"note 1953", EditMode::Note, 1953, 0, 0, "01:01.03125"},
      {"group of 8 from its start", EditMode::Group, 1, 0, 0, "00:00.25   "},
      {"group of 8 from its end", EditMode::Group, 8, 0, 0, "00:00.25   "},
      {"group of 1", EditMode::Group, 9, 0, 0, "00:00.03125"},
      {"group up to the last note", EditMode::Group, 2000, 0, 0, "01:02.21875"},
      {"block 20..29", EditMode::Block, 5, 20, 29, "00:00.3125 "},
      {"block, one mark", EditMode::Block, 5, 20, 0, "00:00.0    "},
      {"block unmarked", EditMode::Block, 5, 0, 0, "00:00.0    "},
      {"empty block of a file read in", EditMode::Block, 5, 30, 29, "00:00.0    "},
      {"file on note 1", EditMode::File, 1, 0, 0, "01:02.46875"},
      {"file on the last note", EditMode::File, 2000, 0, 0, "00:00.0    "},
  };
  for (const Case& c : cases) {
    FakePc pc;
    SetPerformance(codes);
    CurrentEditMode = c.mode;
    Cursor = c.cursor;
    BlockStart = c.block_start;
    BlockEnd = c.block_end;
    ShowSlotTime();
    EXPECT_EQ(pc.screen().RowBytes(14).substr(34, 11), c.shown) << c.what;
    // Nothing beyond the field is touched.
    EXPECT_EQ(pc.screen().RowBytes(14).substr(0, 34) + pc.screen().RowBytes(14).substr(45),
              std::string(69, ' '))
        << c.what;
  }
}

TEST(TimeDisplay, TheLongestPerformanceStillFitsEleven) {
  // 62515 = 1953 * 32 + 19: 1953 seconds are 32:33, and 19/32 is .59375.
  auto text = SlotTimeText(62515);
  EXPECT_EQ(std::string(text.begin(), text.end()), "32:33.59375");
  text = SlotTimeText(0);
  EXPECT_EQ(std::string(text.begin(), text.end()), "00:00.0    ");
}
