#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/devices.h"

// A byte of the emulated PC's memory, as the polling loops read it. The tick byte and the
// byte at 0000:0000 are both read through this one class, so that a pass of the measuring
// loop and a pass of the waiting loop run the same instructions and differ only in the byte.
class MemoryCell : public MemoryByte {
 public:
  explicit MemoryCell(const std::atomic<uint8_t>& cell) : cell_(cell) {}
  uint8_t Read() override { return cell_.load(std::memory_order_relaxed); }

 private:
  const std::atomic<uint8_t>& cell_;
};

// The BIOS tick counter, advanced 1193182 / 65536 (about 18.2065) times a second by a thread
// over the monotonic clock, as the timer interrupt did.
class BiosTickCounter {
 public:
  BiosTickCounter();
  ~BiosTickCounter();
  BiosTickCounter(const BiosTickCounter&) = delete;
  BiosTickCounter& operator=(const BiosTickCounter&) = delete;

  // The low byte at 0040:006C, the only part the loops read.
  const std::atomic<uint8_t>& LowByte() const { return low_byte_; }
  uint32_t Ticks() const { return ticks_.load(std::memory_order_relaxed); }

 private:
  void Run();

  std::atomic<uint32_t> ticks_{0};
  std::atomic<uint8_t> low_byte_{0};
  std::atomic<bool> running_{true};
  std::thread thread_;
};
