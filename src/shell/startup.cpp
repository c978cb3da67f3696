/*
 * Runs the program from first screen to exit code: it settles the video mode, shows the notice,
 * waits for ENTER, offers the instructions and hands control to the main menu. RunTunemill returns
 * only once the menu loop has ended.
 */
#include "shell/startup.h"

#include <array>
#include <string_view>

#include "platform/console.h"
#include "platform/machine.h"
#include "shell/instructions.h"
#include "shell/main_menu.h"

namespace {

// Rows 1 to 19 of the start-up screen; row 20 holds the prompt.
constexpr std::array<std::string_view, 19> kStartupRows = {
    "",
    "",
    "TUNEMILL 1.0   Copyright (c) 2026 by the TUNEMILL team",
    "All rights reserved.",
    "Portions of this program (c) the makers of the GNU compilers and of ncurses.",
    "Portions (the timing routine) (c) Quintaro.",
    "All rights reserved.",
    "",
    "",
    "For a small payment by mail, the author will send you a disk full of his other",
    "free programs.  Write to the address in the documentation for details.",
    "",
    "                                   DISCLAIMER",
    "THIS PROGRAM IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESSED OR",
    "IMPLIED, INCLUDING THE WARRANTIES OF MERCHANTABILITY AND FITNESS FOR A",
    "PARTICULAR PURPOSE.  IN NO EVENT SHALL THE AUTHOR BE LIABLE FOR ANY DAMAGE,",
    "LOSS OF DATA, LOSS OF PROFIT OR ANY OTHER LOSS ARISING OUT OF THE USE OF, OR",
    "THE INABILITY TO USE, THIS PROGRAM.  YOU USE IT ENTIRELY AT YOUR OWN RISK.",
    "",
};

void ShowStartupScreen() {
  ClearScreen();
  // Each row ends with a line break, so after 19 rows the cursor stands at the start of row 20,
  // where the prompt goes.
  for (std::string_view row : kStartupRows) WriteLine(row);
  Write("press ENTER to continue...");
}

bool AskForInstructions() {
  ClearScreen();
  Write("Do you need instructions [y/n]?");
  // Keys other than y and n are ignored without a new prompt; the loop ends only on an answer.
  for (;;) {
    switch (ReadKey()) {
      case 'Y':
      case 'y':
        return true;
      case 'N':
      case 'n':
        return false;
      default:
        break;
    }
  }
}

}  // namespace

int RunTunemill() {
  Screen& screen = Machine().screen;
  // Mode 7 is the PC's monochrome text mode and is kept; any other mode is replaced by 3, colour
  // text with 80 columns.
  if (screen.VideoMode() != 7) screen.SetVideoMode(3);
  ShowStartupScreen();
  WaitForEnter();
  if (AskForInstructions()) ShowInstructions();
  RunMainMenu();
  return 0;
}
