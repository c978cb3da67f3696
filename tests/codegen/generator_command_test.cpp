/*
 * Runs the Turbo Pascal, BASIC and Power C commands through the outcomes they share: an output
 * that cannot be written, a note file that cannot be loaded, an old file in the way, the printer
 * and the screen. Answers are typed ahead, because the command reads them from the fake keyboard
 * while it runs. Afterwards the screen rows, the bell count and the files show which way it went.
 */
#include "codegen/generator_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "codegen/generator_test_support.h"
#include "platform/machine.h"
#include "shell/commands.h"

namespace {

struct Generator {
  const char* name;
  void (*command)();
  // The program's last line without its CR LF but with any leading space, as it must stand both in
  // a file and on the screen.
  const char* last_line;
};

const Generator kGenerators[] = {
    {"Turbo Pascal", WritePascalSource, "end."},
    {"BASIC", WriteBasicSource, " end"},
    {"Power C", WritePowerCSource, "}"},
};

// The printer for one test: a script in place of `lp`, put back afterwards.
class FakePrinter {
 public:
  explicit FakePrinter(std::string_view script) {
    WriteWholeFile("fake-lp", "#!/bin/sh\n" + std::string(script) + "\n");
    std::filesystem::permissions("fake-lp", std::filesystem::perms::owner_all);
    // Machine() outlives this object, so the old command is kept before it is replaced.
    saved_ = Machine().printer_command;
    Machine().printer_command = (std::filesystem::current_path() / "fake-lp").string();
  }
  ~FakePrinter() { Machine().printer_command = saved_; }

 private:
  std::string saved_;
};

// Answers the prompts of a command that will fail while writing, and the report after it.
void GenerateFailing(FakePc& pc, const Generator& generator, std::string_view notes,
                     const std::string& output_name) {
  WriteWholeFile("title.scn", BlankTitle());
  WriteWholeFile("notes.ntz", notes);
  pc.keyboard.TypeLine("title.scn");
  pc.keyboard.TypeLine("notes.ntz");
  pc.keyboard.TypeLine(output_name);
  // This ENTER answers the error report. Had the command ended without a report, the line would
  // stay unread and the count below would not be 0.
  pc.keyboard.TypeLine("");
  generator.command();
  EXPECT_EQ(pc.keyboard.Left(), 0u) << generator.name;
}

}  // namespace

TEST(SourceGenerators, WriteFailuresAreReportedWithTheOutputName) {
  for (const Generator& generator : kGenerators) {
    // The first name fails when the file is opened. /dev/full opens but refuses the data as a full
    // disk does, so a short text may fail only when it is flushed or closed.
    for (const char* output_name : {"no-such-folder/out.txt", "/dev/full"}) {
      FakePc pc;
      GenerateFailing(pc, generator, "\x3c", output_name);
      EXPECT_EQ(pc.Row(9), "Error writing") << generator.name << " " << output_name;
      EXPECT_EQ(pc.Row(10), output_name) << generator.name;
      EXPECT_EQ(pc.Row(11), "Press ENTER to continue.") << generator.name;
      EXPECT_EQ(pc.screen().BellCount(), 1u) << generator.name;
    }
  }
}

TEST(SourceGenerators, AFailedLoadEndsTheCommandBeforeTheOutputPrompt) {
  for (const Generator& generator : kGenerators) {
    FakePc pc;
    WriteWholeFile("title.scn", BlankTitle());
    WriteWholeFile("empty.ntz", "");
    pc.keyboard.TypeLine("title.scn");
    pc.keyboard.TypeLine("empty.ntz");
    // An empty line is also a valid output name, so the key count alone cannot tell the report
    // from the output prompt. Row 5 can: that prompt would start there.
    pc.keyboard.TypeLine("");
    generator.command();
    EXPECT_EQ(pc.Row(5), "Error reading") << generator.name;
    EXPECT_EQ(pc.Row(8), "") << generator.name;
    EXPECT_EQ(pc.keyboard.Left(), 0u) << generator.name;
  }
}

TEST(SourceGenerators, AnOldFileIsTruncated) {
  for (const Generator& generator : kGenerators) {
    FakePc pc;
    // Far longer than the new program, so writing over it without truncating would leave a tail of
    // x.
    WriteWholeFile("out.txt", std::string(300000, 'x'));
    std::string text = Generate(pc, generator.command, BlankTitle(), "\x3c");
    EXPECT_TRUE(text.ends_with(std::string(generator.last_line) + "\r\n")) << generator.name;
    EXPECT_EQ(text.find("xxxx"), std::string::npos) << generator.name;
  }
}

TEST(SourceGenerators, ThePrinterGetsTheSameText) {
  for (const Generator& generator : kGenerators) {
    FakePc pc;
    FakePrinter printer("cat > printed.txt");
    std::string notes = std::string(100, '\x3c') + std::string(5, '\x30');
    std::string text = Generate(pc, generator.command, TrickyTitle(), notes);
    // Nothing may turn up under the file name prn. The script's output is compared right
    // afterwards, so the command must not return before the printer has finished.
    EXPECT_EQ(Generate(pc, generator.command, TrickyTitle(), notes, "prn"), "");
    EXPECT_EQ(ReadWholeFile("printed.txt"), text) << generator.name;
  }
}

// A printer that gives up part-way: the text it took stays, and the command says so.
TEST(SourceGenerators, APrinterThatStopsIsAWriteFailure) {
  for (const Generator& generator : kGenerators) {
    FakePc pc;
    FakePrinter printer("head -c 5000 > printed.txt");
    std::string notes;
    // Alternating codes make 60514 runs of one slot, each with its own sound statement. In BASIC
    // that is 15 bytes each, over 900,000 in all, so the text is far from written when the script
    // stops at 5000 bytes.
    for (int i = 0; i < 60514; ++i) notes += i % 2 == 0 ? '\x3c' : '\x30';
    std::string text = Generate(pc, generator.command, BlankTitle(), notes);
    GenerateFailing(pc, generator, notes, "prn");
    EXPECT_EQ(pc.Row(9), "Error writing") << generator.name;
    EXPECT_EQ(pc.Row(10), "prn") << generator.name;
    EXPECT_EQ(ReadWholeFile("printed.txt"), text.substr(0, 5000)) << generator.name;
  }
}

TEST(SourceGenerators, AnEmptyNameWritesTheTextToTheScreen) {
  for (const Generator& generator : kGenerators) {
    FakePc pc;
    WriteWholeFile("title.scn", BlankTitle());
    WriteWholeFile("notes.ntz", "\x3c");
    pc.keyboard.TypeLine("title.scn");
    pc.keyboard.TypeLine("notes.ntz");
    pc.keyboard.TypeLine("");
    generator.command();
    // The last line and its CR LF: the text has scrolled up to end on row 24.
    EXPECT_EQ(pc.Row(24), generator.last_line) << generator.name;
    EXPECT_EQ(pc.Row(25), "") << generator.name;
    EXPECT_EQ(pc.screen().BellCount(), 0u) << generator.name;
  }
}
