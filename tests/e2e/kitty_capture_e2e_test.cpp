#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/monotonic_clock.h"
#include "support/byte_runs.h"
#include "support/fake_pc.h"
#include "support/tmux_session.h"
#include "support/virtual_display.h"

namespace fs = std::filesystem;

namespace {

const std::string kBinary = TUNEMILL_BINARY;
constexpr int64_t kSlotNs = 31'250'000;

// The real binary on a pseudo-terminal of our own that answers like a terminal with the
// kitty keyboard protocol: tmux would answer for itself and report no releases.
class KittyTerminal {
 public:
  explicit KittyTerminal(const std::filesystem::path& folder) {
    winsize size{25, 80, 0, 0};
    pid_ = forkpty(&fd_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (chdir(folder.c_str()) != 0) _exit(126);
      setenv("TERM", "xterm-256color", 1);
      setenv("LANG", "C.UTF-8", 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      // Not local: a readable keyboard device of this machine must not be listened to.
      setenv("SSH_CONNECTION", "127.0.0.1 1 127.0.0.1 22", 1);
      execl(kBinary.c_str(), kBinary.c_str(), nullptr);
      _exit(127);
    }
  }
  ~KittyTerminal() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }

  // Reads what the program writes for `ms`, answering its protocol queries.
  void Pump(int ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd request{fd_, POLLIN, 0};
      if (poll(&request, 1, 5) <= 0) continue;
      char bytes[4096];
      ssize_t count = read(fd_, bytes, sizeof bytes);
      if (count <= 0) return;
      output_.append(bytes, static_cast<size_t>(count));
      for (size_t at; (at = output_.find("\x1b[?u", answered_)) != std::string::npos;) {
        answered_ = at + 4;
        Send("\x1b[?0u\x1b[?62;22c");
      }
    }
  }
  void Send(std::string_view bytes) {
    ssize_t ignored = write(fd_, bytes.data(), bytes.size());
    (void)ignored;
  }
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  const std::string& Output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string output_;
  size_t answered_ = 0;
};

size_t Count(const std::string& text, std::string_view what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// The real kitty, on a virtual X server of its own, running the real binary. Keys are
// pressed and released with xdotool as on a keyboard; kitty's remote control reads the
// screen back and types the file name.
class RealKitty {
 public:
  // `command` runs in kitty's window: the program itself, or a shell that runs it.
  explicit RealKitty(const std::filesystem::path& folder,
                     const std::vector<std::string>& command = {kBinary})
      : folder_(folder), display_(folder, {"kitty", "xdotool"}) {
    if (!display_.CannotRun().empty()) return;
    socket_ = "unix:" + (folder / "kitty.socket").string();
    std::vector<std::string> arguments = {"kitty",        "--config",    "NONE", "--class",
                                          "tunemill-e2e", "--listen-on", socket_};
    for (const char* option : {"allow_remote_control=yes", "initial_window_width=100c",
                               "initial_window_height=30c", "remember_window_size=no"}) {
      arguments.insert(arguments.end(), {"-o", option});
    }
    arguments.insert(arguments.end(), command.begin(), command.end());
    kitty_ = std::make_unique<Background>(
        arguments,
        std::vector<std::string>{"DISPLAY=" + display_.Name(), "LIBGL_ALWAYS_SOFTWARE=1",
                                 "HOME=" + folder.string(),
                                 "XDG_CONFIG_HOME=" + (folder / ".config").string(),
                                 "SDL_AUDIODRIVER=dummy", "LANG=C.UTF-8",
                                 // Not local: a readable keyboard device of this machine
                                 // must not be listened to.
                                 "SSH_CONNECTION=127.0.0.1 1 127.0.0.1 22"},
        folder);
  }

  // Why kitty cannot run on this machine at all, or "".
  const std::string& CannotRun() const { return display_.CannotRun(); }

  std::string Screen() {
    if (!std::filesystem::exists(folder_ / "kitty.socket")) return "";
    return RunCommand({"kitty", "@", "--to", socket_, "get-text"}).output;
  }
  // Waits until the screen shows `text`; a loaded machine may take its time.
  bool WaitFor(std::string_view text, int timeout_ms = 20000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Screen().find(text) != std::string::npos) return true;
      poll(nullptr, 0, 50);
    }
    return false;
  }
  // Gives kitty's window the keyboard.
  bool Focus() { return display_.Focus("tunemill-e2e"); }
  // xdotool's commands, chained in one run so that its own `sleep`s time them.
  CommandResult Xdotool(std::vector<std::string> arguments) {
    return display_.Xdotool(std::move(arguments));
  }
  void TypeText(const std::string& text) {
    RunCommand({"kitty", "@", "--to", socket_, "send-text", text});
  }
  bool Running() { return kitty_ && kitty_->Running(); }
  int Pid() const { return kitty_ ? kitty_->Pid() : 0; }

 private:
  std::filesystem::path folder_;
  VirtualDisplay display_;
  std::string socket_;
  std::unique_ptr<Background> kitty_;
};

