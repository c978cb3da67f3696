#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/key_port_backend.h"
#include "platform/reader_thread.h"

// The port byte that one input event gives: key events only (type 1); value 1 (press) and
// 2 (autorepeat) give the make code, 0 (release) the make code + 128. Linux key codes equal
// the set-1 make codes for the main block; the grey keys are translated.
std::optional<uint8_t> EvdevPortByte(uint16_t type, uint16_t code, int32_t value);

// Reads the whole events waiting on `fd` and stores the byte of the last key event in
// `latch`. False when the device has gone (end of file or an error other than no data).
bool PumpEvdevEvents(int fd, PortLatch& latch);

// Reads the keyboards under /dev/input directly, which gives exact press and release times.
// Works only when the session is local (the keyboard there is the user's) and a keyboard
// device can be read. The keys also reach the terminal; the thread drops them there.
class EvdevKeyPort : public KeyPortBackend {
 public:
  explicit EvdevKeyPort(int terminal_fd) : terminal_fd_(terminal_fd) {}
  ~EvdevKeyPort() override { Stop(); }
  const char* Name() const override { return "evdev"; }
  bool Start(PortLatch& latch) override;
  void Stop() override;

 private:
  void Run(PortLatch& latch);

  int terminal_fd_;
  std::vector<int> devices_;
  ReaderThread reader_;
};
