/*
 * Starts the program in a terminal session, sends keys and waits for text on the screen, from the
 * opening screen through the instructions question to the main menu and the exit status. Each wait
 * comes before the next keys, so a key is sent only once its prompt is up. The last test runs the
 * binary with no such session and expects it to fail.
 */
#include <gtest/gtest.h>

#include "support/fake_pc.h"
#include "support/tmux_session.h"

namespace {

const std::string kBinary = TUNEMILL_BINARY;

}  // namespace

TEST(StartupInTerminal, ReachesTheMenuAndQuitsWithStatusZero) {
  TempDir folder;
  // Declared after the folder, so the session is destroyed first, while its folder object still
  // exists.
  TmuxSession session(kBinary, folder.Path());
  ASSERT_TRUE(session.WaitFor("press ENTER to continue..."));
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor("Do you need instructions [y/n]?"));
  // Neither x nor ENTER is y or n; the menu must still come up with both sent ahead of the n.
  session.SendKeys({"x", "Enter", "n"});
  ASSERT_TRUE(session.WaitFor("Q - Quit TUNEMILL 1.0"));
  std::string screen = session.Capture();
  // The cut starts at the screen's first character, so leftovers of the question above the menu
  // would fail the comparison.
  EXPECT_EQ(screen.substr(0, screen.find("Q - Quit")),
            "Main Menu\n\n"
            "A - \"Play\" keyboard like a piano\n\n"
            "B - Edit \"notes\" produced by the A command\n\n"
            "C - Edit title screen for the D command\n\n"
            "D - Create self-playing .COM file\n\n"
            "E - Create music for [Borland International's] TURBO PASCAL 4.0+\n\n"
            "F - Create music for [Microsoft's] BASIC [Quick BASIC, BASIC PDS]\n\n"
            "G - Create music for [MIX Software's] POWER C\n\n"
            "H - Create music for [Valdemoor's] A86 macro assembler\n\n"
            "I - Create \"sheet music\" to transcribe into \"standard\" sheet music\n\n"
            "J - \"Print\" blank, \"standard sheet music\" to write music transcription on\n\n");
  session.SendKeys({"q"});
  EXPECT_EQ(session.WaitForExit(), 0);
  // The menu stays on the terminal after the program has ended.
  EXPECT_NE(session.Capture().find("Q - Quit TUNEMILL 1.0"), std::string::npos);
}

TEST(StartupInTerminal, InstructionsNeedAnEnterForEveryPage) {
  TempDir folder;
  TmuxSession session(kBinary, folder.Path());
  ASSERT_TRUE(session.WaitFor("press ENTER to continue..."));
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor("[y/n]?"));
  session.SendKeys({"y"});
  ASSERT_TRUE(session.WaitFor("The \"t=\" status display shows the following:"));
  // Four letters ahead of the ENTER: if any key turned the page, they would run past the page
  // awaited next.
  session.SendText("skip");
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor("W or R command."));
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor("latest, fastest Pentium(tm) computer system."));
  session.SendText("more text");
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor("by TUNEMILL for this purpose]."));
  EXPECT_EQ(session.Capture().find("Main Menu"), std::string::npos);
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor("Q - Quit TUNEMILL 1.0"));
  session.SendKeys({"Q"});
  EXPECT_EQ(session.WaitForExit(), 0);
}

TEST(StartupInTerminal, RefusesToRunWithoutATerminal) {
  // A q at the menu ends with status 0, so 1 tells a refusal from a normal quit.
  CommandResult result = RunCommand({kBinary}, "q\n");
  EXPECT_EQ(result.status, 1);
}
