/*
 * Drives the built program in a terminal under tmux and checks what its title editor saves and
 * shows. Keys go in through the session, waits for the expected screen part the steps, and the
 * result is read back as file bytes and as screen rows. A picture is 1920 bytes, 80 columns by 24
 * rows without line ends; the editor's status stands below it on row 25.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "support/fake_pc.h"
#include "support/tmux_session.h"

namespace {

const std::string kBinary = TUNEMILL_BINARY;

// Waits until the file exists; a save replaces it in one step, so it is whole by then.
bool WaitForFile(const std::filesystem::path& path) {
  for (int i = 0; i < 100; ++i) {
    if (std::filesystem::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// From the start-up screen to the title editor's file-name prompt.
void OpenTitleEditor(TmuxSession& session) {
  // The waits keep a key from being sent before its prompt is up. A failed ASSERT returns from
  // this helper alone, not from the calling test, and compiles only because the helper returns
  // void.
  ASSERT_TRUE(session.WaitFor("press ENTER to continue..."));
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor("[y/n]?"));
  session.SendKeys({"n"});
  ASSERT_TRUE(session.WaitFor("Q - Quit TUNEMILL 1.0"));
  session.SendKeys({"C"});
  ASSERT_TRUE(session.WaitFor("Press ENTER to load \"screen\" from !!!!!!!!.SCN"));
}

}  // namespace

TEST(TitleEditorInTerminal, TypedCharactersAndDrawnLinesReachTheFile) {
  TempDir folder;
  TmuxSession session(kBinary, folder.Path());
  OpenTitleEditor(session);
  session.SendText("t.scn");
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor("[ 1, 1]  462879-move csr"));
  // Pasted Unicode arrives as its code page 437 byte, Ctrl+A as code 1.
  session.SendText("═☺é");
  session.SendKeys({"C-a", "IC"});
  // The status names the mode Insert leads to, so INS-txmd means that arrows draw now. From column
  // 5, two Rights and a Down end at column 7 of row 2.
  ASSERT_TRUE(session.WaitFor("INS-txmd"));
  session.SendKeys({"Right", "Right", "Down", "IC"});
  ASSERT_TRUE(session.WaitFor("[ 7, 2]  462879-move csr 1-shll 3-shlr INS-bxmd"));
  session.SendKeys({"Tab"});
  ASSERT_TRUE(WaitForFile(folder.Path() / "t.scn"));

  // Four typed bytes, then the three cells drawn by the arrows, the last at column 7 where the
  // line turns down.
  std::string expected = "\xcd\x01\x82\x01\xcd\xcd\xce";
  expected.resize(1920, ' ');
  EXPECT_EQ(ReadWholeFile(folder.Path() / "t.scn"), expected);
  std::string screen = session.Capture();
  EXPECT_EQ(ScreenRow(screen, 1), "═☺é☺══╬");

  session.SendKeys({"Escape"});
  ASSERT_TRUE(session.WaitFor("Main Menu"));
  session.SendKeys({"q"});
  EXPECT_EQ(session.WaitForExit(), 0);
}

TEST(TitleEditorInTerminal, ShowsControlCodesAsGlyphsAndReportsAShortFile) {
  TempDir folder;
  std::string picture = "\x07\x08\x0a\x0dHello";
  picture.resize(1920, ' ');
  // The last cell, row 24 and column 80: 23 * 80 + 79 = 1919.
  picture[1919] = 'Z';
  WriteWholeFile(folder.Path() / "p.scn", picture);
  WriteWholeFile(folder.Path() / "short.scn", std::string(1919, 'x'));

  TmuxSession session(kBinary, folder.Path());
  OpenTitleEditor(session);
  session.SendText("p.scn");
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor("[ 1, 1]  462879-move csr"));
  std::string screen = session.Capture();
  EXPECT_EQ(ScreenRow(screen, 1), "•◘◙♪Hello");
  EXPECT_EQ(ScreenRow(screen, 24), std::string(79, ' ') + "Z");
  EXPECT_EQ(ScreenRow(screen, 25),
            "[ 1, 1]  462879-move csr 1-shll 3-shlr INS-bxmd DELx2-clrscn TAB-save ESC-quit");

  session.SendKeys({"Escape"});
  ASSERT_TRUE(session.WaitFor("Main Menu"));
  session.SendKeys({"C"});
  ASSERT_TRUE(session.WaitFor("Press ENTER to load"));
  session.SendText("short.scn");
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor("Press ENTER to continue."));
  screen = session.Capture();
  // 9 is the length of "continue.", so the comparison stops at the end of the prompt.
  EXPECT_EQ(screen.substr(0, screen.find("continue.") + 9),
            "Error reading\nshort.scn\nPress ENTER to continue.");
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor("Q - Quit TUNEMILL 1.0"));
  session.SendKeys({"q"});
  EXPECT_EQ(session.WaitForExit(), 0);
}
