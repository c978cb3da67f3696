#include "cli/stdin_keys.h"

#include <termios.h>
#include <unistd.h>

#include "platform/exit_guard.h"

namespace {

// Kept for the restore action, which may run from a signal handler: tcsetattr is
// async-signal-safe.
struct termios saved_mode;

struct termios raw_mode;

void RestoreMode() { tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_mode); }
void RetakeMode() { tcsetattr(STDIN_FILENO, TCSANOW, &raw_mode); }

}  // namespace

StdinKeys::StdinKeys() {
  if (isatty(STDIN_FILENO) != 1 || tcgetattr(STDIN_FILENO, &saved_mode) != 0) return;
  struct termios raw = saved_mode;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  // A read gives what is there at once, or nothing.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  raw_mode = raw;
  AddRestoreAction(RestoreMode);
  raw_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  if (!raw_) {
    RemoveRestoreAction(RestoreMode);
    return;
  }
  // Stopped, the shell gets its modes; continued, the keys are single keys again.
  AddStopAction(RestoreMode, RetakeMode);
}

StdinKeys::~StdinKeys() {
  if (!raw_) return;
  RemoveStopAction(RestoreMode);
  RestoreMode();
  RemoveRestoreAction(RestoreMode);
}

std::optional<unsigned char> StdinKeys::Poll() {
  if (!raw_) return std::nullopt;
  unsigned char key = 0;
  if (::read(STDIN_FILENO, &key, 1) == 1) return key;
  return std::nullopt;
}
