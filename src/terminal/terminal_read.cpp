/*
 * One poll, then at most one read; an interrupted call counts as nothing come.
 */
#include "terminal/terminal_read.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/exit_guard.h"

size_t ReadTerminalBytes(int fd, int timeout_ms, uint8_t* buffer, size_t size) {
  pollfd request{fd, POLLIN, 0};
  if (::poll(&request, 1, timeout_ms) <= 0) return 0;
  ssize_t count = ::read(fd, buffer, size);
  if (count > 0) return static_cast<size_t>(count);
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
  // A readable descriptor that gives 0 bytes is at its end.
  RunRestoreActions();
  _exit(129);
}
