#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

// The read end of the FIFO the program takes for its beeper. Opened before the program
// starts, so that the program's non-blocking open finds a reader.
class BeeperFifo {
 public:
  explicit BeeperFifo(const std::filesystem::path& path) {
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  ~BeeperFifo() { close(fd_); }

  // Reads until the beeper gets a tone (a value other than 0); false on timeout.
  bool WaitForTone(int timeout_ms = 10000) {
    return ReadUntil([this] { return !events_.empty() && events_.back().value != 0; }, timeout_ms);
  }
  // Reads until `count` more events have come.
  bool WaitForEvents(size_t count, int timeout_ms = 5000) {
    const size_t target = events_.size() + count;
    return ReadUntil([&] { return events_.size() >= target; }, timeout_ms);
  }
  // Reads until the program has closed its end; false on timeout.
  bool WaitForClose(int timeout_ms = 5000) {
    return ReadUntil([] { return false; }, timeout_ms);
  }

  // Reads what has come until nothing more comes for `quiet_ms`.
  void ReadUntilQuiet(int quiet_ms = 300) {
    for (size_t seen = SIZE_MAX; seen != events_.size();) {
      seen = events_.size();
      ReadUntil([] { return false; }, quiet_ms);
    }
  }

  const std::vector<input_event>& Events() const { return events_; }

 private:
  template <typename Done>
  bool ReadUntil(Done done, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd request{fd_, POLLIN, 0};
      poll(&request, 1, 20);
      input_event event;
      const ssize_t count = read(fd_, &event, sizeof event);
      if (count == static_cast<ssize_t>(sizeof event)) {
        events_.push_back(event);
      } else if (count == 0 && !events_.empty()) {
        return true;  // the writer has gone (before it came, a read gives 0 too)
      } else if (count == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    return true;
  }

  int fd_ = -1;
  std::vector<input_event> events_;
};
