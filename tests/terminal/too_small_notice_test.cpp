/*
 * Checks the notice shown in a window that is too small: first the exact line breaks at five
 * sizes, then, over a whole range of sizes, that it fits and names both the needed and the present
 * size.
 */
#include "terminal/too_small_notice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(TooSmallNotice, WrapsToTheWindowAndAlwaysTellsBothSizes) {
  // A size is kept whole: at 40 columns "80" would still fit after "at least", yet "80 x 25;"
  // moves down together. With little room the wording gets shorter, and at 20 x 4 the sentences
  // also run on within a line.
  struct Case {
    int columns;
    int rows;
    std::vector<std::string> lines;
  } const cases[] = {
      {60,
       20,
       {"TUNEMILL needs a terminal of at least 80 x 25;", "this one is 60 x 20.",
        "Please make the window larger."}},
      {40,
       25,
       {"TUNEMILL needs a terminal of at least", "80 x 25;", "this one is 40 x 25.",
        "Please make the window larger."}},
      {20, 5, {"TUNEMILL needs", "80 x 25;", "this one is 20 x 5.", "Make the window", "larger."}},
      {30, 3, {"TUNEMILL needs 80 x 25;", "this one is 30 x 3.", "Make the window larger."}},
      {20, 4, {"TUNEMILL needs", "80 x 25; this one is", "20 x 4. Make the", "window larger."}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TooSmallNotice(c.columns, c.rows), c.lines) << c.columns << " x " << c.rows;
  }
  // Every size from 20 x 5 up to 80 x 25 shows the whole notice within the window.
  for (int columns = 20; columns <= 80; ++columns) {
    for (int rows = 5; rows <= 25; ++rows) {
      const std::vector<std::string> lines = TooSmallNotice(columns, rows);
      ASSERT_LE(static_cast<int>(lines.size()), rows) << columns << " x " << rows;
      std::string all;
      for (const std::string& line : lines) {
        ASSERT_LE(static_cast<int>(line.size()), columns) << line;
        // Joined by spaces, the lines can be searched as one text, wherever they were broken.
        all += line + " ";
      }
      EXPECT_NE(all.find("80 x 25"), std::string::npos) << all;
      EXPECT_NE(all.find(std::to_string(columns) + " x " + std::to_string(rows)), std::string::npos)
          << all;
    }
  }
}
