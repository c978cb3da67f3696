#include "terminal/terminal_keyboard.h"

#include <termios.h>
#include <unistd.h>

#include <string>

#include "terminal/terminal_read.h"

namespace {

// An ESC followed by nothing for this long is the ESC key, not the start of a sequence.
constexpr auto kEscapeWait = std::chrono::milliseconds(25);
// How often a waiting ReadKey looks up from the terminal (resizes).
constexpr int kIdleMs = 100;

}  // namespace

TerminalKeyboard::TerminalKeyboard(std::function<void()> idle)
    : fd_(STDIN_FILENO), idle_(std::move(idle)) {}

void TerminalKeyboard::Decode(const uint8_t* bytes, size_t count) {
  std::string decoded;
  for (size_t i = 0; i < count; ++i) decoder_.Feed(bytes[i], decoded);
  for (char key : decoded) keys_.push_back(static_cast<uint8_t>(key));
}

void TerminalKeyboard::Pump(int timeout_ms) {
  uint8_t buffer[256];
  if (size_t count = ReadTerminalBytes(fd_, timeout_ms, buffer, sizeof buffer); count > 0) {
    Decode(buffer, count);
    last_byte_ = std::chrono::steady_clock::now();
  }
  if (decoder_.Pending() && std::chrono::steady_clock::now() - last_byte_ >= kEscapeWait) {
    std::string decoded;
    decoder_.Flush(decoded);
    for (char key : decoded) keys_.push_back(static_cast<uint8_t>(key));
  }
}

bool TerminalKeyboard::KeyWaiting() {
  if (keys_.empty()) Pump(0);
  return !keys_.empty();
}

uint8_t TerminalKeyboard::ReadKey() {
  while (keys_.empty()) {
    int wait_ms = decoder_.Pending() ? static_cast<int>(kEscapeWait.count()) : kIdleMs;
    Pump(wait_ms);
    if (idle_) idle_();
  }
  uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

void TerminalKeyboard::DiscardInput() {
  ::tcflush(fd_, TCIFLUSH);
  std::string ignored;
  decoder_.Flush(ignored);
  keys_.clear();
}
