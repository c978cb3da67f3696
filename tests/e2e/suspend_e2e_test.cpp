// Stopping and continuing the program in a shell's job, and resizing its window at any moment:
// the terminal is the shell's while the program is stopped, the whole screen comes back after.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "support/beeper_fifo.h"
#include "support/fake_pc.h"
#include "support/tmux_session.h"

namespace fs = std::filesystem;

namespace {

const std::string kBinary = TUNEMILL_BINARY;

bool WaitForScreen(TmuxSession& session, const std::string& screen) {
  for (int i = 0; i < 200; ++i) {
    if (session.Capture() == screen) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool WaitForFile(const fs::path& path) {
  for (int i = 0; i < 200; ++i) {
    if (fs::exists(path) && fs::file_size(path) > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::set<std::string> Words(const std::string& text) {
  std::istringstream words(text);
  return {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
}

// The terminal's modes as `stty -a` shows them, read from outside the pane.
std::set<std::string> PaneModes(TmuxSession& session) {
  return Words(
      RunCommand({"sh", "-c", "stty -a < " + ShellQuote(session.PaneFormat("#{pane_tty}"))})
          .output);
}

// The program as a job of a shell with job control (sh -m), as at a prompt: when the job
// stops, the shell notes its status and the terminal's modes, waits for the file `go`, and
// brings the job back with fg.
std::string AsStoppableJob(const std::string& command) {
  return "sh -m -c " + ShellQuote(command +
                                  "; echo $? > stopped; stty -a > modes;"
                                  " until [ -e go ]; do sleep 0.05; done;"
                                  " fg; echo $? > status; exec sleep 600");
}

constexpr const char* kLineModes[] = {"icanon", "echo", "isig", "icrnl", "opost"};
constexpr const char* kScreenModes[] = {"-icanon", "-echo", "-isig"};

}  // namespace

TEST(StopInTerminal, AStoppedProgramGivesTheTerminalBackAndComesBackWhole) {
  struct Place {
    const char* what;
    bool plays;
    void (*reach)(TmuxSession&);
    void (*leave)(TmuxSession&);
  };
  const Place places[] = {
      {"note editor playing", true,
       [](TmuxSession& session) { ASSERT_TRUE(OpenNoteEditor(session, "long.ntz")); },
       [](TmuxSession& session) {
         session.SendKeys({"Space"});
         session.SendKeys({"Escape"});
         ASSERT_TRUE(session.WaitFor("Q - Quit TUNEMILL 1.0"));
       }},
      {"piano mode recording", false,
       [](TmuxSession& session) {
         ASSERT_TRUE(ReachMainMenu(session));
         session.SendKeys({"A"});
         ASSERT_TRUE(session.WaitFor("Press ESC to leave"));
       },
       [](TmuxSession& session) {
         session.SendKeys({"Escape"});
         ASSERT_TRUE(session.WaitFor("Press ENTER to save \"notes\" in !!!!!!!!.NTZ"));
         session.SendText("take.ntz");
         session.SendKeys({"Enter"});
         ASSERT_TRUE(session.WaitFor("Q - Quit TUNEMILL 1.0"));
       }},
  };
  for (const Place& place : places) {
    for (int signal_number : {SIGTSTP, SIGSTOP}) {
      SCOPED_TRACE(std::string(place.what) + ", " + strsignal(signal_number));
      TempDir folder;
      WriteWholeFile("long.ntz", std::string(62515, '\x30'));  // 32 minutes of music
      BeeperFifo beeper(folder.Path() / "beeper");
      // Not a local session: piano mode listens to the terminal, not to a keyboard device.
      TmuxSession session(AsStoppableJob("SSH_CONNECTION='127.0.0.1 1 127.0.0.1 22'"
                                         " TUNEMILL_SPEAKER=beeper TUNEMILL_BEEPER_DEVICE=beeper " +
                                         ShellQuote(kBinary)),
                          folder.Path());
      place.reach(session);
      const std::string screen = session.Capture();
      if (place.plays) {
        session.SendKeys({"Enter"});
        ASSERT_TRUE(beeper.WaitForTone());
      }
      const int program = ProgramUnder(session.ProgramPid());
      ASSERT_NE(program, 0);
      ASSERT_EQ(kill(program, signal_number), 0);

      ASSERT_TRUE(WaitForFile(folder.Path() / "modes"));
      EXPECT_EQ(ReadWholeFile(folder.Path() / "stopped"),
                std::to_string(128 + signal_number) + "\n");
      if (signal_number == SIGTSTP) {
        // The shell's line discipline, its screen and cursor, and a silent beeper.
        std::set<std::string> modes = Words(ReadWholeFile(folder.Path() / "modes"));
        for (const char* mode : kLineModes) EXPECT_EQ(modes.count(mode), 1u) << mode;
        EXPECT_EQ(session.PaneFormat("#{alternate_on} #{cursor_flag}"), "0 1");
        beeper.ReadUntilQuiet();
        ASSERT_FALSE(beeper.Events().empty());
        EXPECT_EQ(beeper.Events().back().value, 0) << "the beeper sounds on while stopped";
      }

      // Continued: the whole screen as it was, the screen's modes, and the music goes on.
      WriteWholeFile(folder.Path() / "go", "go");
      EXPECT_TRUE(WaitForScreen(session, screen)) << session.Capture();
      std::set<std::string> modes = PaneModes(session);
      for (const char* mode : kScreenModes) EXPECT_EQ(modes.count(mode), 1u) << mode;
      EXPECT_EQ(session.PaneFormat("#{alternate_on}"), "1");
      if (place.plays) {
        EXPECT_TRUE(beeper.WaitForTone()) << "the music does not go on";
      }

      place.leave(session);
      session.SendKeys({"q"});
      ASSERT_TRUE(WaitForFile(folder.Path() / "status"));
      EXPECT_EQ(ReadWholeFile(folder.Path() / "status"), "0\n");
    }
  }
}

TEST(ResizeInTerminal, AWindowMadeSmallDuringPlaybackShowsTheNoticeAndThenTheEditor) {
  TempDir folder;
  WriteWholeFile("long.ntz", std::string(62515, '\x30'));
  TmuxSession session(kBinary, folder.Path());
  ASSERT_TRUE(OpenNoteEditor(session, "long.ntz"));
  const std::string editor = session.Capture();
  session.SendKeys({"Enter"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  session.Resize(60, 20);
  ASSERT_TRUE(session.WaitFor("Please make the window larger.")) << session.Capture();
  EXPECT_EQ(session.Capture().find("COMMAND SUMMARY"), std::string::npos);
  session.Resize(80, 25);
  EXPECT_TRUE(WaitForScreen(session, editor)) << session.Capture();

  // The music still plays: SPACE stops it and moves nothing, ESC leaves.
  session.SendKeys({"Space", "Escape"});
  ASSERT_TRUE(session.WaitFor("Q - Quit TUNEMILL 1.0"));
  session.SendKeys({"q"});
  EXPECT_EQ(session.WaitForExit(), 0);
}

// At 40 columns the notice is wrapped, not cut: both sizes stay whole.
TEST(ResizeInTerminal, TheNoticeWrapsToANarrowWindow) {
  TempDir folder;
  TmuxSession session(kBinary, folder.Path(), 40, 25);
  ASSERT_TRUE(session.WaitFor("Please make the window larger.")) << session.Capture();
  const std::string notice =
      "TUNEMILL needs a terminal of at least\n"
      "80 x 25;\n"
      "this one is 40 x 25.\n"
      "Please make the window larger.\n";
  EXPECT_EQ(session.Capture().substr(0, notice.size()), notice);
}

TEST(ResizeInTerminal, AStartInASmallWindowShowsTheNoticeUntilTheWindowGrows) {
  TempDir folder;
  TmuxSession session(kBinary, folder.Path(), 60, 20);
  ASSERT_TRUE(session.WaitFor("Please make the window larger.")) << session.Capture();
  const std::string notice =
      "TUNEMILL needs a terminal of at least 80 x 25;\n"
      "this one is 60 x 20.\n"
      "Please make the window larger.\n";
  EXPECT_EQ(session.Capture().substr(0, notice.size()), notice);
  session.Resize(80, 25);
  ASSERT_TRUE(session.WaitFor("press ENTER to continue...")) << session.Capture();
  EXPECT_EQ(session.Capture().find("Please make the window larger."), std::string::npos);
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor("Do you need instructions [y/n]?"));
  session.SendKeys({"n"});
  ASSERT_TRUE(session.WaitFor("Q - Quit TUNEMILL 1.0"));
  session.SendKeys({"q"});
  EXPECT_EQ(session.WaitForExit(), 0);
}

// While the program is stopped the shell is the terminal's foreground, and it gets the
// window's resizes: the program measures the window itself when it is continued.
// Stopped, continued in the background (bg), then brought to the foreground (fg), which
// bash does without a signal to a job that runs: the screen comes back by itself, and not
// before, as the terminal is the shell's until then.
TEST(StopInTerminal, AJobContinuedInTheBackgroundComesBackWithFg) {
  TempDir folder;
  TmuxSession session(
      "bash -m -c " + ShellQuote(ShellQuote(kBinary) +
                                 "; until [ -e bg ]; do sleep 0.05; done; bg; : > backgrounded;"
                                 " until [ -e fg ]; do sleep 0.05; done; fg; exec sleep 600"),
      folder.Path());
  ASSERT_TRUE(ReachMainMenu(session));
  const std::string menu = session.Capture();
  const int program = ProgramUnder(session.ProgramPid());
  ASSERT_NE(program, 0);
  ASSERT_EQ(kill(program, SIGTSTP), 0);
  ASSERT_TRUE(session.WaitFor("Stopped", 5000)) << session.Capture();
  WriteWholeFile(folder.Path() / "bg", "");
  for (int i = 0; i < 100 && !fs::exists(folder.Path() / "backgrounded"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(fs::exists(folder.Path() / "backgrounded"));
  // Long enough for several of the program's idle rounds.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(session.PaneFormat("#{alternate_on}"), "0") << "the screen taken in the background";
  WriteWholeFile(folder.Path() / "fg", "");
  EXPECT_TRUE(WaitForScreen(session, menu)) << session.Capture();
  EXPECT_EQ(session.PaneFormat("#{alternate_on}"), "1");
  std::set<std::string> modes = PaneModes(session);
  for (const char* mode : kScreenModes) EXPECT_EQ(modes.count(mode), 1u) << mode;
  session.SendKeys({"q"});
}

TEST(StopInTerminal, AWindowResizedWhileStoppedIsMeasuredOnTheContinue) {
  TempDir folder;
  TmuxSession session(AsStoppableJob(ShellQuote(kBinary)), folder.Path());
  ASSERT_TRUE(ReachMainMenu(session));
  const std::string menu = session.Capture();
  const int program = ProgramUnder(session.ProgramPid());
  ASSERT_NE(program, 0);
  ASSERT_EQ(kill(program, SIGTSTP), 0);
  ASSERT_TRUE(WaitForFile(folder.Path() / "modes"));

  session.Resize(60, 20);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  WriteWholeFile(folder.Path() / "go", "go");
  ASSERT_TRUE(session.WaitFor("this one is 60 x 20.")) << session.Capture();
  session.Resize(80, 25);
  EXPECT_TRUE(WaitForScreen(session, menu)) << session.Capture();
  session.SendKeys({"q"});
  ASSERT_TRUE(WaitForFile(folder.Path() / "status"));
  EXPECT_EQ(ReadWholeFile(folder.Path() / "status"), "0\n");
}

// Ctrl-Z is a key, as on the PC: in the title editor it types its glyph, and nothing stops.
TEST(StopInTerminal, CtrlZIsAKeyOfTheProgram) {
  TempDir folder;
  TmuxSession session(AsStoppableJob(ShellQuote(kBinary)), folder.Path());
  ASSERT_TRUE(ReachMainMenu(session));
  session.SendKeys({"C"});
  ASSERT_TRUE(session.WaitFor("Press ENTER to load \"screen\" from !!!!!!!!.SCN"));
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor("462879-move csr"));
  session.SendKeys({"C-z"});
  ASSERT_TRUE(session.WaitFor("[ 2, 1]")) << session.Capture();
  EXPECT_EQ(session.Capture().rfind("\u2192", 0), 0u) << session.Capture();
  EXPECT_FALSE(fs::exists(folder.Path() / "stopped"));
  session.SendKeys({"Escape"});
  ASSERT_TRUE(session.WaitFor("Q - Quit TUNEMILL 1.0"));
  session.SendKeys({"q"});
  ASSERT_TRUE(WaitForFile(folder.Path() / "stopped"));
  EXPECT_EQ(ReadWholeFile(folder.Path() / "stopped"), "0\n");
}
