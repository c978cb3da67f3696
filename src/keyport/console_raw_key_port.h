#pragma once

#include <cstdint>
#include <optional>

#include "keyport/key_port_backend.h"
#include "keyport/reader_thread.h"

// Turns the byte stream of a Linux console in raw keyboard mode, which is scan code set 1
// itself, into port bytes: the E0 prefix of the grey keys is passed over (the PC's port
// showed the byte after it last), as are the fake shifts around them and the six-byte
// sequence of Pause, which is no key a piano player holds.
class RawScanDecoder {
 public:
  std::optional<uint8_t> Feed(uint8_t byte);

 private:
  bool after_e0_ = false;
  int pause_left_ = 0;
};

// On a Linux virtual console: switches the console's keyboard to raw mode for the
// recording, so that it delivers the PC's own key bytes, presses and releases alike.
class ConsoleRawKeyPort : public KeyPortBackend {
 public:
  explicit ConsoleRawKeyPort(int terminal_fd) : terminal_fd_(terminal_fd) {}
  ~ConsoleRawKeyPort() override { Stop(); }
  const char* Name() const override { return "console raw mode"; }
  bool Start(PortTimeline& timeline) override;
  void Stop() override;

 private:
  void Run(PortTimeline& timeline);

  int terminal_fd_;
  ReaderThread reader_;
};
