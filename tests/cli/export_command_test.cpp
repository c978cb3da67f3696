#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli/run_tunemill.h"
#include "shell/commands.h"
#include "support/fake_pc.h"

namespace fs = std::filesystem;

namespace {

// A title with the bytes LoadForOutput turns into spaces, a box character and a 0, and more
// than 1920 bytes; notes with runs, rests, codes above 143 and a stretch of every byte.
void WriteInputs() {
  std::string title(1925, ' ');
  for (size_t i = 0; i < title.size(); ++i) title[i] = static_cast<char>(32 + i % 90);
  title[3] = 7;
  title[80] = 13;
  title[81] = 10;
  title[500] = 8;
  title[700] = '\xcd';
  title[900] = 0;
  WriteWholeFile("t.scn", title);
  std::string notes;
  for (int run = 0; run < 300; ++run)
    notes += std::string(1 + run % 45, static_cast<char>(run % 150));
  for (int code = 0; code < 256; ++code) notes += static_cast<char>(code);
  notes += std::string(70, '\x8f');
  WriteWholeFile("n.ntz", notes);
}

struct FormatCase {
  std::string format;
  void (*menu_command)();
  std::vector<std::string> answers;  // to the menu's prompts; "OUT" is the output's name
  std::vector<std::string> args;     // after "export FORMAT"
};

const std::vector<FormatCase>& FormatCases() {
  static const std::vector<FormatCase> cases = {
      {"com", WriteComProgram, {"t.scn", "n.ntz", "OUT"}, {"--title", "t.scn", "n.ntz"}},
      {"pascal", WritePascalSource, {"t.scn", "n.ntz", "OUT"}, {"--title", "t.scn", "n.ntz"}},
      {"basic", WriteBasicSource, {"t.scn", "n.ntz", "OUT"}, {"--title", "t.scn", "n.ntz"}},
      {"c", WritePowerCSource, {"t.scn", "n.ntz", "OUT"}, {"--title", "t.scn", "n.ntz"}},
      {"a86", WriteA86Source, {"t.scn", "n.ntz", "OUT"}, {"--title", "t.scn", "n.ntz"}},
      {"sheet", WriteSheetMusic, {"n.ntz", "OUT"}, {"n.ntz"}},
      {"staff", WriteStaffPaper, {"OUT", "3"}, {"--pages", "3"}},
  };
  return cases;
}

std::vector<std::string> ExportArgs(const FormatCase& c, const std::string& output) {
  std::vector<std::string> args = {"export", c.format};
  args.insert(args.end(), c.args.begin(), c.args.end());
  args.insert(args.end(), {"-o", output});
  return args;
}

}  // namespace

TEST(ExportCommand, WritesExactlyWhatTheMenuWrites) {
  for (const FormatCase& c : FormatCases()) {
    SCOPED_TRACE("export " + c.format);
    FakePc pc;
    WriteInputs();
    for (const std::string& answer : c.answers)
      pc.keyboard.TypeLine(answer == "OUT" ? "menu.out" : answer);
    c.menu_command();
    ASSERT_EQ(pc.screen().BellCount(), 0u) << pc.ScreenText();
    std::string menu_output = ReadWholeFile("menu.out");
    ASSERT_FALSE(menu_output.empty());

    TunemillRun to_file = RunTunemill(ExportArgs(c, "cli.out"));
    EXPECT_EQ(to_file.status, 0) << to_file.err;
    EXPECT_EQ(to_file.out + to_file.err, "");
    EXPECT_TRUE(ReadWholeFile("cli.out") == menu_output);

    TunemillRun to_stdout = RunTunemill(ExportArgs(c, "-"));
    EXPECT_EQ(to_stdout.status, 0) << to_stdout.err;
    EXPECT_TRUE(to_stdout.out == menu_output);
  }
}

