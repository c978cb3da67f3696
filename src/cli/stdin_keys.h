#pragma once

#include <optional>

// Single key presses from standard input while a command runs, when it is a terminal: the
// terminal is put into raw mode (no echo, no line buffering, Ctrl-C arrives as a key) and
// restored on every way out, the destructor, exit and the signals that end the program.
// On anything else (a pipe, /dev/null) nothing is read: Ctrl-C then is the usual signal.
class StdinKeys {
 public:
  StdinKeys();
  ~StdinKeys();
  StdinKeys(const StdinKeys&) = delete;
  StdinKeys& operator=(const StdinKeys&) = delete;

  // The next byte typed, without waiting; nothing when none is there.
  std::optional<unsigned char> Poll();

 private:
  bool raw_ = false;
};