// From the start-up screen to piano mode, with the keyboard given to kitty's window.
bool ReachPianoMode(RealKitty& kitty) {
  if (!kitty.WaitFor("press ENTER to continue...") || !kitty.Focus()) return false;
  kitty.Xdotool({"key", "Return"});
  if (!kitty.WaitFor("[y/n]?")) return false;
  kitty.Xdotool({"key", "n"});
  if (!kitty.WaitFor("Q - Quit TUNEMILL 1.0")) return false;
  kitty.Xdotool({"key", "A"});
  if (!kitty.WaitFor("Press ESC to leave \"piano\" mode")) return false;
  poll(nullptr, 0, 300);  // the port asks kitty for its keyboard protocol first
  return true;
}

}  // namespace

TEST(KittyCaptureTiming, RecordsPressToReleaseAndPopsTheFlags) {
  TempDir folder;
  KittyTerminal terminal(folder.Path());
  terminal.Pump(500);
  terminal.Send("\r");
  terminal.Pump(300);
  terminal.Send("n");
  terminal.Pump(300);
  terminal.Send("A");
  terminal.Pump(500);
  // Space held about one second: press, repeats, release; then ESC.
  const int64_t press_ns = MonotonicNs();
  terminal.Send("\x1b[32u");
  terminal.Pump(300);
  for (int i = 0; i < 14; ++i) {
    terminal.Send("\x1b[32;1:2u");
    terminal.Pump(50);
  }
  const int64_t release_ns = MonotonicNs();
  terminal.Send("\x1b[32;1:3u");
  terminal.Pump(300);
  terminal.Send("\x1b[27u");
  terminal.Send("\x1b[27;1:3u");
  terminal.Pump(800);
  terminal.Send("take.ntz\r");
  terminal.Pump(500);
  terminal.Send("q");
  terminal.Pump(500);
  EXPECT_EQ(terminal.Wait(), 0);

  const std::string& output = terminal.Output();
  EXPECT_EQ(Count(output, "\x1b[>11u"), 1u);
  EXPECT_EQ(Count(output, "\x1b[<u"), 1u);
  EXPECT_LT(output.find("\x1b[>11u"), output.find("\x1b[<u"));

  // Rests, one unbroken second of Space, rests.
  constexpr char kSpace = 57, kRest = static_cast<char>(143);
  std::string notes = ReadWholeFile(folder.Path() / "take.ntz");
  size_t first = notes.find(kSpace);
  size_t last = notes.rfind(kSpace);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(notes.find_first_not_of(kRest), first);
  EXPECT_EQ(notes.substr(first, last - first + 1), std::string(last - first + 1, kSpace));
  // The hold as the terminal sent it, to within a slot: each key is stamped as it arrives.
  EXPECT_NEAR(static_cast<double>(last - first + 1),
              static_cast<double>(release_ns - press_ns) / kSlotNs, 1.0);
  EXPECT_EQ(notes.find_first_not_of(kRest, last + 1), std::string::npos);
}

