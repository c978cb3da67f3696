/*
 * Checks the C program that the Power C command writes, first as text and then by building and
 * running it. Each test passes a title and notes through Generate, and CrLfLines splits the result
 * into lines. The title tests look at the lines just after kHead, while the tone tests keep only
 * what SoundLines picks out. The last test compiles the program with gcc against a small library
 * of its own, and compares what it prints and calls with the title and the runs of notes.
 */
#include "codegen/power_c.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/generator_test_support.h"
#include "shell/commands.h"
#include "support/tmux_session.h"

namespace {

// Its size is also the index of the first title line, so a line added to the generated head has to
// be added here too.
const std::vector<std::string> kHead = {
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

// Title lines begin with printf at the margin, so no title text can pass for a call here.
std::vector<std::string> SoundLines(const std::vector<std::string>& lines) {
  std::vector<std::string> sounds;
  for (const std::string& line : lines) {
    if (line.starts_with("  sound (")) sounds.push_back(line);
  }
  return sounds;
}

// A stand-in for the five library functions the program calls; each call goes to calls.txt.
constexpr std::string_view kBiosStub = R"(#include <stdio.h>
static FILE *calls_file;
static void record(const char *text, int a, int b)
{
  if (calls_file == NULL) calls_file = fopen("calls.txt", "w");
  fprintf(calls_file, text, a, b);
  fflush(calls_file);
}
void setvmode(int mode) { record("setvmode %d\n", mode, 0); }
void cursoff(void) { record("cursoff\n", 0, 0); }
void curson(void) { record("curson\n", 0, 0); }
void clrscrn(void) { record("clrscrn\n", 0, 0); }
void sound(int freq, int ticks) { record("sound %d %d\n", freq, ticks); }
)";

}  // namespace

TEST(PowerC, PromptsThenWritesTheHeadTheRowsAndTheEnd) {
  FakePc pc;
  std::string text = Generate(pc, WritePowerCSource, BlankTitle(), "\x3c", "lied.c");
  EXPECT_EQ(pc.Row(5), "Type in filename of .c file (e.g. c:\\tunmil\\lied.c)");
  EXPECT_EQ(pc.Row(6), "To send output to READY printer capable of CONTINUOUS printing and");
  EXPECT_EQ(pc.Row(7), "\"filled\" with PLENTY of paper, use the filename: prn");
  EXPECT_EQ(pc.Row(8), "lied.c");
  EXPECT_EQ(pc.Row(9), "");

  std::vector<std::string> expected = kHead;
  for (int row = 1; row <= 24; ++row)
    expected.push_back("printf (\"" + std::string(80, ' ') + "\");");
  // The 1920 title bytes fill 24 rows of 80; the credit line is row 25.
  expected.push_back("printf (\"" + std::string(CreditLine) + "\");");
  for (const char* line : {"", "/* music below */ ", "", "  sound (523,1);", "", "",
                           "  clrscrn ();", "  curson ();", "}"}) {
    expected.push_back(line);
  }
  EXPECT_EQ(CrLfLines(text), expected);
}

TEST(PowerC, EscapesTitleBytesAsTheirRulesSay) {
  FakePc pc;
  std::string title = BlankTitle();
  const std::string row1 = "\xcd%\"\\'&[]?";
  title.replace(0, row1.size(), row1);
  title[79] = '\x01';
  title[80] = '\xff';  // row 2 begins with a special byte and a 0
  title[81] = '\0';
  std::vector<std::string> lines = CrLfLines(Generate(pc, WritePowerCSource, title, "\x3c"));
  // A special byte gets a printf of its own, as a three-digit octal escape: 0xcd is 205, written
  // 315. The text before and after it is written even when empty, hence the empty calls at the
  // row's start and end. Percent is doubled because the string is a printf format. In row 2 the 0
  // writes nothing, which leaves 78 spaces.
  const std::vector<std::string> expected = {
      "printf (\"\");",
      "printf (\"\\315\");",
      "printf (\"%%\\\"\\\\'&[]?" + std::string(70, ' ') + "\");",
      "printf (\"\\001\");",
      "printf (\"\");",
      "printf (\"\");",
      "printf (\"\\377\");",
      "printf (\"" + std::string(78, ' ') + "\");",
  };
  ASSERT_GE(lines.size(), kHead.size() + expected.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin() + kHead.size(),
                                     lines.begin() + kHead.size() + expected.size()),
            expected);
}

