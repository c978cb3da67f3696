// Faults of the terminal itself: a window too small, signals that end the program, and
// standard input that is no terminal at all.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "support/fake_pc.h"
#include "support/tmux_session.h"

namespace fs = std::filesystem;

namespace {

const std::string kBinary = TUNEMILL_BINARY;

// The named file need not exist. A failed ASSERT returns from this helper only, so the calling
// test carries on.
void OpenTitleEditor(TmuxSession& session, const std::string& name) {
  ASSERT_TRUE(ReachMainMenu(session));
  session.SendKeys({"C"});
  ASSERT_TRUE(session.WaitFor("Press ENTER to load \"screen\" from !!!!!!!!.SCN"));
  session.SendText(name);
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor("462879-move csr"));
}

// Polls for up to about 5 seconds, because the program redraws some time after a resize. The whole
// screen must match, not just one text on it.
bool WaitForScreen(TmuxSession& session, const std::string& screen) {
  for (int i = 0; i < 100; ++i) {
    if (session.Capture() == screen) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Also waits for content, since a shell redirection creates the file empty before the command
// writes to it.
bool WaitForFile(const fs::path& path) {
  for (int i = 0; i < 100; ++i) {
    if (fs::exists(path) && fs::file_size(path) > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

const std::string kNoticeAt60x20 =
    "TUNEMILL needs a terminal of at least 80 x 25;\n"
    "this one is 60 x 20.\n"
    "Please make the window larger.\n";

// While the window is 60 x 20 the notice stands alone on it; keys still work meanwhile.
void ShrinkAndTypeAndRestore(TmuxSession& session, const std::vector<std::string>& keys) {
  session.Resize(60, 20);
  ASSERT_TRUE(session.WaitFor("Please make the window larger."));
  std::string screen = session.Capture();
  EXPECT_EQ(screen.substr(0, kNoticeAt60x20.size()), kNoticeAt60x20);
  // After the notice only line ends may follow, so no remains of the editor are left on the small
  // screen.
  EXPECT_EQ(screen.find_first_not_of('\n', kNoticeAt60x20.size()), std::string::npos) << screen;
  if (!keys.empty()) {
    session.SendKeys(keys);
    // The notice does not change when a key is read, so there is nothing to wait for but time.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // Returns without waiting for the redraw; callers must wait for the screen they expect.
  session.Resize(80, 25);
}

// Maps each name to its contents, so comparing two snapshots finds added, missing and changed
// files alike. It does not descend into folders.
std::map<std::string, std::string> FilesIn(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = ReadWholeFile(entry.path());
  }
  return files;
}

// Whole words matter for stty's output: a mode that is off is printed as "-echo", which a plain
// search for "echo" would also find.
std::set<std::string> Words(const std::string& text) {
  std::istringstream words(text);
  return {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
}

}  // namespace

TEST(FaultsInTerminal, ATooSmallWindowInTheNoteEditorLosesNothing) {
  TempDir folder;
  WriteWholeFile("song.ntz", std::string(4, '\x30') + std::string(4, '\x34'));
  TmuxSession session(kBinary, folder.Path());
  ASSERT_TRUE(OpenNoteEditor(session, "song.ntz"));
  const std::string editor = session.Capture();

  // The first round sends no keys, so the screen must come back exactly as it was.
  ShrinkAndTypeAndRestore(session, {});
  EXPECT_TRUE(WaitForScreen(session, editor)) << session.Capture();

  // One note right, a half tone up, while the editor cannot be seen.
  ShrinkAndTypeAndRestore(session, {"6", "8"});
  ASSERT_TRUE(session.WaitFor("[    2]      -       mode=note"));
  std::string screen = session.Capture();
  // The display starts at the cursor's note, in the column after the three-character label. With
  // the cursor on note 2, now C#, notes 3 and 4 follow on the C row and notes 5 to 8 on the E row;
  // note 1 has scrolled off.
  EXPECT_EQ(ScreenRow(screen, 11), "C# 4" + std::string(75, '-'));
  EXPECT_EQ(ScreenRow(screen, 12), "C   44");
  EXPECT_EQ(ScreenRow(screen, 8), "E     4444");
  EXPECT_EQ(ScreenRow(screen, 16), ScreenRow(editor, 16));
  EXPECT_EQ(ScreenRow(screen, 25), ScreenRow(editor, 25));

  session.SendKeys({"Tab", "Escape"});
  ASSERT_TRUE(session.WaitFor("Q - Quit TUNEMILL 1.0"));
  session.SendKeys({"q"});
  EXPECT_EQ(session.WaitForExit(), 0);
  // Only the second note has changed, from 30 to 31, so each key typed behind the notice acted
  // exactly once.
  EXPECT_EQ(ReadWholeFile(folder.Path() / "song.ntz"), "\x30\x31\x30\x30" + std::string(4, '\x34'));
}

TEST(FaultsInTerminal, ATooSmallWindowInTheTitleEditorLosesNothing) {
  TempDir folder;
  TmuxSession session(kBinary, folder.Path());
  OpenTitleEditor(session, "t.scn");
  session.SendText("Hi");
  ASSERT_TRUE(session.WaitFor("[ 3, 1]"));
  const std::string editor = session.Capture();

  ShrinkAndTypeAndRestore(session, {});
  EXPECT_TRUE(WaitForScreen(session, editor)) << session.Capture();

  ShrinkAndTypeAndRestore(session, {"!", "Down"});
  // The "!" moves the cursor from column 3 to 4, and Down moves it from row 1 to 2.
  ASSERT_TRUE(session.WaitFor("[ 4, 2]  462879-move csr"));
  EXPECT_EQ(ScreenRow(session.Capture(), 1), "Hi!");

  session.SendKeys({"Tab"});
  ASSERT_TRUE(WaitForFile(folder.Path() / "t.scn"));
  std::string expected = "Hi!";
  // The saved picture is 24 rows of 80 characters, padded with spaces.
  expected.resize(1920, ' ');
  EXPECT_EQ(ReadWholeFile(folder.Path() / "t.scn"), expected);
  session.SendKeys({"Escape"});
  ASSERT_TRUE(session.WaitFor("Q - Quit TUNEMILL 1.0"));
  session.SendKeys({"q"});
  EXPECT_EQ(session.WaitForExit(), 0);
}

TEST(FaultsInTerminal, ASignalGivesTheTerminalBackAndLeavesNoFileBehind) {
  struct Place {
    const char* what;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*reach)(TmuxSession&);
  };
  const Place places[] = {
      {"note editor playing",
       [](TmuxSession& session) {
         ASSERT_TRUE(OpenNoteEditor(session, "long.ntz"));
         session.SendKeys({"Enter"});
         // Nothing shows that the music plays: give the editor time to start it.
         std::this_thread::sleep_for(std::chrono::milliseconds(300));
       }},
      {"title editor open", [](TmuxSession& session) { OpenTitleEditor(session, "t.scn"); }},
      {"piano mode recording",
       [](TmuxSession& session) {
         ASSERT_TRUE(ReachMainMenu(session));
         session.SendKeys({"A"});
         ASSERT_TRUE(session.WaitFor("Press ESC to leave"));
         session.SendKeys({"Space", "Space", "Space"});
         std::this_thread::sleep_for(std::chrono::milliseconds(300));
       }},
      {"name of a block to write half typed",
       [](TmuxSession& session) {
         ASSERT_TRUE(OpenNoteEditor(session, "long.ntz"));
         session.SendKeys({"B", "K", "W"});
         session.SendText("par");
         ASSERT_TRUE(session.WaitFor("\npar"));
       }},
  };
  // Each place is tried with both signals, in a fresh folder and session, because the signal ends
  // the program.
  for (const Place& place : places) {
    for (int signal_number : {SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(place.what) + ", signal " + std::to_string(signal_number));
      TempDir folder;
      WriteWholeFile("long.ntz", std::string(62515, '\x30'));  // 32 minutes of music
      // A shell stays in the pane after the program and records what it was handed back.
      // Not a local session: piano mode listens to the terminal, not to a keyboard device.
      TmuxSession session(
          "SSH_CONNECTION='127.0.0.1 1 127.0.0.1 22' sh -c " +
              ShellQuote(kBinary + "; echo $? > status; stty -a > modes; exec sleep 600"),
          folder.Path());
      place.reach(session);
      // Taken before the signal, so it holds neither of the files that the shell writes after the
      // program ends.
      const auto files = FilesIn(folder.Path());
      // The pane's own process is the shell, which must survive to record the results, so the
      // signal goes to the program beneath it.
      const int program = ProgramUnder(session.ProgramPid());
      // Must be fatal: kill with process 0 would signal the test's own process group.
      ASSERT_NE(program, 0);
      ASSERT_EQ(kill(program, signal_number), 0);

      // The shell writes modes after status, so once modes has content the status is complete: 143
      // for SIGTERM, 129 for SIGHUP.
      ASSERT_TRUE(WaitForFile(folder.Path() / "modes"));
      EXPECT_EQ(ReadWholeFile(folder.Path() / "status"),
                std::to_string(128 + signal_number) + "\n");
      // The line discipline works again: line editing, echo, signal keys, line ends.
      std::set<std::string> modes = Words(ReadWholeFile(folder.Path() / "modes"));
      for (const char* mode : {"icanon", "echo", "isig", "icrnl", "opost"}) {
        EXPECT_EQ(modes.count(mode), 1u) << mode;
      }
      // The pane shows its normal screen again, not the alternate one, and the cursor is visible.
      EXPECT_EQ(session.PaneFormat("#{alternate_on} #{cursor_flag}"), "0 1");
      // The shell's two files are removed so that the comparison sees just what the program left;
      // it also proves that long.ntz is unchanged.
      fs::remove(folder.Path() / "status");
      fs::remove(folder.Path() / "modes");
      EXPECT_EQ(FilesIn(folder.Path()), files);
    }
  }
}

TEST(FaultsInTerminal, WithoutATerminalTheProgramSaysSoAndEnds) {
  const std::string kMessage = "tunemill: this is an interactive program; run it in a terminal.\n";
  // Input from a device, input from a file, and output to a file with the input still a terminal:
  // each one alone must be refused.
  for (const std::string& redirection :
       {std::string(" < /dev/null"), std::string(" < song.ntz"), std::string(" > out")}) {
    SCOPED_TRACE(redirection);
    TempDir folder;
    WriteWholeFile("song.ntz", "\x30");
    TmuxSession session(kBinary + redirection + " 2> err", folder.Path());
    EXPECT_EQ(session.WaitForExit(), 1);
    EXPECT_EQ(ReadWholeFile(folder.Path() / "err"), kMessage);
    // The terminal was never touched.
    std::string screen = session.Capture();
    // Only empty lines may come before tmux's own note that the pane is dead.
    EXPECT_EQ(screen.substr(0, screen.find("Pane is dead")).find_first_not_of('\n'),
              std::string::npos)
        << screen;
  }
  // A pipe, the way a script would feed it keys.
  TempDir folder;
  // The shell reports the status of the last command in a pipeline, here the program's and not
  // echo's.
  TmuxSession session("sh -c " + ShellQuote("echo q | " + kBinary + " 2> err"), folder.Path());
  EXPECT_EQ(session.WaitForExit(), 1);
  EXPECT_EQ(ReadWholeFile(folder.Path() / "err"), kMessage);
}

// A terminal type this system has no description of (kitty's own over ssh, say), or one that
// cannot move its cursor, cannot be drawn on: the program says so instead of running blind
// in the terminal's cooked mode.
TEST(FaultsInTerminal, ATerminalThatCannotBeDrawnOnIsReportedAndLeftAlone) {
  struct Case {
    const char* type;
    const char* message;
  } const cases[] = {
      {"no-such-terminal",
       "tunemill: cannot draw on a terminal of type \"no-such-terminal\": this system has no "
       "description of it; set TERM to one it has, such as xterm-256color\n"},
      {"dumb",
       "tunemill: cannot draw on a terminal of type \"dumb\": it cannot move the cursor; set "
       "TERM to the terminal's type, such as xterm-256color\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    TempDir folder;
    // Setting TERM through env overrides the value tmux gives the pane, for the program alone.
    TmuxSession session("env TERM=" + std::string(c.type) + " " + ShellQuote(kBinary) + " 2> err",
                        folder.Path());
    EXPECT_EQ(session.WaitForExit(), 1);
    EXPECT_EQ(ReadWholeFile(folder.Path() / "err"), c.message);
    std::string screen = session.Capture();
    EXPECT_EQ(screen.substr(0, screen.find("Pane is dead")).find_first_not_of('\n'),
              std::string::npos)
        << screen;
  }
}

TEST(FaultsInTerminal, ANameTypedWithAccentsIsTheSystemsNameToo) {
  TempDir folder;
  TmuxSession session(kBinary, folder.Path());
  ASSERT_TRUE(ReachMainMenu(session));
  session.SendKeys({"J"});
  ASSERT_TRUE(session.WaitFor("use the filename: prn"));
  // The name also holds a space and a dash, which must reach the file system unchanged.
  session.SendText("été -x.stf");
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor("Number of copies [1-32767]"));
  EXPECT_EQ(ScreenRow(session.Capture(), 4), "été -x.stf");
  session.SendKeys({"1", "Enter"});
  ASSERT_TRUE(session.WaitFor("Q - Quit TUNEMILL 1.0"));
  session.SendKeys({"q"});
  EXPECT_EQ(session.WaitForExit(), 0);
  // Compares bytes: each accented letter must be the two-byte UTF-8 form c3 a9, not a plain e with
  // a combining accent.
  EXPECT_EQ(FilesIn(folder.Path()).count("\xc3\xa9t\xc3\xa9 -x.stf"), 1u);
}
