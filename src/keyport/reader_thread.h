#pragma once

#include <atomic>
#include <functional>
#include <thread>

// The thread a key port backend reads its device on during a recording, and the flag that
// tells the thread's loop to go on.
class ReaderThread {
 public:
  ~ReaderThread() { Stop(); }

  void Start(std::function<void()> loop) {
    running_ = true;
    thread_ = std::thread(std::move(loop));
  }
  // The loop keeps reading while this holds.
  bool Running() const { return running_; }
  // Ends the loop and waits for it; false when no thread was running.
  bool Stop() {
    if (!thread_.joinable()) return false;
    running_ = false;
    thread_.join();
    return true;
  }

 private:
  std::atomic<bool> running_{false};
  std::thread thread_;
};
