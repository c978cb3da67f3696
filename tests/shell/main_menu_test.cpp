/*
 * Drives the startup dialogue and the main menu with queued keys and checks the rows and the
 * cursor they leave. A run either ends with the quit key or stops with KeysExhausted at the first
 * prompt left unanswered. The tests use that stop to look at a screen in the middle of a dialogue,
 * or to tell which command a key has started.
 */
#include "shell/main_menu.h"

#include <gtest/gtest.h>

#include "shell/startup.h"
#include "support/fake_pc.h"

namespace {

// Entry 0 is screen row 1. The blank entries are rows too, so an entry added or removed shifts all
// those below it.
const char* const kMenu[] = {
    "Main Menu",
    "",
    "A - \"Play\" keyboard like a piano",
    "",
    "B - Edit \"notes\" produced by the A command",
    "",
    "C - Edit title screen for the D command",
    "",
    "D - Create self-playing .COM file",
    "",
    "E - Create music for [Borland International's] TURBO PASCAL 4.0+",
    "",
    "F - Create music for [Microsoft's] BASIC [Quick BASIC, BASIC PDS]",
    "",
    "G - Create music for [MIX Software's] POWER C",
    "",
    "H - Create music for [Valdemoor's] A86 macro assembler",
    "",
    "I - Create \"sheet music\" to transcribe into \"standard\" sheet music",
    "",
    "J - \"Print\" blank, \"standard sheet music\" to write music transcription on",
    "",
    "Q - Quit TUNEMILL 1.0",
};

}  // namespace

TEST(MainMenu, ShowsTheCommandsOnTheOddRows) {
  FakePc pc;
  ShowMainMenu();
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(pc.Row(row), kMenu[row - 1]) << "row " << row;
  EXPECT_EQ(pc.Row(24), "");
  EXPECT_EQ(pc.screen().Row(), 23);
  // The last line has 21 characters and no line end, so the cursor waits right behind it.
  EXPECT_EQ(pc.screen().Column(), 22);
}

TEST(MainMenu, QuitsOnQInEitherCaseAndOnPgDn) {
  // An extended key arrives as a zero byte and then its scan code. That of PgDn is 81, which is
  // also the letter 'Q'. The length is given because the string would otherwise end at the zero.
  for (std::string keys : {std::string("q"), std::string("Q"), std::string("\0Q", 2)}) {
    FakePc pc;
    pc.keyboard.Type(keys);
    RunMainMenu();
    EXPECT_EQ(pc.keyboard.Left(), 0u);
    EXPECT_EQ(pc.Row(23), "Q - Quit TUNEMILL 1.0");
  }
}

TEST(MainMenu, OtherKeysRedrawTheMenu) {
  FakePc pc;
  // None of these is a command, so each just brings the menu back, and the q typed last ends the
  // run.
  pc.keyboard.Type("x1\x1b\r");
  pc.keyboard.PressExtended(59);  // F1: scan code 59 is ';'
  pc.keyboard.Type("q");
  RunMainMenu();
  EXPECT_EQ(pc.keyboard.Left(), 0u);
  EXPECT_EQ(pc.Row(1), "Main Menu");
}

// Pasted text is no key: "a" and its line break would start piano mode.
TEST(MainMenu, DropsAPaste) {
  FakePc pc;
  pc.keyboard.Paste("a\n");
  pc.keyboard.Type("q");
  RunMainMenu();
  EXPECT_EQ(pc.keyboard.Left(), 0u);
  EXPECT_EQ(pc.Row(1), "Main Menu");
}

TEST(Startup, PassesOverEverythingButYesOrNo) {
  FakePc pc;
  // Everything up to the ENTER belongs to the first screen; the question then ignores x and ENTER
  // without a bell, n skips the instructions and q leaves the menu.
  pc.keyboard.Type("junk\r");  // press ENTER to continue
  pc.keyboard.Type("x\r");     // passed over silently at the question
  pc.keyboard.Type("n");
  pc.keyboard.Type("q");
  EXPECT_EQ(RunTunemill(), 0);
  EXPECT_EQ(pc.keyboard.Left(), 0u);
  EXPECT_EQ(pc.screen().BellCount(), 0u);
  EXPECT_EQ(pc.Row(1), "Main Menu");
}

TEST(Startup, ShowsTheStartupScreenThenTheQuestion) {
  FakePc pc;
  pc.keyboard.Type("\r");
  try {
    RunTunemill();
  } catch (const KeysExhausted&) {
  }
  EXPECT_EQ(pc.Row(1), "Do you need instructions [y/n]?");
  // The question is 31 characters long and the cursor stays on its line.
  EXPECT_EQ(pc.screen().Column(), 32);
}

TEST(Startup, StartupScreenRows) {
  FakePc pc;
  // No key is queued, so the run stops at the first wait for ENTER with the startup screen still
  // shown.
  try {
    RunTunemill();
  } catch (const KeysExhausted&) {
  }
  // 35 blanks on the left centre the ten letters in 80 columns.
  EXPECT_EQ(pc.Row(13), std::string(35, ' ') + "DISCLAIMER");
  EXPECT_EQ(pc.Row(20), "press ENTER to continue...");
  EXPECT_EQ(pc.screen().Row(), 20);
  EXPECT_EQ(pc.screen().Column(), 27);
  EXPECT_EQ(pc.Row(21), "");
  for (int row = 14; row <= 18; ++row) {
    std::string text = pc.Row(row);
    EXPECT_FALSE(text.empty());
    for (char c : text) EXPECT_FALSE(c >= 'a' && c <= 'z') << "row " << row << " in capitals";
  }
}

TEST(MainMenu, AnExtendedKeysScanCodeIsTheCommandKey) {
  struct Case {
    uint8_t scan_code;
    const char* first_prompt;
  };
  // Each scan code is read as the character with the same number: 66 is 'B', 67 'C', 68 'D' and 71
  // 'G'.
  const Case cases[] = {
      {66, "Type in filename of note file (e.g. c:\\tunmil\\lied.ntz)"},     // F8: B
      {67, "Type in filename of title screen (e.g. c:\\tunmil\\lied.scn)"},  // F9: C
      {68, "Type in filename of title screen (e.g. c:\\tunmil\\lied.scn)"},  // F10: D
      {71, "Type in filename of title screen (e.g. c:\\tunmil\\lied.scn)"},  // Home: G
  };
  for (const Case& c : cases) {
    FakePc pc;
    pc.keyboard.PressExtended(c.scan_code);
    // The chosen command asks for a file name and finds no keys, so its first prompt stays on the
    // screen to be checked.
    EXPECT_THROW(RunMainMenu(), KeysExhausted);
    EXPECT_EQ(pc.Row(1), c.first_prompt) << int{c.scan_code};
  }
  FakePc pc;
  pc.keyboard.Type("b");  // lower case starts the note editor too
  EXPECT_THROW(RunMainMenu(), KeysExhausted);
  EXPECT_EQ(pc.Row(1), cases[0].first_prompt);
}
