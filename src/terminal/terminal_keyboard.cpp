#include "terminal/terminal_keyboard.h"

#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "terminal/terminal_read.h"

namespace {

// An ESC followed by nothing for this long is the ESC key, not the start of a sequence or
// the Alt key held with the next one. ESCDELAY sets it in milliseconds, as for ncurses.
constexpr auto kEscapeWait = std::chrono::milliseconds(25);
// A paste quiet for this long lost its end mark: what follows is keys again.
constexpr auto kPasteQuiet = std::chrono::seconds(1);
// How often a waiting ReadKey looks up from the terminal (resizes).
constexpr int kIdleMs = 100;

std::chrono::milliseconds EscapeWait() {
  const char* setting = std::getenv("ESCDELAY");
  if (setting == nullptr) return kEscapeWait;
  char* end = nullptr;
  long delay_ms = std::strtol(setting, &end, 10);
  if (end == setting || *end != '\0' || delay_ms < 1 || delay_ms > 10'000) return kEscapeWait;
  return std::chrono::milliseconds(delay_ms);
}

}  // namespace

TerminalKeyboard::TerminalKeyboard(std::function<void()> idle)
    : fd_(STDIN_FILENO), idle_(std::move(idle)), escape_wait_(EscapeWait()) {}

void TerminalKeyboard::Decode(const uint8_t* bytes, size_t count) {
  std::vector<KeyInput> decoded;
  for (size_t i = 0; i < count; ++i) decoder_.Feed(bytes[i], decoded);
  keys_.insert(keys_.end(), decoded.begin(), decoded.end());
}

void TerminalKeyboard::Pump(int timeout_ms) {
  uint8_t buffer[256];
  if (size_t count = ReadTerminalBytes(fd_, timeout_ms, buffer, sizeof buffer); count > 0) {
    Decode(buffer, count);
    last_byte_ = std::chrono::steady_clock::now();
  }
  auto quiet = std::chrono::steady_clock::now() - last_byte_;
  if (decoder_.Pending() && quiet >= escape_wait_) {
    std::vector<KeyInput> decoded;
    decoder_.Flush(decoded);
    keys_.insert(keys_.end(), decoded.begin(), decoded.end());
  }
  if (decoder_.InPaste() && quiet >= kPasteQuiet) decoder_.EndPaste();
}

void TerminalKeyboard::DropText() {
  while (!keys_.empty() && keys_.front().kind != KeyKind::kKey) keys_.pop_front();
}

bool TerminalKeyboard::KeyWaiting() {
  DropText();
  if (keys_.empty()) {
    Pump(0);
    DropText();
  }
  return !keys_.empty();
}

void TerminalKeyboard::WaitForInput() {
  while (keys_.empty()) {
    int wait_ms = decoder_.Pending() ? static_cast<int>(escape_wait_.count()) : kIdleMs;
    Pump(wait_ms);
    if (idle_) idle_();
  }
}

uint8_t TerminalKeyboard::ReadKey() {
  for (;;) {
    DropText();
    if (!keys_.empty()) break;
    WaitForInput();
  }
  uint8_t key = keys_.front().code;
  keys_.pop_front();
  return key;
}

KeyInput TerminalKeyboard::ReadInput() {
  WaitForInput();
  KeyInput input = keys_.front();
  keys_.pop_front();
  return input;
}

void TerminalKeyboard::DiscardInput() {
  ::tcflush(fd_, TCIFLUSH);
  std::string ignored;
  decoder_.Flush(ignored);
  decoder_.EndPaste();
  keys_.clear();
}
