#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "keyport/key_port_backend.h"
#include "keyport/reader_thread.h"

// The port byte that one input event gives: key events only (type 1); value 1 (press) and
// 2 (autorepeat) give the make code, 0 (release) the make code + 128. Linux key codes equal
// the set-1 make codes for the main block; the grey keys are translated.
std::optional<uint8_t> EvdevPortByte(uint16_t type, uint16_t code, int32_t value);

// An event's stamp (seconds and microseconds, as the kernel gives it) in nanoseconds.
constexpr int64_t EvdevEventNs(int64_t seconds, int64_t microseconds) {
  return seconds * 1'000'000'000 + microseconds * 1'000;
}

// Reads the whole events waiting on `fd` and pushes the byte of each key event onto
// `timeline` at the event's own time, which the kernel stamped when the key moved: the
// device must have been set to CLOCK_MONOTONIC (OpenKeyboards does), so that the stamps are
// on the program's time line. False when the device has gone (end of file or an error other
// than no data).
bool PumpEvdevEvents(int fd, PortTimeline& timeline);

// Reads the keyboards under /dev/input directly, which gives exact press and release times.
// Works only when the session is local (the keyboard there is the user's) and a keyboard
// device can be read. The keys also reach the terminal; the thread drops them there. A
// device that cannot stamp its events on the monotonic clock (EVIOCSCLOCKID, Linux 3.4
// and later) is not used.
class EvdevKeyPort : public KeyPortBackend {
 public:
  explicit EvdevKeyPort(int terminal_fd) : terminal_fd_(terminal_fd) {}
  ~EvdevKeyPort() override { Stop(); }
  const char* Name() const override { return "evdev"; }
  bool Start(PortTimeline& timeline) override;
  void Stop() override;

 private:
  void Run(PortTimeline& timeline);

  int terminal_fd_;
  std::vector<int> devices_;
  ReaderThread reader_;
};
