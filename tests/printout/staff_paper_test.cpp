/*
 * Checks the blank staff paper command against a page built here from its line numbers. MakePaper
 * types the file name and then the answers, runs the command and checks that every key was used.
 * The tests compare whole files, screen rows or the fake printer's copy with one or more such
 * pages. They also pin the order of the dialogue: the output is opened as soon as it is named, so
 * a name that fails at once is reported before the number of copies is asked.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "printout/fake_printer.h"
#include "shell/commands.h"
#include "support/fake_pc.h"

namespace {

// 8 + 34 + 9 + 16 + 11 characters make 78, the same width as a staff line with its leading blank.
const std::string kTitleLine =
    " Title: " + std::string(34, '_') + " Author: " + std::string(16, '_') + " Page: ____";
const std::string kStaff = " " + std::string(77, '-');

// The page line by line, without the line ends.
std::vector<std::string> PageLines() {
  // Lines that are not set stay empty. Line numbers count from 1 and the vector from 0, hence line
  // - 1: the staff that starts at 7 fills lines[6] to lines[10]. The staffs stand in pairs, 8
  // lines from one start to the next within a pair and 19 from pair to pair.
  std::vector<std::string> lines(58);
  lines[1] = kTitleLine;
  for (int first : {7, 15, 26, 34, 45, 53}) {
    for (int line = first; line < first + 5; ++line) lines[line - 1] = kStaff;
  }
  lines[57] = "\f";
  return lines;
}

// The form feed is a line like the others, so CR LF follows it too and the next copy begins after
// that.
std::string Page() {
  std::string page;
  for (const std::string& line : PageLines()) page += line + "\r\n";
  return page;
}

// Runs menu J with the name and the answers to the count prompt.
void MakePaper(FakePc& pc, std::string_view name, std::vector<std::string> answers) {
  // For a run that fails, the last answer is the empty line that dismisses the report.
  pc.keyboard.TypeLine(name);
  for (const std::string& answer : answers) pc.keyboard.TypeLine(answer);
  WriteStaffPaper();
  EXPECT_EQ(pc.keyboard.Left(), 0u);
}

}  // namespace

TEST(StaffPaper, OneCopyIsOnePageOf58LinesEndingWithAFormFeed) {
  FakePc pc;
  MakePaper(pc, "blank.stf", {"1"});
  std::string paper = ReadWholeFile("blank.stf");
  std::vector<std::string> lines;
  // Cuts the file at each CR LF. The assertion stops the test at a tail without one, where end + 2
  // would wrap round to a small number and the loop would not end.
  for (size_t at = 0; at < paper.size();) {
    size_t end = paper.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "every line ends in CR LF";
    lines.push_back(paper.substr(at, end - at));
    at = end + 2;
  }
  EXPECT_EQ(lines, PageLines());
  EXPECT_EQ(kTitleLine.size(), 78u);
  EXPECT_EQ(pc.screen().BellCount(), 0u);
  EXPECT_EQ(pc.Row(1), "Type in filename of .stf file (e.g. c:\\tunmil\\blank.stf)");
  EXPECT_EQ(pc.Row(2), "To send output to READY printer capable of CONTINUOUS printing and");
  EXPECT_EQ(pc.Row(3), "\"filled\" with PLENTY of paper, use the filename: prn");
  EXPECT_EQ(pc.Row(4), "blank.stf");
  EXPECT_EQ(pc.Row(5), "Number of copies [1-32767] 1");
  EXPECT_EQ(pc.Row(6), "");
}

TEST(StaffPaper, EveryCopyIsTheSamePage) {
  FakePc pc;
  // Three pages are 3 * 2535 = 7605 bytes, so remains of the old 100000 would show behind them.
  WriteWholeFile("blank.stf", std::string(100000, 'x'));  // truncated, not overwritten
  MakePaper(pc, "blank.stf", {"3"});
  EXPECT_EQ(ReadWholeFile("blank.stf"), Page() + Page() + Page());
}

TEST(StaffPaper, TheCountPromptComesBackUntilAWholeNumberInRange) {
  FakePc pc;
  // The first item must be a number as a whole: "2x" fails though "2 copies" passes, and "- 4"
  // fails because its first item is a bare sign. The last entry does not even fit 64 bits.
  const std::vector<std::string> wrong = {
      "0", "-5", "32768", "many", "", "2x", "+", "- 4", "99999999999999999999"};
  std::vector<std::string> answers = wrong;
  answers.push_back("  2 copies, please");  // the first item counts, the rest is passed over
  MakePaper(pc, "blank.stf", answers);
  EXPECT_EQ(ReadWholeFile("blank.stf"), Page() + Page());
  for (size_t i = 0; i < answers.size(); ++i) {
    // The screen rows come without trailing blanks.
    std::string shown = "Number of copies [1-32767] " + answers[i];
    shown.erase(shown.find_last_not_of(' ') + 1);
    // Each answer takes one row, with no message in between: the nine wrong ones stand on rows 5
    // to 13 and the good one on row 14.
    EXPECT_EQ(pc.Row(5 + static_cast<int>(i)), shown);
  }
}

TEST(StaffPaper, TheLargestCountIsAccepted) {
  FakePc pc;
  // The largest count makes about 83 MB of pages, so they go to /dev/null.
  MakePaper(pc, "/dev/null", {"32767"});
  EXPECT_EQ(pc.Row(5), "Number of copies [1-32767] 32767");
  EXPECT_EQ(pc.Row(6), "");
  EXPECT_EQ(pc.screen().BellCount(), 0u);

  FakePc signed_pc;
  MakePaper(signed_pc, "blank.stf", {"+1"});
  EXPECT_EQ(ReadWholeFile("blank.stf"), Page());
}

// The file is made when the name is given, before the count is asked, but beside the old
// one, which stays until the pages are complete.
TEST(StaffPaper, TheOldFileStaysWhileTheCountIsAsked) {
  FakePc pc;
  WriteWholeFile("blank.stf", "old pages");
  pc.keyboard.TypeLine("blank.stf");
  // The keys run out at the count prompt, and the exception leaves the command while its new file
  // is still unfinished.
  EXPECT_THROW(WriteStaffPaper(), KeysExhausted);
  EXPECT_EQ(ReadWholeFile("blank.stf"), "old pages");
  EXPECT_EQ(pc.Row(5), "Number of copies [1-32767]");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                          std::filesystem::directory_iterator()),
            1);  // the unfinished copy went with the command
}

TEST(StaffPaper, ANameThatCannotBeCreatedFailsBeforeTheCount) {
  FakePc pc;
  // The one empty line answers the failure report. Had the count been asked, the error would stand
  // below row 5.
  MakePaper(pc, "no/such/blank.stf", {""});
  EXPECT_EQ(pc.Row(5), "Error writing");
  EXPECT_EQ(pc.Row(6), "no/such/blank.stf");
  EXPECT_EQ(pc.Row(7), "Press ENTER to continue.");
  EXPECT_EQ(pc.Row(8), "");
  EXPECT_EQ(pc.screen().BellCount(), 1u);
}

TEST(StaffPaper, APageThatCannotBeWrittenIsAWriteFailure) {
  FakePc pc;
  // /dev/full can be opened, so the count is asked first and the error comes a row later, when the
  // pages are written.
  MakePaper(pc, "/dev/full", {"2", ""});
  EXPECT_EQ(pc.Row(6), "Error writing");
  EXPECT_EQ(pc.Row(7), "/dev/full");
  EXPECT_EQ(pc.Row(8), "Press ENTER to continue.");
}

TEST(StaffPaper, AnEmptyNameDrawsThePageOnTheScreen) {
  FakePc pc;
  MakePaper(pc, "", {"1"});
  // The page scrolled the screen; its last lines stand above the cursor.
  EXPECT_EQ(pc.screen().Row(), 25);
  EXPECT_EQ(pc.screen().Column(), 1);
  EXPECT_EQ(pc.screen().Cell(1, 24), 12);
  for (int row = 19; row <= 23; ++row) EXPECT_EQ(pc.Row(row), kStaff) << row;
  EXPECT_EQ(pc.Row(18), "");
  EXPECT_EQ(pc.Row(14), kStaff);
}

TEST(StaffPaper, PrnSendsThePagesToThePrinter) {
  for (std::string name : {"PRN", "prn"}) {
    FakePc pc;
    FakePrinter printer(FakePrinter::Kind::kCopying);
    MakePaper(pc, name, {"2"});
    // The fake `lp` overwrites its file each time it starts, so finding both pages shows that they
    // went out as one print job.
    EXPECT_EQ(printer.Printed(), Page() + Page()) << name;
    EXPECT_EQ(pc.screen().BellCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(name));
  }
}

TEST(StaffPaper, WithoutAPrinterPrnFailsBeforeTheCount) {
  FakePc pc;
  FakePrinter printer(FakePrinter::Kind::kMissing);
  MakePaper(pc, "prn", {""});
  EXPECT_EQ(pc.Row(5), "Error writing");
  EXPECT_EQ(pc.Row(6), "prn");
}
