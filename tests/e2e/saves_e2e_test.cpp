// Saves that fail in a real terminal: the editor and its work stay, and no prompt hangs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_pc.h"
#include "support/tmux_session.h"

namespace fs = std::filesystem;

namespace {

const std::string kBinary = TUNEMILL_BINARY;

// A tmpfs of one 4 KiB page, mounted while it lives: a disk that is full once a small file
// is on it. Mounting needs root (or a user namespace that allows it).
class FullDisk {
 public:
  explicit FullDisk(const fs::path& where) : path_(where) {
    fs::create_directory(path_);
    result_ = RunCommand({"mount", "-t", "tmpfs", "-o", "size=4k", "tmpfs", path_.string()});
  }
  ~FullDisk() {
    if (Mounted()) RunCommand({"umount", "-l", path_.string()});
  }
  bool Mounted() const { return result_.status == 0; }
  bool Grow() {
    return RunCommand({"mount", "-o", "remount,size=64k", path_.string()}).status == 0;
  }
  const std::string& Why() const { return result_.output; }

 private:
  fs::path path_;
  CommandResult result_;
};

bool FillUp(const fs::path& file) {
  std::string bytes(8192, 'x');
  WriteWholeFile(file, bytes);  // cut short by the full disk
  return fs::exists(file);
}

}  // namespace

// TAB to a full disk reports the failure; after ENTER the editor is back with the change,
// which a TAB saves once the disk has room again.
TEST(SavesInTerminal, TabToAFullDiskKeepsTheEditsAndTheEditor) {
  TempDir folder;
  FullDisk disk(folder.Path() / "full");
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here: " << disk.Why();
  WriteWholeFile("full/song.ntz", std::string(8, '\x30') + std::string(8, '\x34'));
  ASSERT_TRUE(FillUp("full/filler"));

  TmuxSession session(kBinary, folder.Path());
  ASSERT_TRUE(OpenNoteEditor(session, "full/song.ntz"));
  session.SendKeys({"8"});  // C4 to C#4 under the cursor
  ASSERT_TRUE(session.WaitFor("C# 4"));
  session.SendKeys({"Tab"});
  ASSERT_TRUE(session.WaitFor("Error writing\nfull/song.ntz\nPress ENTER to continue."));
  EXPECT_EQ(ReadWholeFile("full/song.ntz"), std::string(8, '\x30') + std::string(8, '\x34'));
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor("COMMAND SUMMARY:"));
  std::string screen = session.Capture();
  EXPECT_EQ(ScreenRow(screen, 11), "C# 4" + std::string(75, '-'));
  EXPECT_EQ(ScreenRow(screen, 12), "C   4444444");
  EXPECT_EQ(ScreenRow(screen, 15), "full/song.ntz");

  // The new copy is written beside the old one: the disk needs room for both.
  fs::remove("full/filler");
  ASSERT_TRUE(disk.Grow());
  session.SendKeys({"Tab"});
  const std::string saved = "\x31" + std::string(7, '\x30') + std::string(8, '\x34');
  for (int i = 0; i < 100 && ReadWholeFile("full/song.ntz") != saved; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(ReadWholeFile("full/song.ntz"), saved);
  EXPECT_EQ(ScreenRow(session.Capture(), 15), "full/song.ntz");
  EXPECT_EQ(std::distance(fs::directory_iterator("full"), fs::directory_iterator()), 1);
  session.SendKeys({"Escape"});
  ASSERT_TRUE(session.WaitFor("Q - Quit TUNEMILL 1.0"));
  session.SendKeys({"q"});
  EXPECT_EQ(session.WaitForExit(), 0);
}

// A FIFO that nobody has open at the other end, named at the prompts: loading reads it as
// empty, writing fails at once, and the program goes on answering keys.
TEST(SavesInTerminal, AFifoWithoutAPeerNeverHangsAPrompt) {
  TempDir folder;
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  TmuxSession session(kBinary, folder.Path());

  // B: the FIFO loads as an empty file, one C of octave 0; TAB then writes to it.
  ASSERT_TRUE(OpenNoteEditor(session, "pipe"));
  EXPECT_EQ(ScreenRow(session.Capture(), 12), "C  0");
  session.SendKeys({"Tab"});
  ASSERT_TRUE(session.WaitFor("Error writing\npipe\nPress ENTER to continue."));
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor("COMMAND SUMMARY:"));
  // W of the one note to it, R of it: the first fails, the second inserts nothing.
  session.SendKeys({"B", "K", "W"});
  session.SendText("pipe");
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor("Error writing\npipe\nPress ENTER to continue."));
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor("COMMAND SUMMARY:"));
  session.SendKeys({"R"});
  session.SendText("pipe");
  session.SendKeys({"Enter", "Escape"});
  ASSERT_TRUE(session.WaitFor("Q - Quit TUNEMILL 1.0"));

  // C: fewer than 1920 bytes.
  session.SendKeys({"C"});
  ASSERT_TRUE(session.WaitFor("Press ENTER to load \"screen\" from !!!!!!!!.SCN"));
  session.SendText("pipe");
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor("Error reading\npipe\nPress ENTER to continue."));
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor("Q - Quit TUNEMILL 1.0"));

  // J: the output cannot be opened.
  session.SendKeys({"J"});
  ASSERT_TRUE(session.WaitFor("use the filename: prn"));
  session.SendText("pipe");
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor("Error writing\npipe\nPress ENTER to continue."));
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor("Q - Quit TUNEMILL 1.0"));
  session.SendKeys({"q"});
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_TRUE(fs::is_fifo("pipe"));
}

