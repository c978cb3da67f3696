#include "keyport/console_raw_key_port.h"

#include <linux/kd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/exit_guard.h"
#include "platform/monotonic_clock.h"
#include "terminal/terminal_read.h"

namespace {

constexpr int kStopCheckMs = 5;
constexpr uint8_t kPrefixE0 = 0xE0;
constexpr uint8_t kPrefixE1 = 0xE1;
constexpr uint8_t kLeftShift = 0x2A;
constexpr uint8_t kRightShift = 0x36;

// What the exit guard needs to give the console back from a signal handler.
int console_fd = -1;
int saved_keyboard_mode = K_XLATE;
struct termios saved_modes;

struct termios raw_modes;

void RestoreConsole() {
  ioctl(console_fd, KDSKBMODE, saved_keyboard_mode);
  tcsetattr(console_fd, TCSANOW, &saved_modes);
}

// After a continue: the shell had the console in its own keyboard mode meanwhile.
void RetakeConsole() {
  tcsetattr(console_fd, TCSANOW, &raw_modes);
  ioctl(console_fd, KDSKBMODE, K_RAW);
}

}  // namespace

std::optional<uint8_t> RawScanDecoder::Feed(uint8_t byte) {
  if (pause_left_ > 0) {
    --pause_left_;
    return std::nullopt;
  }
  if (byte == kPrefixE1) {
    // E1 1D 45 E1 9D C5
    pause_left_ = 5;
    return std::nullopt;
  }
  if (byte == kPrefixE0) {
    after_e0_ = true;
    return std::nullopt;
  }
  bool grey = after_e0_;
  after_e0_ = false;
  uint8_t make_code = byte & 0x7F;
  if (grey && (make_code == kLeftShift || make_code == kRightShift)) return std::nullopt;
  return byte;
}

bool ConsoleRawKeyPort::Start(PortTimeline& timeline) {
  int mode = 0;
  // Only a virtual console answers this; a terminal emulator's pseudo-terminal does not.
  if (ioctl(terminal_fd_, KDGKBMODE, &mode) != 0) return false;
  if (tcgetattr(terminal_fd_, &saved_modes) != 0) return false;
  console_fd = terminal_fd_;
  saved_keyboard_mode = mode;

  // Key bytes of 128 and more, 13 and 17/19 must arrive unchanged.
  struct termios raw = saved_modes;
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag = (raw.c_cflag & ~(CSIZE | PARENB)) | CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  raw_modes = raw;
  AddRestoreAction(RestoreConsole);
  if (tcsetattr(terminal_fd_, TCSANOW, &raw) != 0 || ioctl(terminal_fd_, KDSKBMODE, K_RAW) != 0) {
    RestoreConsole();
    RemoveRestoreAction(RestoreConsole);
    return false;
  }
  // A console left in raw mode while stopped could not even type `fg`.
  AddStopAction(RestoreConsole, RetakeConsole);
  reader_.Start([this, &timeline] { Run(timeline); });
  return true;
}

void ConsoleRawKeyPort::Stop() {
  if (!reader_.Stop()) return;
  RemoveStopAction(RestoreConsole);
  RestoreConsole();
  RemoveRestoreAction(RestoreConsole);
}

void ConsoleRawKeyPort::Run(PortTimeline& timeline) {
  RawScanDecoder decoder;
  while (reader_.Running()) {
    uint8_t bytes[64];
    size_t count = ReadTerminalBytes(terminal_fd_, kStopCheckMs, bytes, sizeof bytes);
    // The bytes came a moment ago: this is as close as a terminal lets us know when.
    const int64_t at_ns = MonotonicNs();
    for (size_t i = 0; i < count; ++i) {
      if (auto byte = decoder.Feed(bytes[i])) timeline.Push(at_ns, *byte);
    }
  }
}
