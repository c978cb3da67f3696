// Whole editor sessions: the command loop together with the editing, block and file commands.
#include <gtest/gtest.h>

#include "noteedit/editor_state.h"
#include "shell/commands.h"
#include "support/fake_pc.h"

namespace {

std::string Notes(std::initializer_list<std::pair<int, int>> runs) {
  std::string notes;
  for (auto [code, length] : runs) notes.append(length, static_cast<char>(code));
  return notes;
}

}  // namespace

TEST(EditorSession, AMissingFileFallsBackToTheDefaultWhichTabThenSaves) {
  FakePc pc;
  WriteWholeFile("!!!!!!!!.NTZ", Notes({{48, 2}}));
  pc.keyboard.TypeLine("missing.ntz");
  pc.keyboard.Type("8\t\x1b");  // raise the first note, save, leave
  EditNotes();
  EXPECT_EQ(ReadWholeFile("!!!!!!!!.NTZ"), Notes({{49, 1}, {48, 1}}));
  EXPECT_FALSE(std::filesystem::exists("missing.ntz"));
  EXPECT_TRUE(pc.screen().CursorVisible());
}

TEST(EditorSession, MarkCopyAndSaveThroughTheKeys) {
  FakePc pc;
  WriteWholeFile("song.ntz", Notes({{48, 4}, {50, 4}, {52, 4}}));
  pc.keyboard.TypeLine("song.ntz");
  // Mark the second group as the block (B at 5, K at 8), go to note 1, copy it there,
  // then "c" (not a command), then save and leave.
  pc.keyboard.Type("3B3");
  pc.keyboard.Type("4K7Cc\t\x1b");
  EditNotes();
  EXPECT_EQ(ReadWholeFile("song.ntz"), Notes({{50, 4}, {48, 4}, {50, 4}, {52, 4}}));
  EXPECT_EQ(BlockStart, 1);
  EXPECT_EQ(BlockEnd, 4);
}

TEST(EditorSession, TheKeypadArrowsAndInsActThroughTheirScanCodes) {
  FakePc pc;
  WriteWholeFile("song.ntz", Notes({{48, 3}, {50, 3}}));
  WriteWholeFile("in.ntz", Notes({{60, 2}}));
  pc.keyboard.TypeLine("song.ntz");
  pc.keyboard.Type("3");
  pc.keyboard.PressExtended(82);  // Ins is R
  pc.keyboard.TypeLine("in.ntz");
  pc.keyboard.Type("\t\x1b");
  EditNotes();
  EXPECT_EQ(ReadWholeFile("song.ntz"), Notes({{48, 3}, {60, 2}, {50, 3}}));
  EXPECT_EQ(BlockStart, 4);
  EXPECT_EQ(BlockEnd, 5);
}

// A failed W reports, and after its ENTER the editor is back with the unsaved change, the
// marks and the file of TAB as they were: TAB then saves the change.
TEST(EditorSession, AFailedWriteGoesBackToTheEditorWithItsWork) {
  FakePc pc;
  WriteWholeFile("song.ntz", Notes({{48, 10}, {50, 10}, {52, 10}}));
  pc.keyboard.TypeLine("song.ntz");
  pc.keyboard.Type("3B3K");  // the block 11..21
  pc.keyboard.Type("8");     // a change not saved yet
  pc.keyboard.Type("W");
  pc.keyboard.TypeLine("no/such/folder/block.ntz");
  pc.keyboard.TypeLine("");  // ENTER after the report
  std::string report;
  pc.keyboard.before_read = [&] {
    if (pc.keyboard.Left() == 3) report = pc.ScreenText().substr(0, 63);  // the three rows
  };
  pc.keyboard.Type("\t\x1b");
  EditNotes();
  EXPECT_EQ(pc.keyboard.Left(), 0u);
  EXPECT_EQ(report, "Error writing\nno/such/folder/block.ntz\nPress ENTER to continue.");
  EXPECT_EQ(pc.screen().BellCount(), 1u);
  EXPECT_EQ(NoteFileName, "song.ntz");
  EXPECT_EQ(pc.Row(15), "song.ntz");
  EXPECT_EQ(pc.Row(14).substr(0, 19), "[   21]    11-   21");
  EXPECT_EQ(ReadWholeFile("song.ntz"), Notes({{48, 10}, {50, 10}, {53, 1}, {52, 9}}));
}

TEST(EditorSession, EscapeDuringPlaybackEndsTheEditorAfterIt) {
  FakePc pc;
  WriteWholeFile("song.ntz", Notes({{57, 40}}));
  pc.keyboard.TypeLine("song.ntz");
  pc.keyboard.Type("\r");
  pc.keyboard.TypeAtNs("\x1b", pc.clock.NowNs() + 5 * 31'000'000 + 1);  // in the sixth slot
  EditNotes();
  EXPECT_EQ(pc.keyboard.Left(), 0u);
  EXPECT_EQ(pc.speaker.Tones().size(), 40u);  // the music played to its end
  EXPECT_TRUE(pc.screen().CursorVisible());
}
