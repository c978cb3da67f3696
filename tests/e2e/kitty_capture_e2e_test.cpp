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

// A program of this machine started in the background, killed when the test ends.
class Background {
 public:
  // `environment` is added to the test's own; `keep_fd` stays open in the child.
  Background(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
             const std::filesystem::path& folder, int keep_fd = -1) {
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      if (chdir(folder.c_str()) != 0) _exit(126);
      for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
      int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      for (int fd = 3; fd < 1024; ++fd) {
        if (fd != keep_fd) close(fd);
      }
      std::vector<char*> args;
      for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
  }
  ~Background() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  // False once the program has ended.
  bool Running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

bool OnPath(const std::string& program) {
  return RunCommand({"sh", "-c", "command -v " + ShellQuote(program)}).status == 0;
}

// The real kitty, on a virtual X server of its own, running the real binary. Keys are
// pressed and released with xdotool as on a keyboard; kitty's remote control reads the
// screen back and types the file name.
class RealKitty {
 public:
  explicit RealKitty(const std::filesystem::path& folder) : folder_(folder) {
    for (const char* program : {"kitty", "Xvfb", "xdotool"}) {
      if (!OnPath(program)) {
        cannot_run_ = std::string(program) + " is not installed (scripts/deps.sh test)";
        return;
      }
    }
    // Xvfb picks a free display and writes its number down the pipe.
    int display_pipe[2];
    if (pipe(display_pipe) != 0) {
      cannot_run_ = "no pipe";
      return;
    }
    server_ = std::make_unique<Background>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(display_pipe[1]), "-screen",
                                 "0", "1024x768x24", "-nolisten", "tcp"},
        std::vector<std::string>{}, folder, display_pipe[1]);
    close(display_pipe[1]);
    std::string number;
    pollfd request{display_pipe[0], POLLIN, 0};
    char byte;
    while (poll(&request, 1, 20000) > 0 && read(display_pipe[0], &byte, 1) == 1 && byte != '\n') {
      number += byte;
    }
    close(display_pipe[0]);
    if (number.empty()) {
      cannot_run_ = "Xvfb cannot start a display here";
      return;
    }
    display_ = ":" + number;
    socket_ = "unix:" + (folder / "kitty.socket").string();
    kitty_ = std::make_unique<Background>(
        std::vector<std::string>{"kitty", "--config", "NONE", "--class", "tunemill-e2e",
                                 "--listen-on", socket_, "-o", "allow_remote_control=yes", "-o",
                                 "initial_window_width=100c", "-o", "initial_window_height=30c",
                                 "-o", "remember_window_size=no", kBinary},
        std::vector<std::string>{"DISPLAY=" + display_, "LIBGL_ALWAYS_SOFTWARE=1",
                                 "SDL_AUDIODRIVER=dummy", "LANG=C.UTF-8",
                                 // Not local: a readable keyboard device of this machine
                                 // must not be listened to.
                                 "SSH_CONNECTION=127.0.0.1 1 127.0.0.1 22"},
        folder);
  }

  // Why kitty cannot run on this machine at all, or "".
  const std::string& CannotRun() const { return cannot_run_; }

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
  // Gives kitty's window the keyboard; there is no window manager to do it.
  bool Focus() {
    CommandResult found = Xdotool({"search", "--sync", "--class", "tunemill-e2e"});
    std::string window = found.output.substr(0, found.output.find('\n'));
    return found.status == 0 && !window.empty() &&
           Xdotool({"windowfocus", "--sync", window}).status == 0;
  }
  // xdotool's commands, chained in one run so that its own `sleep`s time them.
  CommandResult Xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"env", "DISPLAY=" + display_, "xdotool"});
    return RunCommand(arguments);
  }
  void TypeText(const std::string& text) {
    RunCommand({"kitty", "@", "--to", socket_, "send-text", text});
  }
  bool Running() { return kitty_ && kitty_->Running(); }

 private:
  std::filesystem::path folder_;
  std::string cannot_run_;
  std::string display_;
  std::string socket_;
  std::unique_ptr<Background> server_;
  std::unique_ptr<Background> kitty_;
};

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
  ASSERT_TRUE(kitty.WaitFor("press ENTER to continue...")) << kitty.Screen();
  ASSERT_TRUE(kitty.Focus());
  kitty.Xdotool({"key", "Return"});
  ASSERT_TRUE(kitty.WaitFor("[y/n]?"));
  kitty.Xdotool({"key", "n"});
  ASSERT_TRUE(kitty.WaitFor("Q - Quit TUNEMILL 1.0"));
  kitty.Xdotool({"key", "A"});
  ASSERT_TRUE(kitty.WaitFor("Press ESC to leave \"piano\" mode"));
  poll(nullptr, 0, 300);  // the port asks kitty for its keyboard protocol first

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
