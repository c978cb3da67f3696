/*
 * Checks that a terminal's replies are picked out of raw input, even behind other bytes, and that
 * one absent or incomplete gives nullopt.
 */
#include "terminal/terminal_check.h"

#include <gtest/gtest.h>

TEST(TerminalCheck, ReadsTheTerminalsAnswers) {
  struct Case {
    const char* answer;
    int mode;
    std::optional<int> state;
  } const cases[] = {
      {"\x1b[?2004;2$y", 2004, 2},
      {"\x1b[?1036;1$y", 1036, 1},
      {"noise\x1b[?2004;4$y", 2004, 4},
      {"\x1b[?1036;2$y", 2004, std::nullopt},  // another mode's answer
      {"\x1b[?2004;2", 2004, std::nullopt},    // cut short
      {"", 2004, std::nullopt},                // a terminal without DECRQM says nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReportedModeState(c.answer, c.mode), c.state) << c.answer + 1;
  }
  // The report holds row and then column, so 12;2 gives 2; with a single number there is no
  // column.
  EXPECT_EQ(ReportedColumn("\x1b[12;2R"), 2);
  EXPECT_EQ(ReportedColumn("\x1b[?2004;2$y\x1b[1;3R"), 3);
  EXPECT_EQ(ReportedColumn("\x1b[12R"), std::nullopt);
}
