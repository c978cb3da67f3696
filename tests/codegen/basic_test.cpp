#include "codegen/basic.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "codegen/generator_test_support.h"
#include "shell/commands.h"

namespace {

const std::vector<std::string> kHead = {
    "' This program was made by TUNEMILL 1.0",
    "",
    "on error goto cont",
    "",
    "' write title screen",
    "  screen 0,1",
    "cont:",
    "  cls",
    "  locate 1,1,0",
    "",
};

const std::vector<std::string> kEnd = {"", "", "  cls", " locate 1,1,1", " end"};

// What a BASIC interpreter would make of the program: the text its print statements put on
// the screen and the SOUND calls as "frequency,ticks". Any other line in those parts is an
// error, as is a string holding a double quote, a control code or a byte from 127 up.
struct BasicRun {
  std::string printed;
  std::vector<std::string> sounds;
};

BasicRun Interpret(const std::vector<std::string>& lines) {
  BasicRun result;
  static const std::regex kPrintString(R"re(print "([ !#-~]*)";)re");
  static const std::regex kPrintCode(R"(print chr\$\(([1-9][0-9]*)\);)");
  static const std::regex kSound(R"(  sound ([1-9][0-9]*),([1-9][0-9]*))");
  size_t i = kHead.size();
  std::smatch match;
  for (; i < lines.size() && !lines[i].empty(); ++i) {
    if (std::regex_match(lines[i], match, kPrintString)) {
      result.printed += match[1].str();
    } else if (std::regex_match(lines[i], match, kPrintCode) && std::stoi(match[1].str()) < 256) {
      result.printed += static_cast<char>(std::stoi(match[1].str()));
    } else {
      ADD_FAILURE() << "not a print statement: " << lines[i];
    }
  }
  EXPECT_EQ(
      std::vector<std::string>(lines.begin() + static_cast<long>(i),
                               lines.begin() + static_cast<long>(std::min(i + 3, lines.size()))),
      (std::vector<std::string>{"", "' music below", ""}));
  for (i += 3; i < lines.size() && !lines[i].empty(); ++i) {
    if (std::regex_match(lines[i], match, kSound)) {
      result.sounds.push_back(match[1].str() + "," + match[2].str());
    } else {
      ADD_FAILURE() << "not a sound statement: " << lines[i];
    }
  }
  return result;
}

}  // namespace

TEST(Basic, PromptsThenWritesTheHeadTheRowsAndTheEnd) {
  FakePc pc;
  std::string text = Generate(pc, WriteBasicSource, BlankTitle(), "\x3c", "lied.bas");
  EXPECT_EQ(pc.Row(5), "Type in filename of .bas file (e.g. c:\\tunmil\\lied.bas)");
  EXPECT_EQ(pc.Row(6), "To send output to READY printer capable of CONTINUOUS printing and");
  EXPECT_EQ(pc.Row(7), "\"filled\" with PLENTY of paper, use the filename: prn");
  EXPECT_EQ(pc.Row(8), "lied.bas");
  EXPECT_EQ(pc.Row(9), "");

  // 24 rows: the CreditLine is not printed.
  std::vector<std::string> expected = kHead;
  for (int row = 1; row <= 24; ++row) expected.push_back("print \"" + std::string(80, ' ') + "\";");
  for (const char* line : {"", "' music below", "", "  sound 523,1"}) expected.push_back(line);
  expected.insert(expected.end(), kEnd.begin(), kEnd.end());
  EXPECT_EQ(CrLfLines(text), expected);
}

TEST(Basic, TitleBytesBecomeStringsOrCodes) {
  FakePc pc;
  std::string title = BlankTitle();
  const std::string row1 = "\"a'\xcd\x01";
  title.replace(0, row1.size(), row1);
  title[79] = '\0';
  title[80] = '\x0d';  // a space by now
  title[159] = '\x7f';
  std::vector<std::string> lines = CrLfLines(Generate(pc, WriteBasicSource, title, "\x3c"));
  const std::vector<std::string> expected = {
      "print \"\";",
      "print chr$(34);",
      "print \"a'\";",
      "print chr$(205);",
      "print \"\";",
      "print chr$(1);",
      "print \"" + std::string(74, ' ') + "\";",
      "print \"" + std::string(79, ' ') + "\";",
      "print chr$(127);",
      "print \"\";",
  };
  ASSERT_GE(lines.size(), kHead.size() + expected.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin() + kHead.size(),
                                     lines.begin() + kHead.size() + expected.size()),
            expected);
}

TEST(Basic, DurationsRoundToTheNearestTickAndTonesStayInRange) {
  struct Case {
    std::string notes;
    std::vector<std::string> sounds;
  };
  // Runs of 1, 2, 3, 4, 5, 8 and 32 slots on alternating codes; then the clamps; then the
  // longest run there can be.
  std::string lengths;
  int length_list[] = {1, 2, 3, 4, 5, 8, 32};
  for (int i = 0; i < 7; ++i) lengths += std::string(length_list[i], i % 2 == 0 ? '\x3c' : '\x30');
  const Case cases[] = {
      {lengths, {"523,1", "261,1", "523,2", "261,2", "523,3", "261,5", "523,18"}},
      {std::string("\x00\x0e\x0f\x10\x83\x84\x8f\xc8\x8f\x05", 10),
       {"38,1", "38,1", "38,1", "41,1", "31608,1", "31608,1", "31608,2", "38,1"}},
      {std::string(60514, '\x3c'), {"523,34418"}},
  };
  for (const Case& c : cases) {
    FakePc pc;
    EXPECT_EQ(Interpret(CrLfLines(Generate(pc, WriteBasicSource, BlankTitle(), c.notes))).sounds,
              c.sounds)
        << c.notes.size() << " notes";
  }
}

// No BASIC to be had: the reader above plays its part. What the program prints must be the
// 24 title rows as loaded, and its SOUND calls the runs.
TEST(Basic, AReaderOfTheProgramGetsBackTheTitleAndTheTones) {
  FakePc pc;
  std::string notes = std::string(3, '\x3c') + std::string(40000, '\x8f') + '\x00' +
                      std::string(5, '\x30') + std::string(2, '\xc8');
  BasicRun run = Interpret(CrLfLines(Generate(pc, WriteBasicSource, TrickyTitle(), notes)));
  EXPECT_EQ(run.printed, ShownTitle(24));
  EXPECT_EQ(run.sounds,
            (std::vector<std::string>{"523,2", "31608,22751", "38,1", "261,3", "31608,1"}));
}
