#include <gtest/gtest.h>

#include "noteedit/block_commands.h"
#include "noteedit/command_loop.h"
#include "noteedit/file_commands.h"
#include "noteedit/note_runs.h"
#include "noteedit/pitch_length.h"
#include "platform/screen.h"
#include "shell/commands.h"
#include "shell/prompts.h"
#include "support/fake_pc.h"

namespace {

const char* const kPrompt = "Type in filename of note file (e.g. c:\\tunmil\\lied.ntz)";
const char* const kDefaultHint = "Press ENTER to load \"notes\" from !!!!!!!!.NTZ";

// Runs the editor until the key script runs out, which leaves it in the middle of its loop.
void RunUntilKeysRunOut() {
  try {
    EditNotes();
    FAIL() << "the editor ended";
  } catch (const KeysExhausted&) {
  }
}

}  // namespace

TEST(EditNotesLoad, LoadsTheTypedFileAndShowsItFromNoteOne) {
  FakePc pc;
  WriteWholeFile("song.ntz", std::string("\x30\x46\x90\xc8\xff\x00", 6));
  Workspace[7] = 99;  // after the performance: not part of it
  pc.keyboard.TypeLine("song.ntz");
  RunUntilKeysRunOut();
  EXPECT_EQ(NoteCount, 6);
  EXPECT_EQ(std::string(&Workspace[1], &Workspace[8]),
            std::string("\x30\x46\x8f\x8f\x8f\x00\x63", 7));
  EXPECT_EQ(NoteFileName, "song.ntz");
  EXPECT_EQ(pc.Row(15), "song.ntz");
  EXPECT_EQ(pc.Row(14).substr(0, 46), "[    1]      -       mode=note  t=00:00.03125 ");
  EXPECT_EQ(pc.Row(12), "C  4    0");
  EXPECT_EQ(pc.Row(3), "A  -" + std::string(75, '-'));
  EXPECT_EQ(pc.Row(2), "A#  5");  // 62 is A# of octave 5
  EXPECT_EQ(pc.Row(1), "B  --;;;" + std::string(71, '-'));
  EXPECT_EQ(pc.Row(16).substr(0, 16), "COMMAND SUMMARY:");
  EXPECT_EQ(pc.screen().BellCount(), 0u);
  EXPECT_FALSE(pc.screen().CursorVisible());
}

TEST(EditNotesLoad, AnEmptyFileIsOneCOfOctaveZero) {
  FakePc pc;
  WriteWholeFile("empty.ntz", "");
  Workspace[1] = 77;
  pc.keyboard.TypeLine("empty.ntz");
  pc.keyboard.Type("\x1b");
  EditNotes();
  EXPECT_EQ(NoteCount, 1);
  EXPECT_EQ(Workspace[1], 0);
  EXPECT_EQ(pc.Row(12), "C  0");
  EXPECT_EQ(pc.Row(14).substr(0, 7), "[    1]");
}

// The rest of the file is not in the editor, and TAB would save without it: the user is
// told before the staff shows, and again nothing is said of a file that fits exactly.
TEST(EditNotesLoad, AFileLongerThan62515LoadsItsFirst62515AndSaysSo) {
  std::string codes(62515, '\x30');
  codes.back() = '\x31';
  for (const std::string& more : {std::string("\x32\x33"), std::string()}) {
    SCOPED_TRACE(more.size());
    FakePc pc;
    WriteWholeFile("long.ntz", codes + more);
    Workspace[62516] = 0;
    std::string shown_at_enter;
    pc.keyboard.TypeLine("long.ntz");
    if (!more.empty()) pc.keyboard.TypeLine("");
    pc.keyboard.Type("9\x1b");
    pc.keyboard.before_read = [&] {
      if (pc.keyboard.Left() != 3) return;
      shown_at_enter = pc.ScreenText();
      shown_at_enter.erase(shown_at_enter.find_last_not_of('\n') + 1);
    };
    EditNotes();
    EXPECT_EQ(NoteCount, 62515);
    EXPECT_EQ(Workspace[62515], 0x31);
    EXPECT_EQ(Workspace[62516], 0);
    EXPECT_EQ(pc.Row(14).substr(0, 7), "[62515]");
    EXPECT_EQ(pc.Row(11), "C# 4" + std::string(75, '-'));  // only the last note is shown
    if (more.empty()) {
      EXPECT_EQ(pc.screen().BellCount(), 0u);
      continue;
    }
    EXPECT_EQ(pc.screen().BellCount(), 1u);
    EXPECT_EQ(shown_at_enter,
              "Type in filename of note file (e.g. c:\\tunmil\\lied.ntz)\n"
              "Press ENTER to load \"notes\" from !!!!!!!!.NTZ\n"
              "long.ntz\n"
              "File too long - loading its first 62515 notes.  Press ENTER to continue.");
  }
}

TEST(EditNotesLoad, EnterLoadsTheDefaultFile) {
  FakePc pc;
  WriteWholeFile("!!!!!!!!.NTZ", "\x3c\x3c");
  pc.keyboard.TypeLine("");
  RunUntilKeysRunOut();
  EXPECT_EQ(NoteCount, 2);
  EXPECT_EQ(NoteFileName, "!!!!!!!!.NTZ");
  EXPECT_EQ(pc.Row(15), "!!!!!!!!.NTZ");
  EXPECT_EQ(pc.screen().BellCount(), 0u);
}

