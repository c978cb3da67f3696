#include "codegen/turbo_pascal.h"

#include <array>
#include <string_view>

#include "codegen/generator_command.h"
#include "codegen/note_runs.h"
#include "shell/commands.h"
#include "shell/workspace.h"

namespace {

// Everything up to the write statement that shows the title. The wait loop counts passes of
// the same shape as the calibration loop, so a wait of t lasts t Slots on any processor.
constexpr std::string_view kHead[] = {
    "{ This program was made by TUNEMILL 1.0 }",
    "{ Portions (the timing routine) (c) Quintaro }",
    "{ Turbo Pascal 6.0 compiler directives }",
    "{$A-}",
    "{$B-}",
    "{$D-}",
    "{$E-}",
    "{$F-}",
    "{$G-}",
    "{$I-}",
    "{$L-}",
    "{$N-}",
    "{$O-}",
    "{$R-}",
    "{$S-}",
    "{$V-}",
    "{$X-}",
    "{$M 1024,0,0}",
    "",
    "uses",
    "  crt;",
    "",
    "var",
    "  tik : longint absolute $40:$6c; { BIOS counter incremented 18.2 times/sec }",
    "  oldtik ,",
    "  jnk ,",
    "  lcnt : longint; { \"loops\" per BIOS timer tick }",
    "  x : word;",
    "",
    "",
    "{ Quintaro's WAIT procedure rendered in 100% Turbo Pascal }",
    "procedure wait (t : word);",
    "begin",
    "  x := 0;",
    "  while x < t do",
    "  begin",
    "    oldtik := 0;",
    "    repeat",
    "      repeat",
    "        jnk := tik;",
    "        inc (oldtik);",
    "      until jnk = tik;",
    "    until oldtik = lcnt;",
    "    inc (x);",
    "  end;",
    "end;",
    "",
    "",
    "begin",
    "{ Quintaro's WAIT \"init\" rendered in 100% Turbo Pascal }",
    "  lcnt := 0;",
    "  oldtik := tik;",
    "  while oldtik = tik do;",
    "  oldtik := tik;",
    "  repeat",
    "    jnk := tik;",
    "    inc (lcnt);",
    "  until oldtik <> tik;",
    "",
    "",
    "{ compute \"loops\" per 0.03125 seconds }",
    "  lcnt := lcnt * 182;",
    "  lcnt := lcnt div 320;",
    "",
    "",
    "{ write title screen }",
    "  if lastmode <> 7 then textmode (3);",
    "  clrscr;",
    "  write (",
};
static_assert(std::size(kHead) == 69 && kHead[23].starts_with("  tik : longint absolute") &&
              kHead[68] == "  write (");

// One line of an Inline block: the code bytes from column 5, the comment from column 28.
struct InlineLine {
  std::string_view code;
  std::string_view comment;
};
constexpr size_t kInlineCommentColumn = 28;

// Both blocks read the cursor shape (BIOS video function 3, page 0) and set it again
// (function 1); between them one line sets or clears bit 13, which hides the cursor.
constexpr std::array<InlineLine, 6> kCursorOff = {{
    {"$B4/$03", "{MOV AH,$03}"},
    {"/$30/$FF", "{XOR BH,BH}"},
    {"/$CD/$10", "{INT $10}"},
    {"/$81/$C9/$00/$20", "{OR CX,$2000}"},
    {"/$B4/$01", "{MOV AH,$01}"},
    {"/$CD/$10", "{INT $10}"},
}};
constexpr std::array<InlineLine, 6> kCursorOn = {{
    {"$B4/$03", "{MOV AH,$03}"},
    {"/$30/$FF", "{XOR BH,BH}"},
    {"/$CD/$10", "{INT $10}"},
    {"/$81/$E1/$FF/$DF", "{AND CX,$DFFF}"},
    {"/$B4/$01", "{MOV AH,$01}"},
    {"/$CD/$10", "{INT $10}"},
}};

void WriteInlineBlock(SourceBuffer& out, const std::array<InlineLine, 6>& lines) {
  out.Line("  Inline(");
  for (const InlineLine& line : lines) {
    out.Text("    ");
    out.Text(line.code);
    for (size_t column = 5 + line.code.size(); column < kInlineCommentColumn; ++column) {
      out.Char(' ');
    }
    out.Line(line.comment);
  }
  out.Line("  );");
}

// Each row is a string literal; an apostrophe is doubled, and a control code or a byte from
// 127 up leaves the literal as a character constant of its own line. A 0 is left out.
void WriteTitleRows(SourceBuffer& out) {
  for (int row = 1; row <= 25; ++row) {
    out.Char('\'');
    for (int position = 80 * (row - 1) + 1; position <= 80 * row; ++position) {
      uint8_t c = Workspace[position];
      if (c == 0) continue;
      if (c == '\'') {
        out.Text("''");
      } else if (c < 32 || c > 126) {
        out.Text("',\r\n#");
        out.Number(c);
        out.Text(",\r\n'");
      } else {
        out.Char(static_cast<char>(c));
      }
    }
    out.Line(row < 25 ? "'," : "');");
  }
  out.EndLine();
  out.EndLine();
}

}  // namespace

void WritePascalProgram(SourceBuffer& out) {
  for (std::string_view line : kHead) out.Line(line);
  WriteTitleRows(out);

  out.Line("{ turn cursor off }");
  WriteInlineBlock(out, kCursorOff);
  out.Line();
  out.Line("{ music below }");
  out.Line();
  // The program's wait counts Slots itself, so lengths go out as counted, and every code,
  // the inaudible rest 143 too, as its own frequency.
  int position = kNoteAreaStart;
  NoteRun run;
  while (NextNoteRun(position, run)) {
    out.Text("  sound (");
    out.Number(FrequencyTable[run.code]);
    out.Line(");");
    out.Text("  wait (");
    out.Number(static_cast<uint32_t>(run.slot_count));
    out.Line(");");
    out.Line();
  }

  out.Line();
  out.Line();
  out.Line("  nosound;");
  out.Line();
  out.Line("{ turn cursor on }");
  WriteInlineBlock(out, kCursorOn);
  out.Line();
  out.Line("  clrscr;");
  out.Line();
  out.Line("end.");
}

void WritePascalSource() {
  RunSourceGenerator("Type in filename of .pas file (e.g. c:\\tunmil\\lied.pas)",
                     WritePascalProgram);
}
