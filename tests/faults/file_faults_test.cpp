// File faults met by every menu command that reads or writes files: each ends with the
// common report, and no file on disk changes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "faults/fault_support.h"
#include "shell/commands.h"

namespace {

using namespace faults;
using Command = void (*)();

const std::string kTitle(1920, '\xb1');
const std::string kNotes = "\x30\x30\x34\x37";

constexpr const char* kTitlePrompt = "Type in filename of title screen (e.g. c:\\tunmil\\lied.scn)";
constexpr const char* kNotePrompt = "Type in filename of note file (e.g. c:\\tunmil\\lied.ntz)";
constexpr const char* kHint1 = "To send output to READY printer capable of CONTINUOUS printing and";
constexpr const char* kHint2 = "\"filled\" with PLENTY of paper, use the filename: prn";

// The folder every case starts from. "ro" is a folder without write permission, "locked" a
// file without read (or write) permission; the note editor's default file is missing.
void PrepareFolder() {
  WriteWholeFile("title.scn", kTitle);
  WriteWholeFile("song.ntz", kNotes);
  fs::create_directory("dir");
  fs::create_directory("ro");
  WriteWholeFile("ro/song.ntz", kNotes);
  WriteWholeFile("ro/title.scn", kTitle);
  WriteWholeFile("locked", kTitle);
  WriteWholeFile("readonly.ntz", kNotes);
  WriteWholeFile("readonly.scn", kTitle);
  chmod("locked", 0);
  chmod("readonly.ntz", 0444);
  chmod("readonly.scn", 0444);
  chmod("ro", 0555);
}

struct Outcome {
  std::string screen;
  // The screen as each key was read, and whether the text cursor showed then.
  std::vector<std::string> screens;
  std::vector<bool> cursor_shown;
  uint64_t bells;
  size_t keys_left;
  bool cursor_visible;
  FolderContents before, after;
};

// Runs one command on the prepared folder as an unprivileged user.
Outcome RunCommandOn(Command command, const std::string& keys) {
  FakePc pc;
  PrepareFolder();
  Outcome outcome;
  outcome.before = ContentsOf(pc.folder.Path());
  pc.keyboard.Type(keys);
  pc.keyboard.before_read = [&] {
    outcome.screens.push_back(Shown(pc));
    outcome.cursor_shown.push_back(pc.screen().CursorVisible());
  };
  {
    AsUnprivilegedUser nobody(pc.folder.Path());
    try {
      command();
    } catch (const KeysExhausted&) {
      ADD_FAILURE() << "the command went on past its report";
    }
  }
  chmod("ro", 0755);  // so that the folder can be removed without root
  outcome.after = ContentsOf(pc.folder.Path());
  outcome.screen = Shown(pc);
  outcome.bells = pc.screen().BellCount();
  outcome.keys_left = pc.keyboard.Left();
  outcome.cursor_visible = pc.screen().CursorVisible();
  return outcome;
}

// The report is on the screen, every key was read (the report's ENTER last), the bell rang
// as often as told and no file changed: nothing was lost and nothing was left behind.
void ExpectReported(const Outcome& outcome, const std::string& screen, uint64_t bells = 1) {
  EXPECT_EQ(outcome.screen, screen);
  EXPECT_EQ(outcome.bells, bells);
  EXPECT_EQ(outcome.keys_left, 0u);
  EXPECT_TRUE(outcome.cursor_visible);
  EXPECT_EQ(outcome.after, outcome.before);
}

// An editor's failure: the report stood alone on a cleared screen, with the text cursor
// shown, while its ENTER was read; then the editor came back (`editor_row` on the screen)
// and read the closing ESC. Every key was read and no file changed.
void ExpectReportedInEditor(const Outcome& outcome, const std::string& report,
                            const std::string& editor_row, uint64_t bells = 1) {
  ASSERT_GE(outcome.screens.size(), 2u);
  const size_t at_enter = outcome.screens.size() - 2;
  EXPECT_EQ(outcome.screens[at_enter], report);
  EXPECT_TRUE(outcome.cursor_shown[at_enter]);
  EXPECT_NE(outcome.screens.back().find(editor_row), std::string::npos) << outcome.screens.back();
  EXPECT_EQ(outcome.bells, bells);
  EXPECT_EQ(outcome.keys_left, 0u);
  EXPECT_EQ(outcome.after, outcome.before);
}

struct Fault {
  const char* what;
  std::string name;
};

const Fault kReadFaults[] = {
    {"a missing file", "missing"},
    {"a folder", "dir"},
    {"a file without read permission", "locked"},
};

struct WriteFault {
  const char* what;
  std::string name;
  bool opens;  // the name opens, and the first write fails
};

const WriteFault kWriteFaults[] = {
    {"a folder", "dir", false},
    {"a device that takes no bytes", "/dev/full", true},
    {"a new file in a folder without write permission", "ro/new", false},
    {"a file without write permission", "readonly.ntz", false},
};

struct OutputCommand {
  const char* key;
  Command command;
  std::vector<std::string> output_prompt;
};

const OutputCommand kOutputCommands[] = {
    {"D", WriteComProgram, {"Type in filename of .com file (e.g. c:\\tunmil\\lied.com)"}},
    {"E",
     WritePascalSource,
     {"Type in filename of .pas file (e.g. c:\\tunmil\\lied.pas)", kHint1, kHint2}},
    {"F",
     WriteBasicSource,
     {"Type in filename of .bas file (e.g. c:\\tunmil\\lied.bas)", kHint1, kHint2}},
    {"G",
     WritePowerCSource,
     {"Type in filename of .c file (e.g. c:\\tunmil\\lied.c)", kHint1, kHint2}},
    {"H",
     WriteA86Source,
     {"Type in filename of .asm file (e.g. c:\\tunmil\\lied.asm)", kHint1, kHint2,
      "IMPORTANT: \"prn\" output will be COPIOUS!"}},
};

std::vector<std::string> Plus(std::vector<std::string> lines,
                              const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

}  // namespace

TEST(FileFaults, TheOutputCommandsReportEveryFaultOfTheirThreeFiles) {
  for (const OutputCommand& c : kOutputCommands) {
    for (const Fault& fault : kReadFaults) {
      SCOPED_TRACE(std::string(c.key) + ", title screen: " + fault.what);
      ExpectReported(RunCommandOn(c.command, fault.name + "\r\r"),
                     Lines({kTitlePrompt, fault.name, ReadFailure(fault.name)}));
    }
    for (const Fault& fault : kReadFaults) {
      SCOPED_TRACE(std::string(c.key) + ", note file: " + fault.what);
      ExpectReported(
          RunCommandOn(c.command, "title.scn\r" + fault.name + "\r\r"),
          Lines({kTitlePrompt, "title.scn", kNotePrompt, fault.name, ReadFailure(fault.name)}));
    }
    for (const WriteFault& fault : kWriteFaults) {
      SCOPED_TRACE(std::string(c.key) + ", output: " + fault.what);
      std::vector<std::string> prompts = {kTitlePrompt, "title.scn", kNotePrompt, "song.ntz"};
      ExpectReported(
          RunCommandOn(c.command, "title.scn\rsong.ntz\r" + fault.name + "\r\r"),
          Lines(Plus(Plus(prompts, c.output_prompt), {fault.name, WriteFailure(fault.name)})));
    }
  }
}

TEST(FileFaults, TheListingAndTheStaffPaperReportEveryFault) {
  const std::string listing_prompt = "Type in filename of .sco file (e.g. c:\\tunmil\\lied.sco)";
  for (const Fault& fault : kReadFaults) {
    SCOPED_TRACE(std::string("I, note file: ") + fault.what);
    ExpectReported(RunCommandOn(WriteSheetMusic, fault.name + "\r\r"),
                   Lines({kNotePrompt, fault.name, ReadFailure(fault.name)}));
  }
  for (const WriteFault& fault : kWriteFaults) {
    SCOPED_TRACE(std::string("I, listing: ") + fault.what);
    ExpectReported(RunCommandOn(WriteSheetMusic, "song.ntz\r" + fault.name + "\r\r"),
                   Lines({kNotePrompt, "song.ntz", listing_prompt, kHint1, kHint2, fault.name,
                          WriteFailure(fault.name)}));
  }
  for (const WriteFault& fault : kWriteFaults) {
    SCOPED_TRACE(std::string("J: ") + fault.what);
    // A name that opens gets its count asked before the first page fails.
    std::vector<std::string> screen = {"Type in filename of .stf file (e.g. c:\\tunmil\\blank.stf)",
                                       kHint1, kHint2, fault.name};
    if (fault.opens) screen.push_back("Number of copies [1-32767] 1");
    screen.push_back(WriteFailure(fault.name));
    ExpectReported(
        RunCommandOn(WriteStaffPaper, fault.name + "\r" + (fault.opens ? "1\r" : "") + "\r"),
        Lines(screen));
  }
}

TEST(FileFaults, TheNoteEditorReportsEveryFaultAndKeepsTheFiles) {
  for (const Fault& fault : kReadFaults) {
    SCOPED_TRACE(std::string("loading ") + fault.what + " without a default file");
    ExpectReported(RunCommandOn(EditNotes, fault.name + "\r\r"),
                   Lines({kNotePrompt, "Press ENTER to load \"notes\" from !!!!!!!!.NTZ",
                          fault.name, "File access error - loading notes from !!!!!!!!.NTZ",
                          "File !!!!!!!!.NTZ not found.  Press ENTER to contiue."}),
                   2);
  }
  // TAB saves to the file that was loaded: raise the first note, save. After the report the
  // editor is back, its file name on row 15. /dev/full reads as endless zeros: the editor
  // says it took the first 62515 and waits for an ENTER.
  ExpectReportedInEditor(RunCommandOn(EditNotes, "readonly.ntz\r8\t\r\x1b"),
                         WriteFailure("readonly.ntz"), "\nreadonly.ntz\nCOMMAND SUMMARY:");
  ExpectReportedInEditor(RunCommandOn(EditNotes, "/dev/full\r\r8\t\r\x1b"),
                         WriteFailure("/dev/full"), "\n/dev/full\nCOMMAND SUMMARY:", 2);
  // W writes the block of the first note.
  for (const WriteFault& fault : kWriteFaults) {
    SCOPED_TRACE(std::string("W to ") + fault.what);
    ExpectReportedInEditor(RunCommandOn(EditNotes, "song.ntz\rBKW" + fault.name + "\r\r\x1b"),
                           WriteFailure(fault.name), "\nsong.ntz\nCOMMAND SUMMARY:");
  }
  for (const Fault& fault : kReadFaults) {
    SCOPED_TRACE(std::string("R of ") + fault.what);
    ExpectReportedInEditor(RunCommandOn(EditNotes, "song.ntz\r8R" + fault.name + "\r\r\x1b"),
                           ReadFailure(fault.name), "\nsong.ntz\nCOMMAND SUMMARY:");
  }
}

// A file that may be written in a folder that takes no new files is written in place, as
// any editor writes it, after a copy of its old content was made elsewhere.
TEST(FileFaults, AWritableFileInAFolderThatTakesNoNewFilesIsWrittenInPlace) {
  Outcome notes = RunCommandOn(EditNotes, "ro/song.ntz\r8\t\x1b");
  EXPECT_EQ(notes.after.entries["ro/song.ntz"], "\x31\x30\x34\x37");
  notes.after.entries["ro/song.ntz"] = kNotes;
  EXPECT_EQ(notes.after, notes.before);
  EXPECT_EQ(notes.bells, 0u);

  Outcome title = RunCommandOn(EditTitleScreen, "ro/title.scn\rX\t\x1b");
  EXPECT_EQ(title.after.entries["ro/title.scn"], "X" + kTitle.substr(1));
  title.after.entries["ro/title.scn"] = kTitle;
  EXPECT_EQ(title.after, title.before);

  // An output too: the listing of song.ntz over the title screen file.
  Outcome listing = RunCommandOn(WriteSheetMusic, "song.ntz\rro/title.scn\r");
  EXPECT_EQ(listing.after.entries["ro/title.scn"].substr(0, 8), "TUNEMILL");  // its header
  listing.after.entries["ro/title.scn"] = kTitle;
  EXPECT_EQ(listing.after, listing.before);
  EXPECT_EQ(listing.bells, 0u);
}

TEST(FileFaults, TheTitleEditorNeverReplacesAFileItMayNotWrite) {
  // The picture starts blank wherever the file cannot be read; a typed X, then TAB. After
  // the report the picture is back with its X and its status line.
  for (const Fault& fault :
       {Fault{"a folder", "dir"}, Fault{"a device that takes no bytes", "/dev/full"},
        Fault{"a new file in a folder without write permission", "ro/new"},
        Fault{"a file without write permission", "readonly.scn"},
        Fault{"a file without read or write permission", "locked"}}) {
    SCOPED_TRACE(fault.what);
    ExpectReportedInEditor(RunCommandOn(EditTitleScreen, fault.name + "\rX\t\r\x1b"),
                           WriteFailure(fault.name), "X");
  }
}
