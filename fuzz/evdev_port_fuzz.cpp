// The evdev reader gets the events of every input device that calls itself a keyboard. It
// may show only a PC key's make code or its release, and after a read the port shows the
// last key event among the whole events read, whatever else came with it.
#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/evdev_key_port.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr uint8_t kHighestMakeCode = 88;
// What the port shows before the reader has stored anything.
constexpr uint8_t kUntouched = 0xFF;

void CheckPortByte(uint16_t type, uint16_t code, int32_t value) {
  std::optional<uint8_t> byte = EvdevPortByte(type, code, value);
  if (!byte) return;
  Check(type == EV_KEY && value >= 0 && value <= 2);
  uint8_t make_code = *byte & 0x7F;
  Check(make_code >= 1 && make_code <= kHighestMakeCode);
  // A release is the make code of the same key with the release bit.
  Check((value == 0) == ((*byte & 0x80) != 0));
  Check(EvdevPortByte(EV_KEY, code, value == 0 ? 1 : 0) == (*byte ^ 0x80));
  Check(EvdevPortByte(EV_KEY, code, 2) == make_code);
}

// Four bytes make one event: a type (mostly the few a keyboard sends), a code (mostly a
// small one) and a value (mostly press, release or repeat).
input_event EventOf(const uint8_t* bytes) {
  input_event event{};
  event.type = bytes[0] & 0x80 ? static_cast<uint16_t>(bytes[0] << 8 | bytes[1]) : bytes[0] & 7;
  event.code = bytes[2] & 0x80 ? static_cast<uint16_t>(bytes[2] << 8 | bytes[1]) : bytes[1];
  event.value = bytes[3] & 0x80 ? static_cast<int8_t>(bytes[3]) * 1000 : bytes[3] % 4;
  return event;
}

class Pipe {
 public:
  Pipe() { Check(pipe2(fds_, O_NONBLOCK) == 0); }
  ~Pipe() {
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  void Write(const void* bytes, size_t size) {
    Check(write(fds_[1], bytes, size) == static_cast<ssize_t>(size));
  }
  void CloseWriteEnd() {
    close(fds_[1]);
    fds_[1] = -1;
  }
  int ReadEnd() const { return fds_[0]; }

 private:
  int fds_[2] = {-1, -1};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte cuts the events off short of a whole one, as no device does, to show that
  // a piece of an event is never taken for one.
  if (size < 1) return 0;
  size_t cut = data[0] % sizeof(input_event);
  ++data;
  --size;
  std::vector<input_event> events;
  for (size_t i = 0; i + 4 <= size && events.size() < 2000; i += 4) {
    events.push_back(EventOf(data + i));
  }
  std::optional<uint8_t> expected;
  for (const input_event& event : events) {
    CheckPortByte(event.type, event.code, event.value);
    if (auto byte = EvdevPortByte(event.type, event.code, event.value)) expected = byte;
  }

  Pipe device;
  PortLatch latch(kUntouched);
  size_t bytes = events.size() * sizeof(input_event);
  device.Write(events.data(), bytes);
  Check(PumpEvdevEvents(device.ReadEnd(), latch));
  Check(latch.load() == expected.value_or(kUntouched));
  if (cut > 0 && !events.empty()) {
    // The device sends one more event, whose first bytes alone stand in the pipe.
    input_event last = events.back();
    device.Write(&last, cut);
    Check(PumpEvdevEvents(device.ReadEnd(), latch));
    Check(latch.load() == expected.value_or(kUntouched));
  }
  // Nothing left to read: still there. Gone once the device closes.
  Check(PumpEvdevEvents(device.ReadEnd(), latch));
  device.CloseWriteEnd();
  Check(!PumpEvdevEvents(device.ReadEnd(), latch));
  Check(latch.load() == expected.value_or(kUntouched));
  return 0;
}
