#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <optional>
#include <string_view>

#include "platform/monotonic_clock.h"
#include "keyport/port_timeline.h"

// A pipe standing in for a terminal or a device that a key port backend reads.
class BytePipe {
 public:
  BytePipe() { EXPECT_EQ(pipe2(fds_, O_CLOEXEC), 0); }
  ~BytePipe() {
    for (int fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }
  void Send(std::string_view bytes) {
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  int ReadEnd() const { return fds_[0]; }
  int WriteEnd() const { return fds_[1]; }

 private:
  int fds_[2] = {-1, -1};
};

// Waits until the reader thread has handed a change over; none after five seconds, which
// only a broken reader takes.
inline std::optional<PortChange> NextHandedOver(PortTimeline& timeline) {
  const int64_t give_up_ns = MonotonicNs() + 5'000'000'000;
  while (MonotonicNs() < give_up_ns) {
    if (auto change = timeline.TakeUpTo(INT64_MAX)) return change;
    poll(nullptr, 0, 1);
  }
  return std::nullopt;
}
