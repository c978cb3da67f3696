/*
 * Loads a small song into the note editor of the real program, run in tmux, and compares the drawn
 * screen row by row. Each step waits for a prompt or status line before it sends keys, so they
 * reach the screen they are meant for. The lengths of the song's groups decide the columns,
 * positions and times expected.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "support/fake_pc.h"
#include "support/tmux_session.h"

namespace {

const std::string kBinary = TUNEMILL_BINARY;

// Empty lines in between are kept, so rows[n] is screen line n.
std::vector<std::string> Rows(const std::string& screen) {
  std::vector<std::string> rows;
  std::istringstream lines(screen);
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  return rows;
}

}  // namespace

TEST(NoteEditorInTerminal, OpensAFileMovesThroughItAndGoesBackToTheMenu) {
  TempDir folder;
  // C4 for 8 Slots, E4 for 4, then the rest code twice.
  WriteWholeFile("song.ntz", std::string(8, '\x30') + std::string(4, '\x34') + "\x8f\x8f");
  TmuxSession session(kBinary, folder.Path());
  ASSERT_TRUE(session.WaitFor("press ENTER to continue..."));
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor("[y/n]?"));
  session.SendKeys({"n"});
  ASSERT_TRUE(session.WaitFor("Q - Quit TUNEMILL 1.0"));
  session.SendKeys({"B"});
  ASSERT_TRUE(session.WaitFor("Press ENTER to load \"notes\" from !!!!!!!!.NTZ"));
  session.SendText("song.ntz");
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor("mode=note  t=00:00.03125"));

  std::vector<std::string> rows = Rows(session.Capture());
  ASSERT_GE(rows.size(), 25u);
  EXPECT_EQ(rows[0], "B  ------------;;" + std::string(62, '-'));
  // Code 0x34 is 4 * 12 + 4, E of octave 4; three label columns and eight C slots put it at column
  // 11.
  EXPECT_EQ(rows[7], "E          4444");
  EXPECT_EQ(rows[11], "C  44444444");
  EXPECT_EQ(rows[12],
            "   |s-e---q-------h---------------wts-e---q-------h---------------wts-e---q----");
  EXPECT_EQ(rows[13],
            "[    1]      -       mode=note  t=00:00.03125 Numlck on/Capslck off! Middle C=4");
  EXPECT_EQ(rows[14], "song.ntz");
  EXPECT_EQ(rows[24].substr(0, 16), "   TUNEMILL 1.0 ");

  // One group right, then group mode: the staff starts at the cursor.
  session.SendKeys({"3", "5"});
  // The eight C slots put the next group at 9; its 4 slots of 1/32 s make 0.125 s.
  ASSERT_TRUE(session.WaitFor("[    9]      -       mode=group t=00:00.125"));
  rows = Rows(session.Capture());
  EXPECT_EQ(rows[7], "E  4444");
  EXPECT_EQ(rows[11], "C");
  // The right arrow's scan code is no command; 9 goes to the last note.
  session.SendKeys({"Right", "9"});
  // 8 + 4 + 2 = 14, and the time covers both rest slots.
  ASSERT_TRUE(session.WaitFor("[   14]      -       mode=group t=00:00.0625"));

  session.SendKeys({"Escape"});
  ASSERT_TRUE(session.WaitFor("Q - Quit TUNEMILL 1.0"));
  EXPECT_EQ(Rows(session.Capture())[0], "Main Menu");
  session.SendKeys({"q"});
  EXPECT_EQ(session.WaitForExit(), 0);
}
