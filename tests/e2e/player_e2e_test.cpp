/*
 * Checks the two program writers of the menu against each other through the real binary in tmux.
 * One test has the same title and notes written as a .com file and as assembler source, assembles
 * the source with nasm and expects identical bytes. The other gives an output name in a folder
 * that does not exist and follows the error back to the menu.
 */
#include <gtest/gtest.h>

#include "player/player_image.h"
#include "support/fake_pc.h"
#include "support/tmux_session.h"

namespace {

const std::string kBinary = TUNEMILL_BINARY;

// Answers LoadForOutput's two prompts and the writer's own.
void RunWriter(TmuxSession& session, const std::string& key, const std::string& prompt,
               const std::string& out_name) {
  // A failed ASSERT_TRUE leaves only this function; the calling test goes on to its own next wait.
  session.SendKeys({key});
  ASSERT_TRUE(session.WaitFor("filename of title screen"));
  session.SendText("t.scn");
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor("filename of note file"));
  session.SendText("n.ntz");
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor(prompt));
  session.SendText(out_name);
  session.SendKeys({"Enter"});
}

}  // namespace

TEST(PlayerInTerminal, MenusDAndHWriteTheSameProgram) {
  TempDir folder;
  std::string title(1920, ' ');
  // Eleven bytes replace eleven, so the title keeps its 1920 bytes.
  title.replace(0, 11, "Lied in C \xcd");
  WriteWholeFile("t.scn", title);
  WriteWholeFile("n.ntz", std::string("\x30\x30\x34\x37\x8f\x3c", 6));
  // An empty macro with one parameter makes nasm accept a `radix` line and emit nothing for it; -P
  // reads it in ahead of the source.
  WriteWholeFile("radix.mac", "%macro radix 1\n%endmacro\n");
  TmuxSession session(kBinary, folder.Path());
  ASSERT_TRUE(ReachMainMenu(session));

  RunWriter(session, "d", "Type in filename of .com file (e.g. c:\\tunmil\\lied.com)", "lied.com");
  ASSERT_TRUE(session.WaitFor("Q - Quit TUNEMILL 1.0"));
  RunWriter(session, "H", "IMPORTANT: \"prn\" output will be COPIOUS!", "lied.asm");
  ASSERT_TRUE(session.WaitFor("Q - Quit TUNEMILL 1.0"));

  std::string com = ReadWholeFile(folder.Path() / "lied.com");
  ASSERT_EQ(com.size(), 2509u);
  // The player's code fills bytes 0 to 500, so the title starts at offset 501.
  EXPECT_EQ(com.substr(0, 501), std::string(PlayerImage.begin(), PlayerImage.end()));
  EXPECT_EQ(com.substr(501, 11), "Lied in C \xcd");
  CommandResult nasm =
      RunCommand({"nasm", "-f", "bin", "-P", (folder.Path() / "radix.mac").string(), "-o",
                  (folder.Path() / "lied.bin").string(), (folder.Path() / "lied.asm").string()});
  ASSERT_EQ(nasm.status, 0);
  // The bin format adds no header, so the files can be compared whole.
  EXPECT_TRUE(ReadWholeFile(folder.Path() / "lied.bin") == com);

  session.SendKeys({"q"});
  EXPECT_EQ(session.WaitForExit(), 0);
}

TEST(PlayerInTerminal, AnUnwritableNameIsReportedAndTheMenuReturns) {
  TempDir folder;
  WriteWholeFile("t.scn", std::string(1920, ' '));
  WriteWholeFile("n.ntz", "\x30");
  TmuxSession session(kBinary, folder.Path());
  ASSERT_TRUE(ReachMainMenu(session));

  RunWriter(session, "D", ".com file", "nodir/lied.com");
  ASSERT_TRUE(session.WaitFor("Press ENTER to continue."));
  std::string screen = session.Capture();
  // The first name is the typed answer still on screen, the second belongs to the error message.
  EXPECT_NE(screen.find("nodir/lied.com\nError writing\nnodir/lied.com\nPress ENTER to continue."),
            std::string::npos)
      << screen;
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor("Q - Quit TUNEMILL 1.0"));
  session.SendKeys({"q"});
  EXPECT_EQ(session.WaitForExit(), 0);
}
