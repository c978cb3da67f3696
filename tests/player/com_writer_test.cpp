/*
 * Runs the command that writes the player as a .com program and compares the file with its
 * expected layout, byte for byte. The names of the title, the notes and the program are queued as
 * typed lines, in the order in which the command asks for them. Further tests vary the input: too
 * many notes, a longer old file under the program's name, and a title that cannot be read.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "player/player_image.h"
#include "shell/commands.h"
#include "shell/workspace.h"
#include "support/fake_pc.h"

namespace {

const std::string kImage(PlayerImage.begin(), PlayerImage.end());

// Menu D over the title screen t.scn and the note file n.ntz.
void RunComWriter(FakePc& pc, std::string_view com_name) {
  pc.keyboard.TypeLine("t.scn");
  pc.keyboard.TypeLine("n.ntz");
  pc.keyboard.TypeLine(com_name);
  WriteComProgram();
}

}  // namespace

TEST(ComWriter, OneNoteMakesThePlayerFollowedByTheOutputLayout) {
  FakePc pc;
  std::string title(1920, 'T');
  title[5] = 13;
  title[6] = '\xcd';
  title[99] = 0;  // ends the text the player shows, but is written as it stands
  WriteWholeFile("t.scn", title);
  WriteWholeFile("n.ntz", "\x30");
  RunComWriter(pc, "x.com");

  std::string program = ReadWholeFile("x.com");
  ASSERT_EQ(program.size(), 2504u);
  std::string shown_title = title;
  // The carriage return at 5 becomes a space in the program, while byte 205 and the zero stay.
  shown_title[5] = ' ';
  // The last string needs its length of 4, as it starts with a zero byte that would otherwise end
  // it.
  EXPECT_EQ(program,
            kImage + shown_title + std::string(CreditLine) + std::string("\0\x90\x30\x90", 4));
  EXPECT_EQ(program.substr(2501), "\x90\x30\x90");
  EXPECT_EQ(program[501 + 99], '\0');

  EXPECT_EQ(pc.Row(5), "Type in filename of .com file (e.g. c:\\tunmil\\lied.com)");
  EXPECT_EQ(pc.Row(6), "x.com");
  EXPECT_EQ(pc.Row(7), "");
  EXPECT_EQ(pc.screen().BellCount(), 0u);
  EXPECT_EQ(pc.keyboard.Left(), 0u);
}

TEST(ComWriter, AFullNoteAreaMakesA63017ByteProgram) {
  FakePc pc;
  WriteWholeFile("t.scn", std::string(1920, ' '));
  // One byte more than the program takes: 2503 + 60514 = 63017, so the last one is dropped.
  std::string notes(60515, '\0');
  for (size_t i = 0; i < notes.size(); ++i) notes[i] = static_cast<char>(i * 7 % 256);
  WriteWholeFile("n.ntz", notes);
  RunComWriter(pc, "full.com");

  std::string program = ReadWholeFile("full.com");
  ASSERT_EQ(program.size(), 63017u);
  for (size_t i = 0; i < 60514; ++i) {
    auto code = static_cast<uint8_t>(notes[i]);
    // Codes above 143 are written as 143, so 144 stands only before and after the notes.
    ASSERT_EQ(static_cast<uint8_t>(program[2502 + i]), std::min<uint8_t>(code, 143)) << i;
  }
  EXPECT_EQ(static_cast<uint8_t>(program.back()), 144);
}

TEST(ComWriter, TheNameIsUsedAsTypedAndAnOldFileIsCutToTheNewProgram) {
  FakePc pc;
  WriteWholeFile("t.scn", std::string(1920, ' '));
  WriteWholeFile("n.ntz", "\x30");
  // Longer than the 2504 bytes to come, so an old tail left in place would show in the size.
  WriteWholeFile("lied", std::string(70000, 'x'));
  RunComWriter(pc, "lied");
  EXPECT_EQ(ReadWholeFile("lied").size(), 2504u);
  EXPECT_FALSE(std::filesystem::exists("lied.com"));
}

TEST(ComWriter, AReadFailureEndsTheCommandBeforeTheProgramIsNamed) {
  FakePc pc;
  WriteWholeFile("n.ntz", "\x30");
  pc.keyboard.TypeLine("missing.scn");
  pc.keyboard.TypeLine("");  // answers the report
  WriteComProgram();
  EXPECT_EQ(pc.Row(3), "Error reading");
  EXPECT_EQ(pc.Row(4), "missing.scn");
  EXPECT_EQ(pc.ScreenText().find(".com file"), std::string::npos);
  EXPECT_EQ(pc.keyboard.Left(), 0u);
}
