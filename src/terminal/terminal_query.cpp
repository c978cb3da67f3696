/*
 * Puts a question to the terminal and collects its input until the device attributes answer turns
 * up, which marks the end of whatever the question brought. AskTerminal leaves the terminal's
 * modes alone, so a QuietTerminal has to be alive around the call. In line mode the answers, which
 * carry no newline, would not reach read.
 */
#include "terminal/terminal_query.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // A write that takes nothing counts as failed too, or the loop could spin for ever.
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// The primary device attributes answer, CSI ? ... c, at the end of what came.
size_t AttributesAnswerAt(std::string_view bytes) {
  // Other answers can begin the same way and are passed over: in ESC[?1;2$y ESC[?62c without the
  // blank, the first scan stops at '$', and the result is 8.
  for (size_t at = bytes.find("\x1b[?"); at != std::string_view::npos;
       at = bytes.find("\x1b[?", at + 1)) {
    size_t end = at + 3;
    while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) {
      ++end;
    }
    if (end < bytes.size() && bytes[end] == 'c') return at;
  }
  return std::string_view::npos;
}

}  // namespace

QuietTerminal::QuietTerminal(int fd) : fd_(fd) {
  if (::isatty(fd_) == 0 || ::tcgetattr(fd_, &saved_) != 0) return;
  termios quiet = saved_;
  quiet.c_lflag &= ~(ECHO | ICANON);
  // With both at 0 read returns at once; the waiting is left to poll.
  quiet.c_cc[VMIN] = 0;
  quiet.c_cc[VTIME] = 0;
  changed_ = ::tcsetattr(fd_, TCSANOW, &quiet) == 0;
}

QuietTerminal::~QuietTerminal() {
  if (changed_) ::tcsetattr(fd_, TCSANOW, &saved_);
}

std::string AskTerminal(int in, int out, std::string_view query, int timeout_ms) {
  std::string answer;
  if (!WriteAll(out, std::string(query) + "\x1b[c")) return answer;
  // Fixed once, so that bytes trickling in cannot stretch the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return answer;
    pollfd request{in, POLLIN, 0};
    const int ready = ::poll(&request, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return answer;
    char bytes[256];
    const ssize_t count = ::read(in, bytes, sizeof bytes);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count <= 0) return answer;
    answer.append(bytes, static_cast<size_t>(count));
    // Searches all that has come, as the closing answer may be split between two reads.
    if (size_t at = AttributesAnswerAt(answer); at != std::string::npos) {
      answer.resize(at);
      return answer;
    }
  }
}
