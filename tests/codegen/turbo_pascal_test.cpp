/*
 * Checks the Turbo Pascal source that WritePascalSource generates, both as text and as a running
 * program. Each test hands Generate a title and a string of note bytes and splits the result with
 * CrLfLines. Three tests compare those lines with the fixed blocks below or with the frequency and
 * length pairs that Tones extracts. The last one strips the DOS-only lines, has fpc compile the
 * rest against a replacement crt unit, and reads the order, pitch and duration of the sounds from
 * the calls that unit logs.
 */
#include "codegen/turbo_pascal.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "codegen/generator_test_support.h"
#include "shell/commands.h"
#include "support/tmux_session.h"

namespace {

// Ends inside an open write call, so the title's literals must follow directly; its size is also
// the index of the first title line. The scaling of lcnt turns loops per tick into loops per 1/32
// second: 18.2 ticks a second / 32 = 182 / 320 of a tick.
const std::vector<std::string> kHead = {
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

// Its trailing empty line puts the first sound line directly after this block. WithoutDosLines
// finds the machine code by the exact opening and closing lines used here and in kEnd.
const std::vector<std::string> kMusicHead = {
    "{ turn cursor off }",
    "  Inline(",
    "    $B4/$03                {MOV AH,$03}",
    "    /$30/$FF               {XOR BH,BH}",
    "    /$CD/$10               {INT $10}",
    "    /$81/$C9/$00/$20       {OR CX,$2000}",
    "    /$B4/$01               {MOV AH,$01}",
    "    /$CD/$10               {INT $10}",
    "  );",
    "",
    "{ music below }",
    "",
};

// AND CX,$DFFF clears the one bit that OR CX,$2000 set in kMusicHead, so the cursor gets its
// earlier shape back.
const std::vector<std::string> kEnd = {
    "",
    "",
    "  nosound;",
    "",
    "{ turn cursor on }",
    "  Inline(",
    "    $B4/$03                {MOV AH,$03}",
    "    /$30/$FF               {XOR BH,BH}",
    "    /$CD/$10               {INT $10}",
    "    /$81/$E1/$FF/$DF       {AND CX,$DFFF}",
    "    /$B4/$01               {MOV AH,$01}",
    "    /$CD/$10               {INT $10}",
    "  );",
    "",
    "  clrscr;",
    "",
    "end.",
};

// The sound and wait lines, each pair as "frequency length".
std::vector<std::string> Tones(const std::vector<std::string>& lines) {
  std::vector<std::string> tones;
  // Adding 2 to i, rather than subtracting it from the unsigned size, keeps the bound right for
  // fewer than two lines.
  for (size_t i = 0; i + 2 < lines.size(); ++i) {
    if (!lines[i].starts_with("  sound (")) continue;
    // These are EXPECTs because ASSERT cannot be used in a function that returns a value; a
    // malformed triple is reported and the scan goes on.
    EXPECT_TRUE(lines[i + 1].starts_with("  wait (") && lines[i + 1].ends_with(");"));
    EXPECT_EQ(lines[i + 2], "");
    // Cuts out the bare numbers: "  sound (523);" has 14 characters, 9 before the number and 2
    // after it, which leaves 14 - 11 = 3 digits. The wait line has 8 before and 2 after.
    tones.push_back(lines[i].substr(9, lines[i].size() - 11) + " " +
                    lines[i + 1].substr(8, lines[i + 1].size() - 10));
  }
  return tones;
}

// Stands in for the crt unit, and for the BIOS tick counter as a function that advances
// once every 1000 reads. Every call goes to calls.txt with the tick reads made so far.
constexpr std::string_view kCrtStub = R"(unit crt;
interface
var
  lastmode : word;
procedure textmode (mode : integer);
procedure clrscr;
procedure sound (hz : word);
procedure nosound;
function tik : longint;
implementation
var
  reads : longint;
  calls : text;
procedure note (what : string; n : longint);
begin
  append (calls);
  writeln (calls, what, ' ', n, ' ', reads);
  close (calls);
end;
procedure textmode (mode : integer); begin note ('textmode', mode); end;
procedure clrscr; begin note ('clrscr', 0); end;
procedure sound (hz : word); begin note ('sound', hz); end;
procedure nosound; begin note ('nosound', 0); end;
function tik : longint;
begin
  inc (reads);
  tik := reads div 1000;
end;
begin
  lastmode := 3;
  reads := 0;
  assign (calls, 'calls.txt');
  rewrite (calls);
  close (calls);
end.
)";

// The program with its DOS-only lines taken out: the tick counter over BIOS memory (the
// stand-in unit gives `tik`) and the machine-code blocks that hide and show the cursor.
std::string WithoutDosLines(const std::vector<std::string>& lines) {
  std::string text;
  int tik_lines = 0;
  int inline_blocks = 0;
  bool in_inline = false;
  for (const std::string& line : lines) {
    // With this declaration gone, the name tik in the program resolves to the function in the crt
    // unit.
    if (line.starts_with("  tik : longint absolute $40:$6c;")) {
      ++tik_lines;
      continue;
    }
    if (line == "  Inline(") {
      in_inline = true;
      ++inline_blocks;
    }
    // The flag is set before this line and cleared after it, so both the opening and the closing
    // line of a block are left out too.
    if (!in_inline) text += line + "\r\n";
    if (line == "  );") in_inline = false;
  }
  // Exact counts make a changed spelling in the generated source fail here instead of as an
  // obscure compiler error.
  EXPECT_EQ(tik_lines, 1);
  EXPECT_EQ(inline_blocks, 2);
  return text;
}

}  // namespace

