#pragma once

#include <atomic>
#include <cstdint>

// The byte the keyboard controller shows at port 60h. A backend's reader thread stores into
// it, as the keyboard did into the controller; the capture loop loads it once a pass.
using PortLatch = std::atomic<uint8_t>;

// One way of learning which key is held on this system. The key port picks the first that
// starts, at the beginning of each recording.
class KeyPortBackend {
 public:
  virtual ~KeyPortBackend() = default;
  virtual const char* Name() const = 0;
  // Takes the device and begins feeding `latch`. False when the backend cannot work here;
  // it has then changed nothing that needs giving back.
  virtual bool Start(PortLatch& latch) = 0;
  // Stops feeding and gives back everything Start changed. Start registered the same
  // restoring with the exit guard, for the ways out that do not pass here.
  virtual void Stop() = 0;
};
