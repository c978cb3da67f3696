#pragma once

#include <termios.h>

#include <string>
#include <string_view>

// Questions put to the terminal outside the screen's own life (the doctor's): its answers
// come as bytes on its input, so they need the terminal's line discipline out of the way
// while they are read.

// Keeps the terminal `fd` without echo and line editing while it lives, and gives its modes
// back after. Does nothing to what is no terminal.
class QuietTerminal {
 public:
  explicit QuietTerminal(int fd);
  ~QuietTerminal();
  QuietTerminal(const QuietTerminal&) = delete;
  QuietTerminal& operator=(const QuietTerminal&) = delete;

 private:
  int fd_;
  bool changed_ = false;
  termios saved_{};
};

// Writes `query` to `out` and then a primary device attributes request (CSI c), which every
// terminal answers; gives what came back on `in` before that answer ended, or within
// `timeout_ms` when none came. A terminal that does not know the query says nothing to it, so
// an empty answer means "not known here".
std::string AskTerminal(int in, int out, std::string_view query, int timeout_ms);