// Piano mode: a FIFO as the file to save in says why above the prompt and asks again; the
// default still saves.
TEST(SavesInTerminal, PianoModeSaysWhyASaveFailed) {
  TempDir folder;
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  // No local session: the key port is the terminal's, whatever the machine has.
  TmuxSession session("SSH_CONNECTION='127.0.0.1 1 127.0.0.1 22' " + ShellQuote(kBinary),
                      folder.Path());
  ASSERT_TRUE(ReachMainMenu(session));
  session.SendKeys({"A"});
  ASSERT_TRUE(session.WaitFor("Press ESC to leave \"piano\" mode [this may occur automatically]"));
  session.SendKeys({"Escape"});
  ASSERT_TRUE(session.WaitFor("Press ENTER to save \"notes\" in !!!!!!!!.NTZ"));
  session.SendText("pipe");
  session.SendKeys({"Enter"});
  ASSERT_TRUE(
      session.WaitFor("Error writing pipe: No such device or address\n"
                      "Type in filename to save \"notes\" to (e.g. c:\\tunmil\\lied.ntz)\n"
                      "Press ENTER to save \"notes\" in !!!!!!!!.NTZ"));
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor("Q - Quit TUNEMILL 1.0"));
  EXPECT_TRUE(fs::exists("!!!!!!!!.NTZ"));
  session.SendKeys({"q"});
  EXPECT_EQ(session.WaitForExit(), 0);
}

// SIGTERM while J writes 32767 pages (83 MB): the pages went beside the file, and the
// signal takes them away; the older file stays as it was.
TEST(SavesInTerminal, SigtermDuringStaffPaperLeavesNoPartialFile) {
  TempDir folder;
  WriteWholeFile("blank.stf", "old pages");
  TmuxSession session(kBinary, folder.Path());
  ASSERT_TRUE(ReachMainMenu(session));
  session.SendKeys({"J"});
  ASSERT_TRUE(session.WaitFor("use the filename: prn"));
  session.SendText("blank.stf");
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor("Number of copies"));
  session.SendText("32767");
  session.SendKeys({"Enter"});
  // The copy beside it grows while the pages go out.
  bool writing = false;
  for (int i = 0; i < 200 && !writing; ++i) {
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
      std::error_code gone;  // the copy may be renamed away between the two looks
      if (entry.path().filename() != "blank.stf" && entry.file_size(gone) > 0 && !gone) {
        writing = true;
      }
    }
    if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(writing);
  const int program = ProgramUnder(session.ProgramPid());
  ASSERT_NE(program, 0);
  ASSERT_EQ(kill(program, SIGTERM), 0);
  ASSERT_TRUE(session.WaitForExit().has_value());
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.Path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"blank.stf"});
  EXPECT_EQ(ReadWholeFile("blank.stf"), "old pages");
}

// A long name stops at the row's end with the bell: the prompt shows what it keeps, and
// Backspace takes back what shows.
TEST(PromptInTerminal, ShowsTheNameItKeeps) {
  TempDir folder;
  TmuxSession session(kBinary, folder.Path());
  ASSERT_TRUE(ReachMainMenu(session));
  session.SendKeys({"B"});
  ASSERT_TRUE(session.WaitFor("Press ENTER to load \"notes\" from !!!!!!!!.NTZ"));
  session.SendText(std::string(100, 'a') + ".ntz");
  ASSERT_TRUE(session.WaitFor(std::string(79, 'a')));
  std::string screen = session.Capture();
  EXPECT_EQ(ScreenRow(screen, 3), std::string(79, 'a'));
  EXPECT_EQ(ScreenRow(screen, 4), "");
  session.SendKeys({"BSpace", "BSpace"});
  session.SendText("b");
  ASSERT_TRUE(session.WaitFor(std::string(77, 'a') + "b"));
  EXPECT_EQ(ScreenRow(session.Capture(), 3), std::string(77, 'a') + "b");
}
