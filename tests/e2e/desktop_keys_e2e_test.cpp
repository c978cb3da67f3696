// Alt keys and pastes in the desktop terminals themselves, whose bytes tmux would rewrite:
// kitty and xterm under Xvfb, keys pressed by xdotool, pastes from xclip's selection.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/fake_pc.h"
#include "support/x_terminal.h"

namespace {

const std::string kBinary = TUNEMILL_BINARY;

std::string Row(const std::string& text) {
  std::string row = text;
  row.resize(80, ' ');
  return row;
}

bool WaitForFileSize(const std::filesystem::path& path, uintmax_t size) {
  for (int i = 0; i < 400; ++i) {
    std::error_code error;
    if (std::filesystem::file_size(path, error) == size && !error) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void AltKeysAndPastesInTheTitleEditor(XTerminal::Kind kind) {
  TempDir folder;
  XTerminal terminal(kind, kBinary, folder.Path());
  if (!terminal.CannotRun().empty()) GTEST_SKIP() << terminal.CannotRun();
  ASSERT_TRUE(terminal.WaitForOutput("press ENTER to continue..."));
  terminal.Keys({"Return"});
  ASSERT_TRUE(terminal.WaitForOutput("[y/n]?"));
  terminal.Keys({"n"});
  ASSERT_TRUE(terminal.WaitForOutput("Q - Quit TUNEMILL 1.0"));
  terminal.Keys({"C"});
  ASSERT_TRUE(terminal.WaitForOutput("Press ENTER to load"));
  ASSERT_TRUE(terminal.Paste("pic.scn\n"));
  ASSERT_TRUE(terminal.WaitForOutput("462879-move csr"));

  // Alt+letter, Alt+Shift+letter, Alt+digit and Alt+F1 are extended keys the editor
  // ignores; as ESC they would end it and lose the picture.
  terminal.Type("WORK");
  terminal.Keys({"alt+f", "alt+shift+f", "alt+6", "alt+0", "alt+b", "alt+F1"});
  // ♪ is 13 and ← is 27: in a paste they are characters, and the line breaks are ENTER.
  ASSERT_TRUE(terminal.Paste("\n♪←\n|ok|\n"));
  terminal.Type("x");
  terminal.Keys({"Tab"});
  ASSERT_TRUE(WaitForFileSize(folder.Path() / "pic.scn", 1920));
  std::string picture = ReadWholeFile(folder.Path() / "pic.scn");
  EXPECT_EQ(picture.substr(0, 80), Row("WORK"));
  EXPECT_EQ(picture.substr(80, 80), Row("\r\x1b"));
  EXPECT_EQ(picture.substr(160, 80), Row("|ok|"));
  EXPECT_EQ(picture.substr(240, 80), Row("x"));

  terminal.Keys({"Escape"});  // alone, ESC is still ESC
  ASSERT_TRUE(terminal.WaitForOutput("Q - Quit TUNEMILL 1.0"));
  terminal.Keys({"q"});
  ASSERT_TRUE(terminal.WaitForClose());
  // The terminal is left as it was found: the paste mode is off again after the last screen.
  std::string output = ReadWholeFile(folder.Path() / "typescript");
  size_t on = output.rfind("\x1b[?2004h");
  ASSERT_NE(on, std::string::npos);
  EXPECT_NE(output.find("\x1b[?2004l", on), std::string::npos);
}

}  // namespace

TEST(DesktopTerminalKeys, KittyAltKeysAndPastesInTheTitleEditor) {
  AltKeysAndPastesInTheTitleEditor(XTerminal::Kind::kKitty);
}

TEST(DesktopTerminalKeys, XtermAltKeysAndPastesInTheTitleEditor) {
  AltKeysAndPastesInTheTitleEditor(XTerminal::Kind::kXterm);
}
