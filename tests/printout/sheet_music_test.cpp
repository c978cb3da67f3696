/*
 * Checks the sheet music listing by typing file names into a fake PC, running the menu command and
 * comparing the bytes of the listing, or the screen rows, with expected text. List runs the
 * command on a note file it writes itself, and Groups checks and cuts off the header so that the
 * table tests compare note groups alone. The other tests drive the keyboard directly where names,
 * failures or the printer matter. Keys must be queued before the command starts, in the order of
 * its prompts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "printout/fake_printer.h"
#include "shell/commands.h"
#include "shell/workspace.h"
#include "support/fake_pc.h"

namespace {

// The name goes in unchanged between fixed lines that end in CR LF, so a caller must pass the very
// text typed at the prompt.
std::string Header(std::string_view note_file_name) {
  return "TUNEMILL 1.0 sheet music, (c) 2026 TUNEMILL team\r\n"
         "\r\n"
         "Music score for:\r\n" +
         std::string(note_file_name) +
         "\r\n"
         "\r\n"
         "Notes in form <note C,C#...B> <octave 0-9 :-10 ;-11> <len [series of whqest]>\r\n"
         "e. g. C4wwq - Middle C sounds for 2.25 seconds.\r\n"
         "\r\n";
}

// One byte is one slot of time, so a run of equal bytes is one note: Slots(0x30, 72) is code 48
// held for 72 slots.
std::string Slots(uint8_t code, size_t slot_count) {
  return std::string(slot_count, static_cast<char>(code));
}

// Runs menu I on a note file holding `notes` and gives the listing written to `listing`.
std::string List(FakePc& pc, std::string_view notes, std::string_view listing = "out.sco") {
  WriteWholeFile("in.ntz", notes);
  pc.keyboard.TypeLine("in.ntz");
  pc.keyboard.TypeLine(listing);
  WriteSheetMusic();
  // A key left over would mean that the command asked fewer questions than expected, and a bell
  // that it reported a failure.
  EXPECT_EQ(pc.keyboard.Left(), 0u);
  EXPECT_EQ(pc.screen().BellCount(), 0u);
  return ReadWholeFile(std::string(listing));
}

// The listing after its header.
std::string Groups(std::string_view notes) {
  // The header is compared apart from the groups. If the listing were shorter than the header, the
  // last substr would throw std::out_of_range and the test would still fail.
  FakePc pc;
  std::string listing = List(pc, notes);
  EXPECT_EQ(listing.substr(0, Header("in.ntz").size()), Header("in.ntz"));
  return listing.substr(Header("in.ntz").size());
}

// Follows each group, the last one too, and counts towards the width of the line: "C4t" takes 3 +
// 8 = 11 characters.
const std::string kGap(8, ' ');

}  // namespace

TEST(SheetMusic, ListsEveryNoteRunWithNameOctaveAndLengthLetters) {
  struct Case {
    std::string notes;
    std::string groups;
  };
  // The code gives the name as code % 12 and the octave as code / 12, with ':' for 10 and ';' for
  // 11: 0x79 is 121 = 10 * 12 + 1, so "C#:". The length is spent on the largest letters first, w
  // 32, h 16, q 8, e 4, s 2 and t 1: 100 slots are 3 * 32 + 4, so "wwwe". The last case passes its
  // size because its first byte is zero, which would end a plain literal.
  const Case cases[] = {
      {Slots(0x30, 72), "C4wwq" + kGap},
      {Slots(0x30, 1), "C4t" + kGap},
      {Slots(0x30, 31), "C4hqest" + kGap},
      {Slots(0x30, 32), "C4w" + kGap},
      {Slots(0x30, 33), "C4wt" + kGap},
      {Slots(0x30, 100), "C4wwwe" + kGap},
      {Slots(0x79, 3), "C#:st" + kGap},
      {Slots(0x8f, 2), "B;s" + kGap},
      {Slots(0xc8, 4), "B;e" + kGap},                      // 200 is taken as 143
      {Slots(0x8f, 1) + Slots(0x90, 1), "B;s" + kGap},     // and so is 144: one run
      {Slots(0x30, 10) + Slots(0x30, 10), "C4he" + kGap},  // equal neighbours are one note
      {"\x30\x32\x30", "C4t" + kGap + "D4t" + kGap + "C4t" + kGap},
      {std::string("\x00\x0b\x0d\x6b\x82", 5),
       "C0t" + kGap + "B0t" + kGap + "C#1t" + kGap + "B8t" + kGap + "A#:t" + kGap},
  };
  for (const Case& c : cases) EXPECT_EQ(Groups(c.notes), c.groups) << c.groups;
}

TEST(SheetMusic, ALineOfGroupsEndsOnceItIsWiderThan75) {
  // Six groups of 13 characters reach 78: the line ends after the sixth.
  std::string long_groups;
  std::string long_expected;
  for (int i = 0; i < 7; ++i) {
    // The codes alternate because equal neighbours would merge into one long note.
    long_groups += Slots(i % 2 == 0 ? 0x30 : 0x32, 72);
    long_expected += (i % 2 == 0 ? "C4wwq" : "D4wwq") + kGap;
    // Five groups make 65 characters and keep the line open. The seventh starts a new line of 13,
    // which gets no line end.
    if (i == 5) long_expected += "\r\n\r\n";
  }
  EXPECT_EQ(Groups(long_groups), long_expected);

  // Six groups of 11 characters are 66; the seventh reaches 77 and ends the line, and as it
  // is the last group the listing ends with that line end.
  std::string short_groups;
  std::string short_expected;
  for (int i = 0; i < 7; ++i) {
    short_groups += i % 2 == 0 ? "\x30" : "\x32";
    short_expected += (i % 2 == 0 ? "C4t" : "D4t") + kGap;
  }
  EXPECT_EQ(Groups(short_groups), short_expected + "\r\n\r\n");
  EXPECT_EQ(Groups(short_groups + "\x34"), short_expected + "\r\n\r\n" + "E4t" + kGap);

  // Exactly 75 characters keep the line open.
  std::string full_line = Slots(0x30, 72) + Slots(0x32, 72) + Slots(0x30, 72) + Slots(0x32, 72) +
                          Slots(0x30, 40) + Slots(0x32, 1);
  // Four groups of 13, one of 12 and one of 11 make 52 + 12 + 11 = 75. The next group brings the
  // line to 86 and closes it.
  std::string full_expected = "C4wwq" + kGap + "D4wwq" + kGap + "C4wwq" + kGap + "D4wwq" + kGap +
                              "C4wq" + kGap + "D4t" + kGap;
  // Guards the sum above: with another width the next check would no longer test the limit itself.
  ASSERT_EQ(full_expected.size(), 75u);
  EXPECT_EQ(Groups(full_line + "\x34"), full_expected + "E4t" + kGap + "\r\n\r\n");
}

// Also fixes the dialogue: the prompts and the echoed names fill rows 1 to 6, and a successful run
// prints nothing below them.
TEST(SheetMusic, AOneByteFileGivesTheHeaderAndOneGroupWithoutLineEnd) {
  FakePc pc;
  EXPECT_EQ(List(pc, "\x30"), Header("in.ntz") + "C4t" + kGap);
  EXPECT_EQ(pc.Row(1), "Type in filename of note file (e.g. c:\\tunmil\\lied.ntz)");
  EXPECT_EQ(pc.Row(2), "in.ntz");
  EXPECT_EQ(pc.Row(3), "Type in filename of .sco file (e.g. c:\\tunmil\\lied.sco)");
  EXPECT_EQ(pc.Row(4), "To send output to READY printer capable of CONTINUOUS printing and");
  EXPECT_EQ(pc.Row(5), "\"filled\" with PLENTY of paper, use the filename: prn");
  EXPECT_EQ(pc.Row(6), "out.sco");
  EXPECT_EQ(pc.Row(7), "");
}

TEST(SheetMusic, AFullWorkspaceIsOneLongNote) {
  // 62515 slots: 1953 whole notes and 19 slots more, with the EndMark past the last position.
  // The one group is wider than a line, so a line end follows it.
  EXPECT_EQ(Groups(Slots(0x30, 62515) + "extra bytes are not read"),
            "C4" + std::string(1953, 'w') + "hst" + kGap + "\r\n\r\n");
  // The workspace is global and outlives the FakePc inside Groups, so it can still be inspected
  // here. The notes fill positions 1 to 62515.
  EXPECT_EQ(Workspace[62516], kEndMark);
}

// Directory, blank and letter case must all survive. The keys are typed here because List has its
// note file name built in.
TEST(SheetMusic, TheHeaderNamesTheNoteFileAsTyped) {
  FakePc pc;
  std::filesystem::create_directory("Sub Dir");
  WriteWholeFile("Sub Dir/Lied.NTZ", "\x30");
  pc.keyboard.TypeLine("Sub Dir/Lied.NTZ");
  pc.keyboard.TypeLine("out.sco");
  WriteSheetMusic();
  EXPECT_EQ(ReadWholeFile("out.sco"), Header("Sub Dir/Lied.NTZ") + "C4t" + kGap);
}

// The ten header lines start on row 7, below the dialogue, which puts the groups on row 15.
TEST(SheetMusic, AnEmptyListingNameShowsTheListingOnTheScreen) {
  FakePc pc;
  WriteWholeFile("in.ntz", Slots(0x30, 72) + Slots(0x8f, 1));
  pc.keyboard.TypeLine("in.ntz");
  pc.keyboard.TypeLine("");
  WriteSheetMusic();
  EXPECT_EQ(pc.Row(6), "");  // the empty name
  EXPECT_EQ(pc.Row(7), "TUNEMILL 1.0 sheet music, (c) 2026 TUNEMILL team");
  EXPECT_EQ(pc.Row(9), "Music score for:");
  EXPECT_EQ(pc.Row(10), "in.ntz");
  EXPECT_EQ(pc.Row(14), "");
  EXPECT_EQ(pc.Row(15), "C4wwq        B;t");
  EXPECT_EQ(pc.screen().Row(), 15);
  // Row() drops trailing blanks, so only the cursor shows the last gap: 13 + 11 = 24 characters
  // leave it in column 25.
  EXPECT_EQ(pc.screen().Column(), 25);
}

TEST(SheetMusic, ReadFailuresCreateNoListing) {
  for (bool exists : {true, false}) {
    FakePc pc;
    // An existing but empty file must fail just as a missing one does.
    if (exists) WriteWholeFile("in.ntz", "");
    pc.keyboard.TypeLine("in.ntz");
    pc.keyboard.TypeLine("out.sco");  // answers the report: the listing is not asked for
    WriteSheetMusic();
    EXPECT_EQ(pc.Row(3), "Error reading");
    EXPECT_EQ(pc.Row(4), "in.ntz");
    EXPECT_EQ(pc.Row(5), "Press ENTER to continue.");
    EXPECT_EQ(pc.screen().BellCount(), 1u);
    EXPECT_EQ(pc.keyboard.Left(), 0u);
    EXPECT_FALSE(std::filesystem::exists("out.sco"));
  }
}

TEST(SheetMusic, WriteFailuresNameTheListing) {
  // The first name cannot be created, while /dev/full opens and then refuses the bytes, so both
  // the opening and the writing have to be checked.
  for (std::string name : {"no/such/dir.sco", "/dev/full"}) {
    FakePc pc;
    WriteWholeFile("in.ntz", "\x30");
    pc.keyboard.TypeLine("in.ntz");
    pc.keyboard.TypeLine(name);
    // Answers the failure report, not a prompt.
    pc.keyboard.TypeLine("");
    WriteSheetMusic();
    EXPECT_EQ(pc.Row(7), "Error writing") << name;
    EXPECT_EQ(pc.Row(8), name);
    EXPECT_EQ(pc.Row(9), "Press ENTER to continue.");
    EXPECT_EQ(pc.screen().BellCount(), 1u);
    EXPECT_EQ(pc.keyboard.Left(), 0u);
  }
}

TEST(SheetMusic, PrnInAnyCaseGoesToThePrinter) {
  for (std::string name : {"prn", "PRN", "Prn"}) {
    FakePc pc;
    // Declared after pc, so it is destroyed first and PATH is restored before the fake PC goes.
    FakePrinter printer(FakePrinter::Kind::kCopying);
    WriteWholeFile("in.ntz", Slots(0x30, 72) + Slots(0x79, 1));
    pc.keyboard.TypeLine("in.ntz");
    pc.keyboard.TypeLine(name);
    WriteSheetMusic();
    EXPECT_EQ(pc.screen().BellCount(), 0u) << name;
    // The printed copy is read as soon as the command returns, which relies on the command having
    // waited for `lp` to finish.
    EXPECT_EQ(printer.Printed(), Header("in.ntz") + "C4wwq" + kGap + "C#:t" + kGap) << name;
    EXPECT_FALSE(std::filesystem::exists(name));
  }
}

// The failing `lp` reads all its input before it exits with 1, so only its exit status reveals the
// failure. The missing one cannot be started at all.
TEST(SheetMusic, AMissingOrFailingPrinterIsAWriteFailure) {
  for (FakePrinter::Kind kind : {FakePrinter::Kind::kMissing, FakePrinter::Kind::kFailing}) {
    FakePc pc;
    FakePrinter printer(kind);
    WriteWholeFile("in.ntz", "\x30");
    pc.keyboard.TypeLine("in.ntz");
    pc.keyboard.TypeLine("prn");
    pc.keyboard.TypeLine("");
    WriteSheetMusic();
    EXPECT_EQ(pc.Row(7), "Error writing");
    EXPECT_EQ(pc.Row(8), "prn");
    EXPECT_EQ(pc.keyboard.Left(), 0u);
  }
}
