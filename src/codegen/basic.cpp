#include "codegen/basic.h"

#include <array>
#include <string_view>

#include "codegen/generator_command.h"
#include "codegen/note_runs.h"
#include "shell/commands.h"
#include "shell/workspace.h"

namespace {

// "screen 0,1" fails on some adapters; the error handler goes on at the label right after it.
constexpr std::string_view kHead[] = {
    "' This program was made by TUNEMILL 1.0",
    "",
    "on error goto cont",
    "",
    "' write title screen",
    "  screen 0,1",
    "cont:",
    "  cls",
    "  locate 1,1,0",
    "",
};
static_assert(std::size(kHead) == 10 && kHead[6] == "cont:");

constexpr std::string_view kEnd[] = {"", "", "  cls", " locate 1,1,1", " end"};
static_assert(std::size(kEnd) == 5);

// Each row is printed as strings ending in a semicolon, so the 80 characters fill the screen
// row exactly. A BASIC string cannot hold a double quote, and a control code or a byte from
// 127 up is better printed by its code: each of these gets a chr$ statement of its own.
void WriteTitleRows(SourceBuffer& out) {
  for (int row = 1; row <= 24; ++row) {
    out.Text("print \"");
    for (int position = 80 * (row - 1) + 1; position <= 80 * row; ++position) {
      uint8_t c = Workspace[position];
      if (c == 0) continue;
      if (c < 32 || c == '"' || c > 126) {
        out.Text("\";\r\nprint chr$(");
        out.Number(c);
        out.Text(");\r\nprint \"");
      } else {
        out.Char(static_cast<char>(c));
      }
    }
    out.Line("\";");
  }
}

}  // namespace

void WriteBasicProgram(SourceBuffer& out) {
  for (std::string_view line : kHead) out.Line(line);
  WriteTitleRows(out);
  out.Line();
  out.Line("' music below");
  out.Line();

  int position = kNoteAreaStart;
  NoteRun run;
  while (NextNoteRun(position, run)) {
    out.Text("  sound ");
    out.Number(FrequencyTable[ClampToneCode(run.code)]);
    out.Char(',');
    out.Number(static_cast<uint32_t>(SlotsToTicks(run.slot_count)));
    out.EndLine();
  }

  for (std::string_view line : kEnd) out.Line(line);
}

void WriteBasicSource() {
  RunSourceGenerator("Type in filename of .bas file (e.g. c:\\tunmil\\lied.bas)",
                     WriteBasicProgram);
}
