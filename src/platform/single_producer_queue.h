#pragma once

#include <array>
#include <atomic>
#include <cstddef>

// A ring with one producer thread and one consumer thread, without locks: neither ever waits
// for the other. The counts of items pushed and taken only grow; the indices wrap by masking.
template <typename T, size_t kCapacity>
class SingleProducerQueue {
  static_assert((kCapacity & (kCapacity - 1)) == 0, "the indices wrap by masking");

 public:
  // The producer: false when the ring is full and the item is not kept.
  bool Push(const T& item) {
    const size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) == kCapacity) return false;
    items_[tail & (kCapacity - 1)] = item;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }
  // The consumer: the oldest item not yet taken, or nullptr.
  const T* Front() const {
    const size_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return nullptr;
    return &items_[head & (kCapacity - 1)];
  }
  // The consumer: the item `index` places behind the oldest (0 is Front), or nullptr.
  const T* At(size_t index) const {
    const size_t head = head_.load(std::memory_order_relaxed);
    if (tail_.load(std::memory_order_acquire) - head <= index) return nullptr;
    return &items_[(head + index) & (kCapacity - 1)];
  }
  // Any thread: whether nothing waits, at the moment of asking.
  bool Empty() const {
    return head_.load(std::memory_order_seq_cst) == tail_.load(std::memory_order_seq_cst);
  }
  void Pop() { head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
  // Empties the ring; only while neither thread uses it.
  void Clear() {
    head_.store(0, std::memory_order_relaxed);
    tail_.store(0, std::memory_order_relaxed);
  }

 private:
  std::array<T, kCapacity> items_{};
  alignas(64) std::atomic<size_t> head_{0};
  alignas(64) std::atomic<size_t> tail_{0};
};