TEST(EditNotesLoad, AMissingFileFallsBackToTheDefault) {
  FakePc pc;
  WriteWholeFile("!!!!!!!!.NTZ", "\x3c");
  pc.keyboard.TypeLine("missing.ntz");
  RunUntilKeysRunOut();
  EXPECT_EQ(pc.screen().BellCount(), 1u);
  EXPECT_EQ(NoteCount, 1);
  EXPECT_EQ(Workspace[1], 0x3c);
  // Every later TAB saves to the default, not to the name typed.
  EXPECT_EQ(NoteFileName, "!!!!!!!!.NTZ");
  EXPECT_EQ(CurrentFileName, "!!!!!!!!.NTZ");
  EXPECT_EQ(pc.Row(15), "!!!!!!!!.NTZ");
}

TEST(EditNotesLoad, WithoutTheDefaultFileTooItReturnsAfterEnter) {
  FakePc pc;
  pc.keyboard.TypeLine("missing.ntz");
  pc.keyboard.TypeLine("ignored");
  EditNotes();
  EXPECT_EQ(pc.keyboard.Left(), 0u);
  EXPECT_EQ(pc.ScreenText(), std::string(kPrompt) + "\n" + kDefaultHint +
                                 "\nmissing.ntz\n"
                                 "File access error - loading notes from !!!!!!!!.NTZ\n"
                                 "File !!!!!!!!.NTZ not found.  Press ENTER to contiue.\n"
                                 "ignored" +
                                 std::string(19, '\n'));
  EXPECT_EQ(pc.screen().BellCount(), 2u);
  EXPECT_TRUE(pc.screen().CursorVisible());
}

TEST(EditNotesLoad, AReadErrorIsAReadFailure) {
  FakePc pc;
  // Opens, but reading from its start fails.
  pc.keyboard.TypeLine("/proc/self/mem");
  pc.keyboard.TypeLine("");
  EditNotes();
  EXPECT_EQ(pc.keyboard.Left(), 0u);
  std::string screen = pc.ScreenText();
  EXPECT_NE(screen.find("/proc/self/mem\nError reading\n/proc/self/mem\nPress ENTER to continue."),
            std::string::npos)
      << screen;
  EXPECT_EQ(pc.screen().BellCount(), 1u);
  EXPECT_TRUE(pc.screen().CursorVisible());
}

TEST(CommandLoop, EscShowsTheTextCursorAgain) {
  FakePc pc;
  pc.screen().SetCursorShape(0x0d0e);
  WriteWholeFile("p.ntz", "\x30");
  pc.keyboard.TypeLine("p.ntz");
  RunUntilKeysRunOut();
  EXPECT_EQ(pc.screen().CursorShape(), 0x2d0e);
  pc.keyboard.TypeLine("p.ntz");
  pc.keyboard.Type("\x1b");
  EditNotes();
  EXPECT_EQ(pc.screen().CursorShape(), 0x0d0e);
}

TEST(CommandLoop, KeysAreComparedByTheirExactCode) {
  EXPECT_EQ(CommandFor('c'), nullptr);
  EXPECT_EQ(CommandFor('C'), &CopyBlock);
  EXPECT_EQ(CommandFor('k'), &CursorToBlockEnd);
  EXPECT_EQ(CommandFor('K'), &MarkBlockEnd);
  EXPECT_EQ(CommandFor(9), &SaveNotes);
  EXPECT_EQ(CommandFor('0'), &InsertByMode);
  EXPECT_EQ(CommandFor(0), nullptr);
  EXPECT_EQ(CommandFor(27), nullptr);
  // The scan codes of the keypad with NumLock off act as letters.
  EXPECT_EQ(CommandFor(75), &MarkBlockEnd);    // left arrow
  EXPECT_EQ(CommandFor(82), &ReadFileIn);      // Ins
  EXPECT_EQ(CommandFor(66), &MarkBlockStart);  // F8
}

TEST(CommandLoop, AnExtendedKeysScanCodeIsAKeyOfItsOwn) {
  FakePc pc;
  WriteWholeFile("p.ntz", Runs({{48, 3}, {50, 80}}));
  pc.keyboard.TypeLine("p.ntz");
  pc.keyboard.Type(
      std::string("\0"
                  "9",
                  2));  // 0 does nothing; the next byte is the key 9
  pc.keyboard.Type("c4");
  pc.keyboard.PressExtended(77);  // right arrow: "M", no command
  RunUntilKeysRunOut();
  EXPECT_EQ(Cursor, 82);
  EXPECT_EQ(pc.speaker.Tones(), (std::vector<uint16_t>{293}));  // only from the 9
  // The staff and the status line were redrawn for the key the loop is waiting for.
  EXPECT_EQ(pc.Row(14).substr(0, 7), "[   82]");
  EXPECT_EQ(pc.Row(10), "D  44");
}
