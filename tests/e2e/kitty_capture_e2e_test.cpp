#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "support/fake_pc.h"

namespace {

const std::string kBinary = TUNEMILL_BINARY;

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
  // Space held one second: press, repeats, release; then ESC.
  terminal.Send("\x1b[32u");
  terminal.Pump(300);
  for (int i = 0; i < 14; ++i) {
    terminal.Send("\x1b[32;1:2u");
    terminal.Pump(50);
  }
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
  // About 32 slots; the slot length rests on a busy loop, which a shared machine slows
  // down or speeds up by a third now and then.
  EXPECT_NEAR(static_cast<double>(last - first + 1), 32.0, 14.0);
  EXPECT_EQ(notes.find_first_not_of(kRest, last + 1), std::string::npos);
}
