#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "platform/devices.h"
#include "keyport/key_port_backend.h"

class TerminalKeyboard;

// The key port of the real machine. At the start of each recording it takes the first of
// its backends that works here, best first; during the recording the capture loop takes the
// changes that backend's reader thread hands over. Keys typed during a recording are thrown away
// when it ends, so that they never reach the keyboard afterwards.
class KeyPortSelector : public KeyPort {
 public:
  KeyPortSelector(TerminalKeyboard& keyboard,
                  std::vector<std::unique_ptr<KeyPortBackend>> backends);
  ~KeyPortSelector() override;

  void Start() override;
  void Stop() override;
  std::optional<PortChange> NextChange(int64_t until_ns) override {
    return timeline_.TakeUpTo(until_ns);
  }
  void EmptyBuffer() override { buffer_emptied_.store(true, std::memory_order_relaxed); }

  // The backend of the recording in progress or the last one, for the curious; "" before.
  const char* ActiveName() const { return active_name_; }

 private:
  TerminalKeyboard& keyboard_;
  std::vector<std::unique_ptr<KeyPortBackend>> backends_;
  KeyPortBackend* active_ = nullptr;
  const char* active_name_ = "";
  PortTimeline timeline_;
  std::atomic<bool> buffer_emptied_{false};
};

// The real backends in the order they are tried: the keyboard device (evdev), the Linux
// console's raw mode, the kitty keyboard protocol, and the typematic model, which always
// works.
std::vector<std::unique_ptr<KeyPortBackend>> RealKeyPortBackends(int terminal_in, int terminal_out);
