/*
 * Runs the command that writes the player program as assembler source and checks the text it
 * makes: on disk, through a printer command and after assembly by nasm. Files t.scn and n.ntz hold
 * the title and the notes, and the answers to the prompts are queued before the command starts.
 * The source is two header lines followed by one db line per program byte, so byte n of the
 * program stands in lines[2 + n]. The program itself is 501 bytes of player image, 1920 of title,
 * the credit line, a zero, and the notes between two bytes of 144.
 */
#include <gtest/gtest.h>

#include <vector>

#include "player/player_image.h"
#include "shell/commands.h"
#include "shell/workspace.h"
#include "support/fake_pc.h"
#include "support/tmux_session.h"

namespace {

// Menu H over the title screen t.scn and the note file n.ntz.
void RunA86Writer(FakePc& pc, std::string_view asm_name) {
  pc.keyboard.TypeLine("t.scn");
  pc.keyboard.TypeLine("n.ntz");
  pc.keyboard.TypeLine(asm_name);
  WriteA86Source();
}

// The lines of a text in which every line, the last one included, ends with CR LF.
std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    // Text without a closing CR LF fails the test here and is left out of the result: "a", CR LF,
    // "b" gives only "a".
    if (end == std::string::npos) {
      ADD_FAILURE() << "text after the last CR LF: " << text.substr(start);
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

}  // namespace

TEST(A86Writer, OneNoteOfCode60GivesOneDbLinePerProgramByte) {
  FakePc pc;
  std::string title(1920, ' ');
  title[0] = '\xcd';
  WriteWholeFile("t.scn", title);
  WriteWholeFile("n.ntz", "\x3c");
  RunA86Writer(pc, "lied.asm");

  std::vector<std::string> lines = CrLfLines(ReadWholeFile("lied.asm"));
  // The 2 header lines and 501 + 1920 + 79 + 4 = 2504 program bytes.
  ASSERT_EQ(lines.size(), 2506u);
  EXPECT_EQ(lines[0], ";" + std::string(CreditLine));
  EXPECT_EQ(lines[0].size(), 80u);
  EXPECT_EQ(lines[1], "radix 10");
  const std::vector<std::string> image_head = {"db 144", "db 144", "db 144", "db 144",
                                               "db 184", "db 64",  "db 0"};
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 9), image_head);
  // 65009 is 253 * 256 + 241. The high bytes of the 144 divisors start at 213 and the low bytes at
  // 357, which is 213 + 144, so code 143's low byte is the last of the image, at 500.
  EXPECT_EQ(lines[2 + 213], "db 253");       // high byte of code 0's divisor 65009
  EXPECT_EQ(lines[2 + 357 + 143], "db 18");  // low byte of code 143's divisor
  EXPECT_EQ(lines[503], "db 205");           // the title from line 504
  EXPECT_EQ(lines[504], "db 32");
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{"db 144", "db 60", "db 144"}));
  // CrLfLines splits only at the pair, so a lone CR or LF would still be inside a line.
  for (size_t i = 2; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i].find_first_of("\r\n"), std::string::npos) << "line " << i + 1;
  }

  EXPECT_EQ(pc.Row(5), "Type in filename of .asm file (e.g. c:\\tunmil\\lied.asm)");
  EXPECT_EQ(pc.Row(6), "To send output to READY printer capable of CONTINUOUS printing and");
  EXPECT_EQ(pc.Row(7), "\"filled\" with PLENTY of paper, use the filename: prn");
  EXPECT_EQ(pc.Row(8), "IMPORTANT: \"prn\" output will be COPIOUS!");
  EXPECT_EQ(pc.Row(9), "lied.asm");
  EXPECT_EQ(pc.Row(10), "");
  EXPECT_EQ(pc.screen().BellCount(), 0u);
  EXPECT_EQ(pc.keyboard.Left(), 0u);
}

TEST(A86Writer, ThePrinterGetsTheWholeText) {
  FakePc pc;
  WriteWholeFile("t.scn", std::string(1920, ' '));
  WriteWholeFile("n.ntz", "\x3c");
  WriteWholeFile("fake-lp", "#!/bin/sh\ncat > printed\n");
  std::filesystem::permissions("fake-lp", std::filesystem::perms::owner_all);
  std::string saved_command = Machine().printer_command;
  Machine().printer_command = (pc.folder.Path() / "fake-lp").string();
  RunA86Writer(pc, "PRN");
  Machine().printer_command = saved_command;
  // The same title and notes go to a plain file, the yardstick for what the printer command
  // received.
  RunA86Writer(pc, "disk.asm");
  EXPECT_EQ(ReadWholeFile("printed"), ReadWholeFile("disk.asm"));
  EXPECT_EQ(pc.screen().BellCount(), 0u);
}

// nasm has no "radix"; a macro that takes the line and expands to nothing stands for it,
// decimal being nasm's own default, so the generated text goes to nasm unchanged.
TEST(A86Writer, NasmAssemblesTheSourceIntoTheComProgramByteForByte) {
  ASSERT_EQ(RunCommand({"nasm", "-v"}).status, 0) << "nasm is needed: scripts/deps.sh test";
  std::string title(1920, '\0');
  for (size_t i = 0; i < title.size(); ++i) title[i] = static_cast<char>(i % 256);
  std::string all_codes;
  // Codes run from 0 to 159, each three times in a row, so those above 143 are covered too.
  for (int i = 0; i < 60514; ++i) all_codes += static_cast<char>(i / 3 % 160);
  struct Case {
    const char* what;
    std::string notes;
  };
  const Case cases[] = {{"one note", "\x30"}, {"a full note area", all_codes}};
  for (const Case& c : cases) {
    FakePc pc;
    WriteWholeFile("t.scn", title);
    WriteWholeFile("n.ntz", c.notes);
    WriteWholeFile("radix.mac", "%macro radix 1\n%endmacro\n");
    RunA86Writer(pc, "lied.asm");
    pc.keyboard.TypeLine("t.scn");
    pc.keyboard.TypeLine("n.ntz");
    pc.keyboard.TypeLine("lied.com");
    WriteComProgram();

    CommandResult nasm = RunCommand(
        {"nasm", "-f", "bin", "-Werror", "-P", "radix.mac", "-o", "lied.bin", "lied.asm"});
    ASSERT_EQ(nasm.status, 0) << c.what;
    std::string com = ReadWholeFile("lied.com");
    EXPECT_EQ(com.size(), 2503 + c.notes.size()) << c.what;
    // Compared inside EXPECT_TRUE, so a mismatch names the case without printing up to 63017
    // bytes.
    EXPECT_TRUE(ReadWholeFile("lied.bin") == com) << c.what;
  }
}
