#include "codegen/power_c.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "codegen/generator_command.h"
#include "codegen/note_runs.h"
#include "shell/commands.h"
#include "shell/workspace.h"

namespace {

constexpr std::string_view kHead[] = {
    "/* This program was made by TUNEMILL 1.0 */",
    "",
    "#include \"stdio.h\"",
    "#include \"bios.h\"",
    "main ()",
    "{",
    "  setvmode (3);",
    "  cursoff ();",
    "  clrscrn ();",
    "/* print title screen */",
    "",
};
static_assert(std::size(kHead) == 11 && kHead[4] == "main ()");

constexpr std::string_view kEnd[] = {"", "", "  clrscrn ();", "  curson ();", "}"};
static_assert(std::size(kEnd) == 5);

// A run is cut to 32767 Slots, the most a 16-bit int holds, before it becomes 18637 ticks.
constexpr int32_t kLongestRunSlots = 32767;
static_assert(SlotsToTicks(kLongestRunSlots) == 18637);

// The characters that end a trigraph: "??" before one of them is a different character to a
// standard C compiler ("??/" is a backslash and would end the string early).
constexpr bool EndsTrigraph(uint8_t c) {
  return c != 0 &&
         std::string_view("=()/'<>!-").find(static_cast<char>(c)) != std::string_view::npos;
}

// Writes the three-digit octal escape of a byte, the form every escaped byte here takes.
void OctalEscape(SourceBuffer& out, uint8_t c) {
  out.Char('\\');
  out.Char(static_cast<char>('0' + c / 64));
  out.Char(static_cast<char>('0' + c / 8 % 8));
  out.Char(static_cast<char>('0' + c % 8));
}

// The next byte of the row that will be shown from `position` on (a 0 shows nothing), or 0.
uint8_t NextShown(int position, int last) {
  for (; position <= last; ++position) {
    if (Workspace[position] != 0) return Workspace[position];
  }
  return 0;
}

// Each row is the format string of printf calls, so a percent sign is doubled and a double
// quote or backslash escaped; a control code or a byte from 127 up gets a call of its own
// with an octal escape. The second "?" of a would-be trigraph is escaped as well, so no
// title text can become program text. A 0 is left out.
void WriteTitleRows(SourceBuffer& out) {
  for (int row = 1; row <= 25; ++row) {
    int last = 80 * row;
    // Whether the string so far ends in a "?" written as itself.
    bool after_question = false;
    out.Text("printf (\"");
    for (int position = 80 * (row - 1) + 1; position <= last; ++position) {
      uint8_t c = Workspace[position];
      if (c == 0) continue;
      bool question = false;
      if (c < 32 || c > 126) {
        out.Text("\");\r\nprintf (\"");
        OctalEscape(out, c);
        out.Text("\");\r\nprintf (\"");
      } else if (c == '"' || c == '\\') {
        out.Char('\\');
        out.Char(static_cast<char>(c));
      } else if (c == '%') {
        out.Text("%%");
      } else if (c == '?' && after_question && EndsTrigraph(NextShown(position + 1, last))) {
        OctalEscape(out, c);
      } else {
        out.Char(static_cast<char>(c));
        question = c == '?';
      }
      after_question = question;
    }
    out.Line("\");");
  }
  out.Line();
  out.Line("/* music below */ ");
  out.Line();
}

}  // namespace

void WritePowerCProgram(SourceBuffer& out) {
  for (std::string_view line : kHead) out.Line(line);
  WriteTitleRows(out);

  int position = kNoteAreaStart;
  NoteRun run;
  while (NextNoteRun(position, run)) {
    out.Text("  sound (");
    out.Number(FrequencyTable[ClampToneCode(run.code)]);
    out.Char(',');
    out.Number(static_cast<uint32_t>(SlotsToTicks(std::min(run.slot_count, kLongestRunSlots))));
    out.Line(");");
  }

  for (std::string_view line : kEnd) out.Line(line);
}

void WritePowerCSource() {
  RunSourceGenerator("Type in filename of .c file (e.g. c:\\tunmil\\lied.c)", WritePowerCProgram);
}
