#include "platform/exit_guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "sound/beeper_speaker.h"

namespace {

volatile bool stop_recursing = false;

// Deep enough to use up any stack: nothing is left for a handler on it.
int Recurse(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (stop_recursing) return frame[0];
  return Recurse(depth + 1) + frame[0];
}

// A fault no sanitizer sees coming: the page is the program's, but read-only.
void WriteToReadOnlyPage() {
  void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile char*>(page) = 1;
}

[[noreturn]] void ThrowUncaught() { throw std::runtime_error("nobody catches this"); }

// The child's part; noexcept, so that an exception ends it as it would end the program,
// rather than reaching the test framework's own catch.
[[noreturn]] void SoundAndCrash(int fd, void (*crash)()) noexcept {
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  InstallExitSignalHandlers();
  BeeperSpeaker beeper(fd, BeeperProtocol::InputEvents, "pipe");
  beeper.Tone(440, kSoundNow);
  crash();
  _exit(0);
}

}  // namespace

// A child process sounds a beeper whose events go into a pipe, and crashes or exits.
TEST(ExitGuard, ACrashOrExitSilencesTheBeeperAndStillEndsTheSameWay) {
  struct Case {
    const char* what;
    void (*crash)();
    int signal_number;  // 0: the child exits with status 3
  } const cases[] = {
      {"stack overflow", [] { Recurse(0); }, SIGSEGV},
      {"write to a read-only page", WriteToReadOnlyPage, SIGSEGV},
      {"uncaught exception", ThrowUncaught, SIGABRT},
      {"abort", [] { abort(); }, SIGABRT},
      // A library that gives up calls exit(): main()'s destructors do not run.
      {"exit", [] { std::exit(3); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      SoundAndCrash(fds[1], c.crash);
    }
    close(fds[1]);
    std::vector<int32_t> values;
    input_event event;
    while (read(fds[0], &event, sizeof event) == static_cast<ssize_t>(sizeof event)) {
      values.push_back(event.value);
    }
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(values, (std::vector<int32_t>{0, 440, 0}));
    if (c.signal_number == 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    } else {
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), c.signal_number);
    }
  }
}

// A beeper device that goes away (a FIFO whose reader has ended) must not end the program:
// SIGPIPE would kill it on the spot, leaving the terminal in the screen's modes.
TEST(ExitGuard, AWriteToAVanishedReaderFailsInsteadOfEndingTheProgram) {
  const pid_t child = fork();
  if (child == 0) {
    InstallExitSignalHandlers();
    int fds[2];
    if (pipe(fds) != 0) _exit(1);
    close(fds[0]);
    BeeperSpeaker beeper(fds[1], BeeperProtocol::InputEvents, "pipe");
    beeper.Tone(440, kSoundNow);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

namespace {

int action_log_fd = -1;

void LogText(const char* text) {
  ssize_t ignored = write(action_log_fd, text, strlen(text));
  (void)ignored;
}

}  // namespace

// A signal that comes while an action runs (the terminal's modes wait for its output to
// drain) ends the program from its handler: the action it cut short must be done again
// there, not taken as done.
TEST(ExitGuard, AnActionCutShortByASignalIsDoneAgainToItsEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    action_log_fd = fds[1];
    InstallExitSignalHandlers();
    AddRestoreAction([] { LogText("first;"); });
    AddRestoreAction([] {
      LogText("begun ");
      raise(SIGTERM);  // comes now; run again by the handler, it is blocked there
      LogText("ended;");
    });
    RunRestoreActions();
    _exit(0);
  }
  close(fds[1]);
  std::string log;
  char buffer[256];
  for (ssize_t count; (count = read(fds[0], buffer, sizeof buffer)) > 0;) log.append(buffer, count);
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
  EXPECT_EQ(log, "begun begun ended;first;");
}

namespace {

// Everything the pipe holds now, waiting at most `timeout_ms` for the first byte.
std::string ReadAvailable(int fd, int timeout_ms) {
  std::string text;
  pollfd request{fd, POLLIN, 0};
  while (poll(&request, 1, text.empty() ? timeout_ms : 100) > 0) {
    char buffer[256];
    ssize_t count = read(fd, buffer, sizeof buffer);
    if (count <= 0) break;
    text.append(buffer, static_cast<size_t>(count));
  }
  return text;
}

std::vector<int32_t> ToneValues(const std::string& bytes) {
  std::vector<int32_t> values;
  for (size_t at = 0; at + sizeof(input_event) <= bytes.size(); at += sizeof(input_event)) {
    input_event event;
    std::memcpy(&event, bytes.data() + at, sizeof event);
    values.push_back(event.value);
  }
  return values;
}

}  // namespace

// A child sounds a beeper, has a mode to give back and is stopped: the beeper is off and the
// mode given back while it is stopped, the mode taken again when it continues, and the tone
// that was sounding sounds again when the music goes on. In a process group that no shell
// could continue the kernel drops the stop: the program then goes on at once.
TEST(ExitGuard, AStopSilencesAndGivesBackAndTheContinueTakesBack) {
  struct Case {
    const char* what;
    bool orphaned;
  } const cases[] = {{"a job of a shell", false}, {"a group nobody can continue", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int log_pipe[2];
    int beeper_pipe[2];
    ASSERT_EQ(pipe(log_pipe), 0);
    ASSERT_EQ(pipe(beeper_pipe), 0);
    const pid_t child = fork();
    if (child == 0) {
      // A group of its own, as a shell gives a job; a session of its own leaves nobody who
      // could continue it. No terminal: nobody else is in its foreground.
      if (c.orphaned ? setsid() < 0 : setpgid(0, 0) != 0) _exit(1);
      int null_fd = open("/dev/null", O_RDONLY);
      dup2(null_fd, STDIN_FILENO);
      close(log_pipe[0]);
      close(beeper_pipe[0]);
      action_log_fd = log_pipe[1];
      InstallExitSignalHandlers();
      AddStopAction([] { LogText("leave;"); }, [] { LogText("retake;"); });
      BeeperSpeaker beeper(beeper_pipe[1], BeeperProtocol::InputEvents, "pipe");
      beeper.Tone(440, kSoundNow);
      kill(getpid(), SIGTSTP);
      LogText(ContinueCount() == 1 && !StoppedOrInBackground() ? "on;" : "not taken back;");
      beeper.Tone(440, kSoundNow);
      _exit(0);
    }
    close(log_pipe[1]);
    close(beeper_pipe[1]);
    int status = 0;
    if (!c.orphaned) {
      ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
      ASSERT_TRUE(WIFSTOPPED(status) && WSTOPSIG(status) == SIGTSTP) << status;
      EXPECT_EQ(ReadAvailable(log_pipe[0], 5000), "leave;");
      EXPECT_EQ(ToneValues(ReadAvailable(beeper_pipe[0], 5000)), (std::vector<int32_t>{0, 440, 0}));
      kill(child, SIGCONT);
    }
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::string log = ReadAvailable(log_pipe[0], 1000);
    std::string tones = ReadAvailable(beeper_pipe[0], 1000);
    if (c.orphaned) {
      EXPECT_EQ(log, "leave;retake;on;");
      EXPECT_EQ(ToneValues(tones), (std::vector<int32_t>{0, 440, 0, 440}));
    } else {
      EXPECT_EQ(log, "retake;on;");
      EXPECT_EQ(ToneValues(tones), (std::vector<int32_t>{440}));
    }
    close(log_pipe[0]);
    close(beeper_pipe[0]);
  }
}
