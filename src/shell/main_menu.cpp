/*
 * Draws the menu and dispatches single keys to the command functions. RunMainMenu redraws the
 * screen before each key, so a command may leave the display in any state, and control comes back
 * here when it returns.
 */
#include "shell/main_menu.h"

#include <array>
#include <string_view>

#include "platform/console.h"
#include "shell/commands.h"

namespace {

constexpr std::array<std::string_view, 12> kMenuLines = {
    "Main Menu",
    "A - \"Play\" keyboard like a piano",
    "B - Edit \"notes\" produced by the A command",
    "C - Edit title screen for the D command",
    "D - Create self-playing .COM file",
    "E - Create music for [Borland International's] TURBO PASCAL 4.0+",
    "F - Create music for [Microsoft's] BASIC [Quick BASIC, BASIC PDS]",
    "G - Create music for [MIX Software's] POWER C",
    "H - Create music for [Valdemoor's] A86 macro assembler",
    "I - Create \"sheet music\" to transcribe into \"standard\" sheet music",
    "J - \"Print\" blank, \"standard sheet music\" to write music transcription on",
    "Q - Quit TUNEMILL 1.0",
};

using Command = void (*)();

// clang-format off
Command CommandFor(char key) {
  switch (key) {
    case 'A': return PianoCapture;
    case 'B': return EditNotes;
    case 'C': return EditTitleScreen;
    case 'D': return WriteComProgram;
    case 'E': return WritePascalSource;
    case 'F': return WriteBasicSource;
    case 'G': return WritePowerCSource;
    case 'H': return WriteA86Source;
    case 'I': return WriteSheetMusic;
    case 'J': return WriteStaffPaper;
    default: return nullptr;
  }
}
// clang-format on

}  // namespace

void ShowMainMenu() {
  ClearScreen();
  for (size_t i = 0; i < kMenuLines.size(); ++i) {
    Write(kMenuLines[i]);
    // Twelve entries with a blank row between them take 23 rows; the last gets no line break,
    // which keeps the cursor behind it.
    if (i + 1 < kMenuLines.size()) Write("\r\n\r\n");
  }
}

void RunMainMenu() {
  for (;;) {
    ShowMainMenu();
    uint8_t key = 0;
    // An extended key's 0 is passed over and its scan code taken as the key.
    while (key == 0) key = ReadKey();
    // Lower case lies 32 above upper case in ASCII: 'd' is 100 and becomes 68, 'D'.
    if (key >= 'a' && key <= 'z') key = static_cast<uint8_t>(key - 32);
    if (key == 'Q') return;
    // An unassigned key runs nothing and merely causes a redraw.
    if (Command command = CommandFor(static_cast<char>(key))) command();
  }
}