// The output is written beside the target and renamed into place: another name for the old
// file keeps the old content, and nothing else is left in the folder.
TEST(ExportCommand, ReplacesAnOlderOutputOnlyWhenTheNewOneIsComplete) {
  TempDir folder;
  WriteInputs();
  WriteWholeFile("out.com", "old program");
  chmod("out.com", 0640);
  fs::create_hard_link("out.com", "old.com");
  TunemillRun run = RunTunemill({"export", "com", "--title", "t.scn", "n.ntz", "-o", "out.com"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadWholeFile("old.com"), "old program");
  EXPECT_EQ(ReadWholeFile("out.com").substr(0, 4), "\x90\x90\x90\x90");
  EXPECT_EQ(fs::status("out.com").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 4);
}

// A file error names the file and the system's reason, exit 1; the output, old or new, is
// untouched and no temporary file stays behind.
TEST(ExportCommand, FileErrorsNameTheFileAndLeaveTheOutputAlone) {
  TempDir folder;
  WriteInputs();
  WriteWholeFile("short.scn", std::string(1919, ' '));
  WriteWholeFile("empty.ntz", "");
  fs::create_directory("folder.ntz");
  WriteWholeFile("out.txt", "old");
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"export", "com", "--title", "t.scn", "song.ntz", "-o", "out.txt"},
       "tunemill: song.ntz: No such file or directory\n"},
      {{"export", "a86", "--title", "nothing.scn", "n.ntz", "-o", "out.txt"},
       "tunemill: nothing.scn: No such file or directory\n"},
      {{"export", "pascal", "--title", "short.scn", "n.ntz", "-o", "out.txt"},
       "tunemill: short.scn: not a title screen: it has fewer than 1920 bytes\n"},
      {{"export", "basic", "--title", "t.scn", "empty.ntz", "-o", "out.txt"},
       "tunemill: empty.ntz: empty note file\n"},
      {{"export", "sheet", "empty.ntz", "-o", "out.txt"}, "tunemill: empty.ntz: empty note file\n"},
      {{"export", "c", "--title", "t.scn", "folder.ntz", "-o", "out.txt"},
       "tunemill: folder.ntz: Is a directory\n"},
      {{"export", "com", "--title", "t.scn", "n.ntz", "-o", "no/such/folder.com"},
       "tunemill: no/such/folder.com: No such file or directory\n"},
      {{"export", "staff", "--pages", "2", "-o", "/dev/full"},
       "tunemill: /dev/full: No space left on device\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    TunemillRun run = RunTunemill(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.error);
  }
  EXPECT_EQ(ReadWholeFile("out.txt"), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 6);
}

// A link that loops is an output that cannot be written, and stays the link it was.
TEST(ExportCommand, ALinkThatLoopsIsAWriteFailure) {
  TempDir folder;
  WriteInputs();
  fs::create_symlink("other", "loop");
  fs::create_symlink("loop", "other");
  TunemillRun run = RunTunemill({"export", "sheet", "n.ntz", "-o", "loop"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "tunemill: loop: Too many levels of symbolic links\n");
  EXPECT_TRUE(fs::is_symlink("loop"));
  EXPECT_TRUE(fs::is_symlink("other"));
}

// The command line's names are files: "prn" is not the printer there, and a name beyond
// ASCII reaches the system as it was given.
TEST(ExportCommand, NamesAreTakenAsFiles) {
  TempDir folder;
  WriteInputs();
  fs::copy_file("n.ntz", "Lied \xc3\xbc.ntz");
  TunemillRun run = RunTunemill({"export", "sheet", "Lied \xc3\xbc.ntz", "-o", "prn"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string listing = ReadWholeFile("prn");
  EXPECT_NE(listing.find("\r\nLied \xc3\xbc.ntz\r\n"), std::string::npos);
}

// A tune longer than a format keeps is cut, and standard error says so; a tune that fits
// exactly says nothing.
TEST(ExportCommand, SaysWhenAFormatKeepsFewerNotesThanTheTuneHas) {
  TempDir folder;
  WriteInputs();
  WriteWholeFile("60514.ntz", std::string(60514, '\x30'));
  WriteWholeFile("60515.ntz", std::string(60515, '\x30'));
  WriteWholeFile("62516.ntz", std::string(62516, '\x30'));
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string cut_60514 = ": only the first 60514 notes are used: the file holds more\n";
  const std::vector<Case> cases = {
      {{"export", "com", "--title", "t.scn", "60514.ntz", "-o", "out"}, ""},
      {{"export", "com", "--title", "t.scn", "60515.ntz", "-o", "out"},
       "tunemill: 60515.ntz" + cut_60514},
      {{"export", "a86", "--title", "t.scn", "62516.ntz", "-o", "out"},
       "tunemill: 62516.ntz" + cut_60514},
      {{"export", "sheet", "60515.ntz", "-o", "out"}, ""},
      {{"export", "sheet", "62516.ntz", "-o", "out"},
       "tunemill: 62516.ntz: only the first 62515 notes are used: the file holds more\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[c.args.size() - 3]);
    TunemillRun run = RunTunemill(c.args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, c.err);
  }
}

// The command line opens a FIFO as the shell's redirections do, waiting for the reader that
// comes after it.
TEST(ExportCommand, WaitsForTheReaderOfAFifo) {
  TempDir folder;
  WriteInputs();
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  TunemillRun run{};
  std::thread writer([&] { run = RunTunemill({"export", "sheet", "n.ntz", "-o", "pipe"}); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the writer is there first
  const std::string received = ReadWholeFile("pipe");
  writer.join();
  EXPECT_EQ(run.status, 0) << run.err;
  RunTunemill({"export", "sheet", "n.ntz", "-o", "listing.sco"});
  EXPECT_EQ(received, ReadWholeFile("listing.sco"));
}
