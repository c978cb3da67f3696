// Alt keys and pastes through a real terminal (tmux): Alt+key comes as ESC and the key at
// once, and must act as the PC's Alt key, never as ESC; a paste must be text.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "support/fake_pc.h"
#include "support/tmux_session.h"

namespace {

const std::string kBinary = TUNEMILL_BINARY;

// Waits until the file has `size` bytes; a save replaces it in one step.
bool WaitForFileSize(const std::filesystem::path& path, uintmax_t size) {
  for (int i = 0; i < 200; ++i) {
    std::error_code error;
    if (std::filesystem::file_size(path, error) == size && !error) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void OpenTitleEditorPrompt(TmuxSession& session) {
  ASSERT_TRUE(ReachMainMenu(session));
  session.SendKeys({"C"});
  ASSERT_TRUE(session.WaitFor("Press ENTER to load \"screen\" from !!!!!!!!.SCN"));
}

std::string Row(const std::string& text) {
  std::string row = text;
  row.resize(80, ' ');
  return row;
}

// tmux's names of the Alt keys tried, and what each one is on the PC: an extended key the
// title editor ignores, so the picture stays as typed and the editor stays open.
const std::vector<std::string> kAltKeys = {"M-f", "M-F", "M-6", "M-0", "M-w", "M-F1", "M-F5"};

}  // namespace

TEST(KeysInTerminal, AltKeysNeverActAsEscInTheTitleEditor) {
  TempDir folder;
  TmuxSession session(kBinary, folder.Path());
  OpenTitleEditorPrompt(session);
  session.SendText("t.scn");
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor("[ 1, 1]  462879-move csr"));
  session.SendText("WORK");
  for (const std::string& key : kAltKeys) session.SendKeys({key});
  session.SendText("!");
  ASSERT_TRUE(session.WaitFor("[ 6, 1]  462879-move csr")) << session.Capture();
  session.SendKeys({"Tab"});
  ASSERT_TRUE(WaitForFileSize(folder.Path() / "t.scn", 1920));
  EXPECT_EQ(ReadWholeFile(folder.Path() / "t.scn").substr(0, 80), Row("WORK!"));
  EXPECT_EQ(ScreenRow(session.Capture(), 1), "WORK!");

  // ESC alone is still ESC.
  session.SendKeys({"Escape"});
  ASSERT_TRUE(session.WaitFor("Q - Quit TUNEMILL 1.0"));
  session.SendKeys({"q"});
  EXPECT_EQ(session.WaitForExit(), 0);
}

// In the note editor an extended key's scan code is read as a command key of its own, so
// Alt+B (0, 48) is the command 0 and Alt+/ (0, 53) the command 5, as on the PC.
TEST(KeysInTerminal, AltKeysActAsThePcsExtendedKeysInTheNoteEditor) {
  TempDir folder;
  WriteWholeFile(folder.Path() / "song.ntz", std::string(8, '\x30') + std::string(4, '\x34'));
  TmuxSession session(kBinary, folder.Path());
  ASSERT_TRUE(OpenNoteEditor(session, "song.ntz"));
  ASSERT_TRUE(session.WaitFor("mode=note"));
  // Alt+6 (125), Alt+1 (120), Alt+F (33), Alt+F5 (108): no commands.
  session.SendKeys({"M-6", "M-1", "M-f", "M-F5"});
  session.SendKeys({"M-b"});  // 48: insert one same note
  ASSERT_TRUE(session.WaitFor("\nC  444444444\n")) << session.Capture();
  session.SendKeys({"M-/"});  // 53: next mode
  ASSERT_TRUE(session.WaitFor("mode=group")) << session.Capture();
  session.SendKeys({"Tab"});
  ASSERT_TRUE(WaitForFileSize(folder.Path() / "song.ntz", 13));
  EXPECT_EQ(ReadWholeFile(folder.Path() / "song.ntz"),
            std::string(9, '\x30') + std::string(4, '\x34'));
  session.SendKeys({"Escape"});
  ASSERT_TRUE(session.WaitFor("Q - Quit TUNEMILL 1.0"));
  session.SendKeys({"q"});
  EXPECT_EQ(session.WaitForExit(), 0);
}

// A paste of glyphs whose codes are command keys (♪ 13, ◘ 8, ○ 9, ← 27) and of a picture
// in lines goes into the title editor as text, row by row; typed, such a glyph is dropped.
// The name at the prompt is pasted too, and a paste in the menu runs nothing.
TEST(KeysInTerminal, PastesAreTextInTheTitleEditorAndNothingInTheMenu) {
  TempDir folder;
  TmuxSession session(kBinary, folder.Path());
  OpenTitleEditorPrompt(session);
  session.Paste("pic.scn\n");
  ASSERT_TRUE(session.WaitFor("[ 1, 1]  462879-move csr"));
  session.Paste("♪◘○←\n+--+\n|ok|\n+--+\n");
  session.SendText("♪");
  session.SendText("x");
  ASSERT_TRUE(session.WaitFor("[ 2, 5]  462879-move csr")) << session.Capture();
  session.SendKeys({"Tab"});
  ASSERT_TRUE(WaitForFileSize(folder.Path() / "pic.scn", 1920));
  std::string picture = ReadWholeFile(folder.Path() / "pic.scn");
  EXPECT_EQ(picture.substr(0, 80), Row("\r\x08\x09\x1b"));
  EXPECT_EQ(picture.substr(80, 80), Row("+--+"));
  EXPECT_EQ(picture.substr(160, 80), Row("|ok|"));
  EXPECT_EQ(picture.substr(240, 80), Row("+--+"));
  EXPECT_EQ(picture.substr(320, 80), Row("x"));
  std::string screen = session.Capture();
  EXPECT_EQ(ScreenRow(screen, 1), "♪◘○←");
  EXPECT_EQ(ScreenRow(screen, 3), "|ok|");

  session.SendKeys({"Escape"});
  ASSERT_TRUE(session.WaitFor("Q - Quit TUNEMILL 1.0"));
  session.Paste("a\nC\n");  // would start piano mode, or the title editor
  session.SendKeys({"q"});
  EXPECT_EQ(session.WaitForExit(), 0) << session.Capture();
}
