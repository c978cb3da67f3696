#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/devices.h"

// The BIOS tick counter, advanced 1193182 / 65536 (about 18.2065) times a second by a thread
// over the monotonic clock, as the timer interrupt did. The loops read its low byte.
class BiosTickCounter : public MemoryByte {
 public:
  BiosTickCounter();
  ~BiosTickCounter() override;
  uint8_t Read() override { return static_cast<uint8_t>(ticks_.load(std::memory_order_relaxed)); }
  uint32_t Ticks() const { return ticks_.load(std::memory_order_relaxed); }

 private:
  void Run();

  std::atomic<uint32_t> ticks_{0};
  std::atomic<bool> running_{true};
  std::thread thread_;
};

// A memory byte that never changes, such as the one at 0000:0000.
class ConstantByte : public MemoryByte {
 public:
  explicit ConstantByte(uint8_t value = 0) : value_(value) {}
  uint8_t Read() override { return value_; }

 private:
  volatile uint8_t value_;
};
