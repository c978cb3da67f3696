/*
 * Checks how a title screen and a note file are loaded into the global Workspace for the output
 * commands, and how names are read and failures reported. Load and LoadFailing queue the typed
 * lines in the order the prompts come, title first. The tests then look at fixed workspace
 * positions: title, credit line, a 144, the notes and a closing 144. LoadForOutput returns the
 * number of notes, or 0 after a failure it has already reported.
 */
#include "shell/load_for_output.h"

#include <gtest/gtest.h>

#include "shell/prompts.h"
#include "shell/workspace.h"
#include "support/fake_pc.h"

namespace {

// 1920 bytes are 24 rows of 80 columns, the least a title file may hold.
std::string Title(char fill = 'T') { return std::string(1920, fill); }

int Load(FakePc& pc, std::string_view title_name, std::string_view note_name) {
  pc.keyboard.TypeLine(title_name);
  pc.keyboard.TypeLine(note_name);
  return LoadForOutput();
}

// As Load, with the ENTER that answers a failure report.
int LoadFailing(FakePc& pc, std::string_view title_name, std::string_view note_name) {
  // The third line is needed because the report waits for ENTER; without it the keys would run
  // out.
  pc.keyboard.TypeLine(title_name);
  pc.keyboard.TypeLine(note_name);
  pc.keyboard.TypeLine("");
  return LoadForOutput();
}

}  // namespace

TEST(LoadForOutput, BuildsTheOutputLayout) {
  FakePc pc;
  std::string title = Title();
  // Bytes 7, 8, 10 and 13 are replaced by blanks, while 9 and 0 are kept, as the expected string
  // below shows.
  title[0] = 7;
  title[1] = 8;
  title[2] = 10;
  title[3] = 13;
  title[4] = 9;
  title[5] = 0;
  title[1919] = '\xcd';
  WriteWholeFile("t.scn", title + "extra bytes are ignored");
  WriteWholeFile("n.ntz", std::string("\x30\x90\xc8\x00", 4));
  EXPECT_EQ(Load(pc, "t.scn", "n.ntz"), 4);
  // Positions count from 1, so title[0] lands in Workspace[1] and title[1919] in Workspace[1920].
  EXPECT_EQ(std::string(&Workspace[1], &Workspace[7]), std::string("    \x09\x00", 6));
  EXPECT_EQ(Workspace[1920], 0xcd);
  EXPECT_EQ(std::string(&Workspace[1921], &Workspace[2000]), CreditLine);
  EXPECT_EQ(Workspace[2000], 0);
  EXPECT_EQ(Workspace[2001], 144);
  EXPECT_EQ(Workspace[2002], 48);
  // Codes above 143 are lowered to 143, which keeps 144 free to mark the end: here it follows the
  // four notes at 2002 + 4 = 2006.
  EXPECT_EQ(Workspace[2003], 143);  // 144 read from the file
  EXPECT_EQ(Workspace[2004], 143);  // 200
  EXPECT_EQ(Workspace[2005], 0);
  EXPECT_EQ(Workspace[2006], 144);
  EXPECT_EQ(pc.Row(1), "Type in filename of title screen (e.g. c:\\tunmil\\lied.scn)");
  EXPECT_EQ(pc.Row(2), "t.scn");
  EXPECT_EQ(pc.Row(3), "Type in filename of note file (e.g. c:\\tunmil\\lied.ntz)");
  EXPECT_EQ(pc.Row(4), "n.ntz");
}

TEST(LoadForOutput, KeepsAtMost60514NotesAndClampsTheWholeNoteArea) {
  FakePc pc;
  WriteWholeFile("t.scn", Title());
  WriteWholeFile("n.ntz", std::string(60515, '\x05'));
  // A zero is planted so that the 144 found there later must come from this load. The notes run
  // from 2002 to 62515, which is 60514 places, and the 60515th byte of the file is dropped.
  Workspace[62516] = 0;
  EXPECT_EQ(Load(pc, "t.scn", "n.ntz"), 60514);
  EXPECT_EQ(Workspace[62515], 5);
  EXPECT_EQ(Workspace[62516], 144);

  WriteWholeFile("short.ntz", "\x01");
  Workspace[2100] = 250;  // left over from before: clamped all the same
  EXPECT_EQ(Load(pc, "t.scn", "short.ntz"), 1);
  // The clamp covers this position as well, so the end mark has to be written after it; the other
  // way round it would become 143.
  EXPECT_EQ(Workspace[2003], 144);
  EXPECT_EQ(Workspace[2100], 143);
}