// The whole road through a real terminal: X key events, kitty's keyboard protocol, the
// reader's stamps and the slots on the clock. The keys are timed by xdotool's own sleeps.
TEST(KittyCaptureTiming, RealKittyRecordsHeldKeysToTheSlot) {
  TempDir folder;
  RealKitty kitty(folder.Path());
  if (!kitty.CannotRun().empty()) GTEST_SKIP() << kitty.CannotRun();
  ASSERT_TRUE(ReachPianoMode(kitty)) << kitty.Screen();

  // Space held 1.00 s; Q pressed 1.5 s after Space and held 0.40 s, shorter than any
  // autorepeat delay, which only true releases can record; then ESC.
  ASSERT_EQ(kitty
                .Xdotool({"keydown", "--delay", "0", "space", "sleep", "1",    //
                          "keyup",   "--delay", "0", "space", "sleep", "0.5",  //
                          "keydown", "--delay", "0", "q",     "sleep", "0.4",  //
                          "keyup",   "--delay", "0", "q",     "sleep", "0.5",  //
                          "key",     "--delay", "0", "Escape"})
                .status,
            0);
  ASSERT_TRUE(kitty.WaitFor("Press ENTER to save \"notes\" in !!!!!!!!.NTZ"));
  kitty.TypeText("take.ntz\\r");  // kitty turns the two characters \r into CR
  ASSERT_TRUE(kitty.WaitFor("Q - Quit TUNEMILL 1.0")) << kitty.Screen();
  kitty.TypeText("q");

  auto runs = ByteRuns(ReadWholeFile(folder.Path() / "take.ntz"));
  std::string shown;
  for (auto [code, slots] : runs)
    shown += std::to_string(slots) + " x " + std::to_string(code) + ", ";
  std::printf("recorded: %s\n", shown.c_str());
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_EQ(runs[0].first, 143);
  EXPECT_EQ(runs[1].first, 57);
  EXPECT_NEAR(runs[1].second, 32, 1);
  EXPECT_EQ(runs[2].first, 143);
  // The presses 48 slots apart.
  EXPECT_NEAR(runs[1].second + runs[2].second, 48, 1);
  EXPECT_EQ(runs[3].first, 16);
  EXPECT_NEAR(runs[3].second, 12.8, 1.0);
  EXPECT_EQ(runs[4].first, 143);
  // From the release to the ESC 0.5 s later, and the slot of the ESC, which counts.
  EXPECT_NEAR(runs[4].second, 17, 1);
}

// Stopped in piano mode, the program pops its keyboard flags, so that the shell reads plain
// keys; continued, it pushes them again, and the recording goes on with true releases.
TEST(KittyStopInTerminal, AStopGivesTheShellPlainKeysAndTheContinueTheProtocolAgain) {
  TempDir folder;
  // The program as a job of a shell with job control, which reads a line while it is
  // stopped and brings it back once the file `go` is there.
  const std::string job = ShellQuote(kBinary) +
                          "; echo $? > stopped; read line; printf %s \"$line\" > typed;"
                          " until [ -e go ]; do sleep 0.05; done; fg; echo $? > status;"
                          " exec sleep 600";
  RealKitty kitty(folder.Path(), {"sh", "-m", "-c", job});
  if (!kitty.CannotRun().empty()) GTEST_SKIP() << kitty.CannotRun();
  ASSERT_TRUE(ReachPianoMode(kitty)) << kitty.Screen();

  const int program = ProgramUnder(kitty.Pid());
  ASSERT_NE(program, 0);
  ASSERT_EQ(kill(program, SIGTSTP), 0);
  const fs::path stopped = folder.Path() / "stopped";
  for (int i = 0; i < 200 && ReadWholeFile(stopped).empty(); ++i) poll(nullptr, 0, 50);
  EXPECT_EQ(ReadWholeFile(stopped), std::to_string(128 + SIGTSTP) + "\n");
  kitty.Xdotool({"type", "--delay", "30", "plain"});
  kitty.Xdotool({"key", "Return"});
  const fs::path typed = folder.Path() / "typed";
  for (int i = 0; i < 200 && !fs::exists(typed); ++i) poll(nullptr, 0, 50);
  EXPECT_EQ(ReadWholeFile(typed), "plain");

  WriteWholeFile(folder.Path() / "go", "go");
  ASSERT_TRUE(kitty.WaitFor("Press ESC to leave \"piano\" mode")) << kitty.Screen();
  poll(nullptr, 0, 300);
  ASSERT_EQ(kitty
                .Xdotool({"keydown", "--delay", "0", "space", "sleep", "0.4",  //
                          "keyup", "--delay", "0", "space", "sleep", "0.3",    //
                          "key", "--delay", "0", "Escape"})
                .status,
            0);
  ASSERT_TRUE(kitty.WaitFor("Press ENTER to save \"notes\" in !!!!!!!!.NTZ")) << kitty.Screen();
  kitty.TypeText("take.ntz\\r");
  ASSERT_TRUE(kitty.WaitFor("Q - Quit TUNEMILL 1.0")) << kitty.Screen();
  kitty.TypeText("q");
  const fs::path status = folder.Path() / "status";
  for (int i = 0; i < 200 && ReadWholeFile(status).empty(); ++i) poll(nullptr, 0, 50);
  EXPECT_EQ(ReadWholeFile(status), "0\n");

  // A hold shorter than any repeat delay, which only true releases record.
  auto runs = ByteRuns(ReadWholeFile(folder.Path() / "take.ntz"));
  bool space_held = false;
  for (auto [code, slots] : runs) space_held |= code == 57 && std::abs(slots - 13) <= 2;
  EXPECT_TRUE(space_held) << runs.size() << " runs";
}