TEST(PowerC, WouldBeTrigraphsKeepTheirSecondQuestionMarkEscaped) {
  struct Case {
    std::string title_text;
    std::string written;
  };
  // A compiler with trigraphs on replaces them even inside strings, so the second question mark of
  // a would-be trigraph is written as octal 077. With three marks and a dash that is the third
  // mark, since only the last two belong to the trigraph. In the last case the 0 between the marks
  // writes nothing, so they become neighbours and need the escape as well.
  const Case cases[] = {
      {"?\?/", "?\\077/"}, {"?\?=?\?(", "?\\077=?\\077("}, {"?\?\?-", "?\?\\077-"},
      {"?\? ?", "?\? ?"},  {"?\?a?!", "?\?a?!"},           {std::string("?\0?)", 4), "?\\077)"},
  };
  for (const Case& c : cases) {
    FakePc pc;
    std::string title = BlankTitle();
    title.replace(0, c.title_text.size(), c.title_text);
    std::vector<std::string> lines = CrLfLines(Generate(pc, WritePowerCSource, title, "\x3c"));
    ASSERT_GT(lines.size(), kHead.size());
    // The space after the text is the title's own blank, so extra characters would show.
    EXPECT_TRUE(lines[kHead.size()].starts_with("printf (\"" + c.written + " "))
        << c.written << " in " << lines[kHead.size()];
  }
}

TEST(PowerC, DurationsRoundToTicksAndLongRunsAreCut) {
  struct Case {
    std::string notes;
    std::vector<std::string> sounds;
  };
  // A run counts for at most 32767 slots, 18637 ticks. The rest is dropped, not put into a second
  // call, so 40000 and 60514 slots give the same single line. The run after a full one still gets
  // its call.
  const Case cases[] = {
      {"\x3c", {"  sound (523,1);"}},
      {std::string(3, '\x3c') + std::string(32, '\x30'), {"  sound (523,2);", "  sound (261,18);"}},
      {std::string(32767, '\x3c') + std::string(1, '\x30'),
       {"  sound (523,18637);", "  sound (261,1);"}},
      {std::string(40000, '\x3c'), {"  sound (523,18637);"}},
      {std::string(60514, '\x3c'), {"  sound (523,18637);"}},
  };
  for (const Case& c : cases) {
    FakePc pc;
    EXPECT_EQ(SoundLines(CrLfLines(Generate(pc, WritePowerCSource, BlankTitle(), c.notes))),
              c.sounds)
        << c.notes.size() << " notes";
  }
}

TEST(PowerC, TonesStayBetweenCodes15And131) {
  FakePc pc;
  // Codes 0, 5, 14, 15, 16, 131, 132, 143 and a stored 200.
  std::string text = Generate(pc, WritePowerCSource, BlankTitle(),
                              std::string("\x00\x05\x0e\x0f\x10\x83\x84\x8f\xc8\x8f\x05", 11));
  // Runs are split by code before the tones are limited: 0, 5, 14 and 15 all sound at 38 but stay
  // four calls. The stored 200 counts as 143, so 143, 200, 143 is one run of three slots, 2 ticks.
  EXPECT_EQ(
      SoundLines(CrLfLines(text)),
      (std::vector<std::string>{"  sound (38,1);", "  sound (38,1);", "  sound (38,1);",
                                "  sound (38,1);", "  sound (41,1);", "  sound (31608,1);",
                                "  sound (31608,1);", "  sound (31608,2);", "  sound (38,1);"}));
}

// The real peer: gcc builds the generated program against a stand-in of the library, and the
// program prints exactly the 25 title rows and makes exactly the expected calls.
TEST(PowerC, GccBuildsAProgramThatShowsTheTitleAndPlaysTheRuns) {
  FakePc pc;
  std::string notes = std::string(3, '\x3c') + std::string(40000, '\x8f') + '\x00' +
                      std::string(5, '\x30') + std::string(2, '\xc8');
  Generate(pc, WritePowerCSource, TrickyTitle(), notes, "tune.c");
  // Reads the title from the workspace, where the command has just loaded it, so it must come
  // after Generate.
  std::string shown = ShownTitle(25);
  // The program includes bios.h in quotes, so gcc finds this one beside tune.c.
  WriteWholeFile("bios.h", kBiosStub);
  const std::string expected_calls =
      "setvmode 3\ncursoff\nclrscrn\n"
      "sound 523 2\nsound 31608 18637\nsound 38 1\nsound 261 3\nsound 31608 1\n"
      "clrscrn\ncurson\n";

  // Trigraphs are off in gcc's default dialect and on in the second set. The same title must come
  // out of both, so the escapes have to hold either way.
  const std::vector<std::vector<std::string>> flag_sets = {
      {"-w"}, {"-std=c89", "-trigraphs", "-pedantic-errors", "-w"}};
  for (const std::vector<std::string>& flags : flag_sets) {
    std::vector<std::string> argv = {"gcc"};
    argv.insert(argv.end(), flags.begin(), flags.end());
    argv.insert(argv.end(), {"-o", "tune", "tune.c"});
    CommandResult built = RunCommand(argv);
    ASSERT_EQ(built.status, 0) << flags.front() << "\n" << built.output;
    // The generated main ends without a return, which leaves its exit status undefined in C89;
    // only the output and the calls are compared.
    CommandResult run = RunCommand({"./tune"});
    EXPECT_EQ(run.output, shown) << flags.front();
    // The stub opens calls.txt for writing afresh in each run, so the second build is not compared
    // with calls left by the first.
    EXPECT_EQ(ReadWholeFile("calls.txt"), expected_calls) << flags.front();
  }
}