TEST(LoadForOutput, FailuresAreReported) {
  struct Case {
    const char* what;
    std::string title_bytes;
    std::string note_bytes;
    std::string report;
  };
  // The report must name the file at fault: a title one byte short stops at the first file, an
  // empty note file at the second.
  const Case cases[] = {
      {"title of 1919 bytes", std::string(1919, 'x'), "\x30", "t.scn"},
      {"empty note file", Title(), "", "n.ntz"},
  };
  for (const Case& c : cases) {
    FakePc pc;
    WriteWholeFile("t.scn", c.title_bytes);
    WriteWholeFile("n.ntz", c.note_bytes);
    EXPECT_EQ(LoadFailing(pc, "t.scn", "n.ntz"), 0) << c.what;
    std::string screen = pc.ScreenText();
    EXPECT_NE(screen.find("Error reading\n" + c.report + "\nPress ENTER to continue."),
              std::string::npos)
        << c.what << "\n"
        << screen;
    EXPECT_EQ(pc.screen().BellCount(), 1u);
  }
}

TEST(LoadForOutput, MissingFilesAreReadFailures) {
  FakePc pc;
  pc.keyboard.TypeLine("missing.scn");
  pc.keyboard.TypeLine("unused");
  EXPECT_EQ(LoadForOutput(), 0);
  EXPECT_EQ(pc.Row(3), "Error reading");
  EXPECT_EQ(pc.Row(4), "missing.scn");
  EXPECT_EQ(pc.Row(5), "Press ENTER to continue.");
  // The note file was not asked for: the second line answered the report.
  EXPECT_EQ(pc.Row(6), "unused");
  EXPECT_EQ(pc.keyboard.Left(), 0u);
}

// The typed line becomes the title and is far shorter than 1920 bytes, so the load fails. The
// report shows an empty line where the name would be, and the last ENTER dismisses it.
TEST(LoadForOutput, AnEmptyTitleNameReadsOneLineFromTheKeyboard) {
  FakePc pc;
  pc.keyboard.TypeLine("");
  pc.keyboard.TypeLine("some typed text");
  pc.keyboard.TypeLine("");
  EXPECT_EQ(LoadForOutput(), 0);
  EXPECT_NE(pc.ScreenText().find("Error reading\n\nPress ENTER to continue."), std::string::npos);
}

TEST(Prompts, FileNamesKeepTheirFirst79Characters) {
  FakePc pc;
  pc.keyboard.TypeLine(std::string(85, 'n'));
  EXPECT_EQ(ReadFileName(), std::string(79, 'n'));
  EXPECT_EQ(CurrentFileName, std::string(79, 'n'));
  // One bell for each character refused: 85 - 79 = 6.
  EXPECT_EQ(pc.screen().BellCount(), 6u);
  pc.keyboard.TypeLine("");
  EXPECT_EQ(ReadFileName(kDefaultNoteFileName), "!!!!!!!!.NTZ");
  // The backspace takes back the "b" before "c" is added.
  pc.keyboard.TypeLine("ab\bc");
  EXPECT_EQ(ReadFileName(), "ac");
}

TEST(Prompts, FailureReportsByteForByte) {
  FakePc pc;
  // The report takes the name from this global, so it has to be set before the call.
  CurrentFileName = "lied.ntz";
  pc.keyboard.TypeLine("");
  ReportFailure(Failure::kWrite);
  EXPECT_EQ(pc.Row(1), "Error writing");
  EXPECT_EQ(pc.Row(2), "lied.ntz");
  EXPECT_EQ(pc.Row(3), "Press ENTER to continue.");
  EXPECT_EQ(pc.screen().BellCount(), 1u);
  EXPECT_EQ(pc.screen().Row(), 5);  // the ENTER that answered it moved down a line
}
