#pragma once

#include <chrono>
#include <deque>
#include <functional>

#include "platform/devices.h"
#include "terminal/key_decoder.h"

// The keyboard of the emulated PC on a real terminal: reads the terminal's bytes from
// standard input and decodes them into DOS key bytes and pasted text.
class TerminalKeyboard : public Keyboard {
 public:
  // `idle` runs while the program waits for a key (the renderer looks for resizes there).
  explicit TerminalKeyboard(std::function<void()> idle);

  bool KeyWaiting() override;
  uint8_t ReadKey() override;
  KeyInput ReadInput() override;

  // Forgets every key typed so far, in the terminal's queue and in ours.
  void DiscardInput();
  // The descriptor the keys come from, for a key port that reads the same terminal.
  int Descriptor() const { return fd_; }

 private:
  // Reads what the terminal has sent, waiting at most timeout_ms (0: not at all).
  void Pump(int timeout_ms);
  void Decode(const uint8_t* bytes, size_t count);
  // Drops the text in front of the first key.
  void DropText();
  void WaitForInput();

  int fd_;
  std::function<void()> idle_;
  KeyDecoder decoder_;
  std::deque<KeyInput> keys_;
  std::chrono::steady_clock::time_point last_byte_;
  std::chrono::milliseconds escape_wait_;
};
