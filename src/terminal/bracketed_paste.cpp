/*
 * Writes the mode's escape sequence straight to standard output, ignoring a failed write.
 */
#include "terminal/bracketed_paste.h"

#include <unistd.h>

#include <string_view>

void SetBracketedPaste(bool on) {
  std::string_view request = on ? "\x1b[?2004h" : "\x1b[?2004l";
  ssize_t ignored = write(STDOUT_FILENO, request.data(), request.size());
  (void)ignored;
}