TEST(TurboPascal, PromptsThenWritesTheHeadTheRowsTheMusicAndTheEnd) {
  FakePc pc;
  std::string text = Generate(pc, WritePascalSource, BlankTitle(), "\x3c", "lied.pas");
  EXPECT_EQ(pc.Row(5), "Type in filename of .pas file (e.g. c:\\tunmil\\lied.pas)");
  EXPECT_EQ(pc.Row(6), "To send output to READY printer capable of CONTINUOUS printing and");
  EXPECT_EQ(pc.Row(7), "\"filled\" with PLENTY of paper, use the filename: prn");
  EXPECT_EQ(pc.Row(8), "lied.pas");
  EXPECT_EQ(pc.Row(9), "");

  std::vector<std::string> expected = kHead;
  // The 25 screen rows are arguments of one write call: 24 blank ones end in a comma, and the
  // credit line closes the call.
  for (int row = 1; row <= 24; ++row) expected.push_back("'" + std::string(80, ' ') + "',");
  expected.push_back("'" + std::string(CreditLine) + "');");
  expected.push_back("");
  expected.push_back("");
  expected.insert(expected.end(), kMusicHead.begin(), kMusicHead.end());
  for (const char* line : {"  sound (523);", "  wait (1);", ""}) expected.push_back(line);
  expected.insert(expected.end(), kEnd.begin(), kEnd.end());
  EXPECT_EQ(CrLfLines(text), expected);
}

TEST(TurboPascal, TitleBytesBecomeLiteralsOrCharacterConstants) {
  FakePc pc;
  std::string title = BlankTitle();
  const std::string row1 = "\xcd'a\x01\x09";
  // Replaces as many bytes as it inserts, so each row still starts at a multiple of 80.
  title.replace(0, row1.size(), row1);
  title[79] = '\0';
  title[80] = '\x07';  // a space by now
  title[159] = '\xff';
  std::vector<std::string> lines = CrLfLines(Generate(pc, WritePascalSource, title, "\x3c"));
  // Literals and character constants alternate, so an empty literal stands wherever a constant
  // opens a row, closes it or follows another constant, as between #1 and #9. The first row's
  // pieces cover 1 + 2 + 1 + 1 + 74 = 79 columns: the NUL in the last one adds nothing. The
  // apostrophe is doubled, as Pascal requires.
  const std::vector<std::string> expected = {
      "'',",
      "#205,",
      "'''a',",
      "#1,",
      "'',",
      "#9,",
      "'" + std::string(74, ' ') + "',",
      "'" + std::string(79, ' ') + "',",
      "#255,",
      "'',",
  };
  // Must be fatal: the slice below would run past the end of a shorter output.
  ASSERT_GE(lines.size(), kHead.size() + expected.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin() + kHead.size(),
                                     lines.begin() + kHead.size() + expected.size()),
            expected);
}

