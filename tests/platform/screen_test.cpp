/*
 * Drives a Screen, a text screen of 25 rows of 80 columns, with text and control codes and reads
 * back its rows, cursor, bell count and cursor shape. Columns and rows count from 1, and GoTo
 * takes the column first. RowText gives a row without its trailing blanks, so a blank row compares
 * equal to an empty string.
 */
#include "platform/screen.h"

#include <gtest/gtest.h>

TEST(Screen, WrapsAfterColumn80AndScrollsPastRow25) {
  Screen screen;
  screen.GoTo(79, 1);
  screen.Write("abc");
  EXPECT_EQ(screen.RowText(1), std::string(78, ' ') + "ab");
  EXPECT_EQ(screen.RowText(2), "c");
  EXPECT_EQ(screen.Column(), 2);
  EXPECT_EQ(screen.Row(), 2);

  screen.GoTo(1, 1);
  screen.Write("top");
  screen.GoTo(80, 25);
  screen.Write("x");  // the last cell: the screen scrolls at once, as the DOS console did
  // The "c" of row 2 has moved up one row, and "top" is gone.
  EXPECT_EQ(screen.RowText(1), "c");
  EXPECT_EQ(screen.RowText(24), std::string(79, ' ') + "x");
  EXPECT_EQ(screen.RowText(25), "");
  EXPECT_EQ(screen.Row(), 25);
  EXPECT_EQ(screen.Column(), 1);
}

TEST(Screen, ControlCodesMoveTheCursorOrRingTheBell) {
  Screen screen;
  screen.Write("ab\b");
  EXPECT_EQ(screen.Column(), 2);
  EXPECT_EQ(screen.RowText(1), "ab");  // backspace erases nothing
  screen.Write("\r");
  EXPECT_EQ(screen.Column(), 1);
  screen.Write("\b");  // never leaves the row
  EXPECT_EQ(screen.Column(), 1);
  EXPECT_EQ(screen.Row(), 1);
  screen.Write("\n");
  EXPECT_EQ(screen.Row(), 2);
  EXPECT_EQ(screen.Column(), 1);
  screen.Write("\a\a");
  EXPECT_EQ(screen.BellCount(), 2u);
  EXPECT_EQ(screen.RowText(2), "");
  EXPECT_EQ(screen.Column(), 1);

  screen.GoTo(1, 25);
  // The line feed on row 25 scrolls once, so the text moves up to row 24 and the cursor's row is
  // left blank.
  screen.Write("last\r\n");
  EXPECT_EQ(screen.RowText(24), "last");
  EXPECT_EQ(screen.RowText(25), "");
}

TEST(Screen, ClearToEndOfLineKeepsTheCursor) {
  Screen screen;
  screen.Write("hello world");
  screen.GoTo(6, 1);
  screen.ClearToEndOfLine();
  EXPECT_EQ(screen.RowText(1), "hello");
  EXPECT_EQ(screen.Column(), 6);
}

TEST(Screen, CursorShapeBit13HidesTheCursor) {
  Screen screen;
  EXPECT_TRUE(screen.CursorVisible());
  screen.SetCursorShape(screen.CursorShape() | 0x2000);
  EXPECT_FALSE(screen.CursorVisible());
  screen.SetCursorShape(screen.CursorShape() & 0xDFFF);
  EXPECT_TRUE(screen.CursorVisible());
}
