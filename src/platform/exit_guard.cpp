#include "platform/exit_guard.h"

#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

constexpr size_t kMaxActions = 8;
std::array<std::atomic<RestoreAction>, kMaxActions> actions{};
std::atomic<RestoreAction> speaker_silencer{nullptr};

struct StopAction {
  std::atomic<RestoreAction> leave{nullptr};
  std::atomic<RestoreAction> retake{nullptr};
};
std::array<StopAction, kMaxActions> stop_actions{};
std::atomic<uint64_t> continues{0};
std::atomic<bool> stopped{false};
// The thread that installed the handlers: the program's own, which draws and plays.
pthread_t main_thread;

void OnExitSignal(int signal_number) {
  RunRestoreActions();
  _exit(128 + signal_number);
}

// The handler was reset to the default on entry (SA_RESETHAND), and the signal is blocked
// until it returns: raised again here, it takes its default action then. A fault in the
// program's code faults again on return and does the same.
void OnCrashSignal(int signal_number) {
  const int saved_errno = errno;
  RunRestoreActions();
  raise(signal_number);
  errno = saved_errno;
}

// A stop or continue that lands on another thread (an audio or key reader thread) is handed
// to the main thread: the speaker calls and the screen updates happen there, so a handler
// running there comes between two of them, never beside one.
bool HandOverToMainThread(int signal_number) {
  if (pthread_equal(pthread_self(), main_thread)) return false;
  pthread_kill(main_thread, signal_number);
  return true;
}

// A program continued in the background (the shell's `bg`) must not take the terminal from
// the shell; `fg` continues it once more. Without a terminal there is nobody to take it from.
bool InForeground() {
  const pid_t group = tcgetpgrp(STDIN_FILENO);
  return group < 0 || group == getpgrp();
}

void RetakeAfterStop() {
  for (StopAction& action : stop_actions) {
    if (RestoreAction retake = action.retake.load()) retake();
  }
  stopped = false;
  ++continues;
}

void OnStop(int signal_number) {
  const int saved_errno = errno;
  if (HandOverToMainThread(signal_number)) {
    errno = saved_errno;
    return;
  }
  // The speaker first, as on every way out: the beeper sounds on while the program is stopped.
  if (RestoreAction silencer = speaker_silencer.load()) silencer();
  for (size_t i = kMaxActions; i-- > 0;) {
    if (RestoreAction leave = stop_actions[i].leave.load()) leave();
  }
  stopped = true;
  // Stopped by the signal's own default action, so that the shell reports the stop as one by
  // SIGTSTP. Everything else stays blocked until this handler returns: a SIGTERM that comes
  // while the program is stopped ends it once it is continued.
  struct sigaction own {};
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(SIGTSTP, &default_action, &own);
  sigset_t stop_only;
  sigemptyset(&stop_only);
  sigaddset(&stop_only, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &stop_only, nullptr);
  raise(SIGTSTP);
  pthread_sigmask(SIG_BLOCK, &stop_only, nullptr);
  sigaction(SIGTSTP, &own, nullptr);
  // Continued: SIGCONT waits, blocked, until this handler returns, and takes the terminal
  // again then. Without it the program never stopped: the kernel drops a stop of a process
  // group that no shell of its session could continue (a program started by a script in a
  // terminal window), and the program goes on at once. Or another thread took the SIGCONT
  // and hands it over only now: a continue in the background then leaves the terminal to
  // the shell, until RetakeIfBackInForeground finds the program in the foreground again.
  sigset_t pending;
  sigpending(&pending);
  if (!sigismember(&pending, SIGCONT) && InForeground()) RetakeAfterStop();
  errno = saved_errno;
}

void OnContinue(int signal_number) {
  const int saved_errno = errno;
  if (!HandOverToMainThread(signal_number) && InForeground()) RetakeAfterStop();
  errno = saved_errno;
}

// A stack of its own for the handlers, so that a stack overflow, which has used up the
// program's stack, still silences the speaker.
alignas(16) char signal_stack[64 * 1024];