TEST(TurboPascal, LengthsAndFrequenciesGoOutAsTheyAre) {
  struct Case {
    std::string notes;
    std::vector<std::string> tones;
  };
  // Runs are joined by frequency, not by note byte: 8f, c8 and 8f all sound at 63217 and make one
  // run of 3. Lengths above 32767 must come out whole, since wait takes an unsigned word. The
  // explicit size 5 keeps the leading zero byte in the string.
  const Case cases[] = {
      {"\x3c", {"523 1"}},
      {std::string("\x00\x8f\xc8\x8f\x30", 5), {"16 1", "63217 3", "261 1"}},
      {std::string(3, '\x3c') + std::string(32, '\x3d') + std::string(40000, '\x3c'),
       {"523 3", "555 32", "523 40000"}},
      {std::string(60514, '\x05'), {"21 60514"}},
  };
  for (const Case& c : cases) {
    FakePc pc;
    EXPECT_EQ(Tones(CrLfLines(Generate(pc, WritePascalSource, BlankTitle(), c.notes))), c.tones)
        << c.notes.size() << " notes";
  }
}

// The real peer: fpc in Turbo Pascal mode builds the program once its DOS-only lines are
// out; run, it writes the title byte for byte and sounds each run for its length.
TEST(TurboPascal, FpcBuildsAProgramThatShowsTheTitleAndWaitsEachRunOut) {
  FakePc pc;
  // The twelve zero notes separate the 8f from the c8 notes, which share a frequency and would
  // otherwise merge into one run.
  std::string notes = std::string(30, '\x3c') + std::string(1, '\x8f') + std::string(12, '\x00') +
                      std::string(5, '\xc8') + std::string(2, '\x30');
  std::vector<std::string> lines = CrLfLines(Generate(pc, WritePascalSource, TrickyTitle(), notes));
  std::string shown = ShownTitle(25);
  WriteWholeFile("tune.pas", WithoutDosLines(lines));
  WriteWholeFile("crt.pas", kCrtStub);

  CommandResult built = RunCommand({"fpc", "-Mtp", "tune.pas"});
  ASSERT_EQ(built.status, 0) << built.output;
  CommandResult run = RunCommand({"./tune"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, shown);

  // Each wait of t Slots makes about t times as many tick reads as the others per Slot.
  std::istringstream calls(ReadWholeFile("calls.txt"));
  std::vector<std::string> names;
  std::vector<long> values;
  std::vector<long> reads;
  std::string name;
  long value = 0;
  long read_count = 0;
  while (calls >> name >> value >> read_count) {
    names.push_back(name);
    values.push_back(value);
    reads.push_back(read_count);
  }
  // Fatal because the indexes below rely on this order: entries 2 to 6 are the sounds, and 7 is
  // the nosound that ends the last one.
  ASSERT_EQ(names, (std::vector<std::string>{"textmode", "clrscr", "sound", "sound", "sound",
                                             "sound", "sound", "nosound", "clrscr"}));
  EXPECT_EQ(std::vector<long>(values.begin() + 2, values.begin() + 7),
            (std::vector<long>{523, 63217, 16, 63217, 261}));
  const long lengths[] = {30, 1, 12, 5, 2};
  // The reads between two calls are those of the wait between them. The stub's tick lasts 1000
  // reads, two per loop, so lcnt reaches 500, then 500 * 182 div 320 = 284 loops, or about 568
  // reads per unit of length.
  double per_slot = static_cast<double>(reads[3] - reads[2]) / lengths[0];
  // Keeps the 2% tolerance below wider than a couple of reads; a program that hardly waited would
  // fail here.
  EXPECT_GT(per_slot, 100);
  for (int run_index = 0; run_index < 5; ++run_index) {
    double made = static_cast<double>(reads[run_index + 3] - reads[run_index + 2]);
    EXPECT_NEAR(made / lengths[run_index], per_slot, per_slot * 0.02) << "run " << run_index;
  }
}
