/*
 * Steps through the instruction pages with a limited supply of ENTER keys and checks what is on
 * the screen where the supply ends. Running out of keys throws KeysExhausted, which freezes the
 * display at the page that is waiting.
 */
#include "shell/instructions.h"

#include <gtest/gtest.h>

#include "support/fake_pc.h"

TEST(Instructions, EveryPageNeedsItsOwnEnter) {
  FakePc pc;
  pc.keyboard.Type("hello\r");  // text before ENTER does not skip a page
  try {
    ShowInstructions();
  } catch (const KeysExhausted&) {
  }
  // Still on page 2: page 1 scrolled up, its "t=" line in view above page 2.
  EXPECT_EQ(pc.Row(25), "[Press ENTER to continue]");
  EXPECT_EQ(pc.Row(24), "            W or R command.");
  EXPECT_EQ(pc.Row(10), "[Press ENTER to continue]hello");
  EXPECT_EQ(pc.Row(9), "is displayed.  The \"t=\" status display shows the following:");
  EXPECT_EQ(pc.Row(11),
            "Total performance time from \"note\" 1 to the current \"note\" in note mode.");
}

TEST(Instructions, PageThreeStartsOnAClearedScreenAndPageFourFollows) {
  FakePc pc;
  // Two ENTERs pass pages 1 and 2, so the run stops at the prompt of page 3.
  pc.keyboard.Type("\r\r");
  try {
    ShowInstructions();
  } catch (const KeysExhausted&) {
  }
  EXPECT_EQ(pc.Row(1),
            "Edit title screen - Create a 24 X 80 title screen for your performance as a");
  EXPECT_EQ(pc.Row(17), "      \"screen\" editor.");
  EXPECT_EQ(pc.Row(24), "[Press ENTER to continue]");
}

TEST(Instructions, AllFourPagesThenDone) {
  FakePc pc;
  pc.keyboard.Type("\r\r\r\r");
  ShowInstructions();
  EXPECT_EQ(pc.keyboard.Left(), 0u);
  EXPECT_EQ(pc.Row(25), "");
  EXPECT_EQ(pc.Row(24), "[Press ENTER to continue]");
  EXPECT_EQ(pc.Row(23), "by TUNEMILL for this purpose].");
  // This prompt stood on row 24 until page 4 scrolled it up by 11 rows, so page 4 did not clear
  // the screen.
  EXPECT_EQ(pc.Row(13), "[Press ENTER to continue]");  // the end of page 3
  EXPECT_EQ(pc.Row(14), "");
}