// An action counts as done once it has returned: a signal that ends the program while one
// runs (a terminal's modes wait for its output to drain) does it again from its handler,
// rather than leaving it half done. An action may therefore run twice; each sets a state
// that does no harm when set again.
void RunOnce(std::atomic<RestoreAction>& slot) {
  RestoreAction action = slot.load();
  if (action == nullptr) return;
  action();
  slot.compare_exchange_strong(action, nullptr);
}

}  // namespace

void AddRestoreAction(RestoreAction action) {
  for (auto& slot : actions) {
    RestoreAction empty = nullptr;
    if (slot.compare_exchange_strong(empty, action)) return;
  }
}

void RemoveRestoreAction(RestoreAction action) {
  for (auto& slot : actions) {
    RestoreAction expected = action;
    slot.compare_exchange_strong(expected, nullptr);
  }
}

void AddStopAction(RestoreAction leave, RestoreAction retake) {
  for (StopAction& action : stop_actions) {
    RestoreAction empty = nullptr;
    // The retake first: a stop may come the moment the leave is there.
    if (action.leave.load() == nullptr && action.retake.load() == nullptr) {
      action.retake = retake;
      if (action.leave.compare_exchange_strong(empty, leave)) return;
      action.retake = nullptr;
    }
  }
}

void RemoveStopAction(RestoreAction leave) {
  for (StopAction& action : stop_actions) {
    RestoreAction expected = leave;
    if (action.leave.compare_exchange_strong(expected, nullptr)) action.retake = nullptr;
  }
}

uint64_t ContinueCount() { return continues.load(); }

bool StoppedOrInBackground() { return stopped.load(); }

void RetakeIfBackInForeground() {
  if (stopped.load() && InForeground()) RetakeAfterStop();
}

StopsHeldBack::StopsHeldBack() {
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTSTP);
  sigaddset(&stops, SIGCONT);
  pthread_sigmask(SIG_BLOCK, &stops, &previous_);
}

StopsHeldBack::~StopsHeldBack() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

void RunRestoreActions() {
  RunOnce(speaker_silencer);
  // Last added first, as a stack of modes is unwound.
  for (size_t i = kMaxActions; i-- > 0;) RunOnce(actions[i]);
}

void InstallExitSignalHandlers() {
  // exit() called from elsewhere, as a library does when it gives up, passes no destructor
  // of main()'s; the actions still run. After a normal end they have run already.
  std::atexit(RunRestoreActions);

  stack_t stack{};
  stack.ss_sp = signal_stack;
  stack.ss_size = sizeof signal_stack;
  sigaltstack(&stack, nullptr);

  struct sigaction action {};
  action.sa_handler = OnExitSignal;
  action.sa_flags = SA_ONSTACK;
  // One handler at a time: a second signal must not cut short the actions of the first.
  sigfillset(&action.sa_mask);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    sigaction(signal_number, &action, nullptr);
  }
  struct sigaction crash {};
  crash.sa_handler = OnCrashSignal;
  crash.sa_flags = SA_ONSTACK | SA_RESETHAND;
  sigfillset(&crash.sa_mask);
  for (int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    sigaction(signal_number, &crash, nullptr);
  }
  main_thread = pthread_self();
  struct sigaction stop {};
  stop.sa_handler = OnStop;
  stop.sa_flags = SA_ONSTACK | SA_RESTART;
  sigfillset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, nullptr);
  struct sigaction continued {};
  continued.sa_handler = OnContinue;
  continued.sa_flags = SA_ONSTACK | SA_RESTART;
  sigfillset(&continued.sa_mask);
  sigaction(SIGCONT, &continued, nullptr);
  // A device whose reader has gone (a beeper FIFO, a printer pipe) fails its writes with
  // EPIPE: it must not end the program on the spot, with nothing restored.
  signal(SIGPIPE, SIG_IGN);
}

void SetSpeakerSilencer(RestoreAction silencer) { speaker_silencer = silencer; }
