#include "platform/exit_guard.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

namespace {

constexpr size_t kMaxActions = 8;
std::array<std::atomic<RestoreAction>, kMaxActions> actions{};

// A signal may arrive while the path is being changed; the flag tells the handler whether
// the buffer holds a whole path.
char pending_temp[4096];
std::atomic<bool> pending_temp_set{false};

void OnExitSignal(int signal_number) {
  RunRestoreActions();
  _exit(128 + signal_number);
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

void RunRestoreActions() {
  // Last added first, as a stack of modes is unwound.
  for (size_t i = kMaxActions; i-- > 0;) {
    RestoreAction action = actions[i].exchange(nullptr);
    if (action != nullptr) action();
  }
  if (pending_temp_set.exchange(false)) unlink(pending_temp);
}

void InstallExitSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnExitSignal;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    sigaction(signal_number, &action, nullptr);
  }
}

void SetPendingTempFile(const char* path) {
  pending_temp_set = false;
  if (path == nullptr) return;
  std::strncpy(pending_temp, path, sizeof pending_temp - 1);
  pending_temp[sizeof pending_temp - 1] = '\0';
  pending_temp_set = true;
}
