// The evdev reader gets the events of every input device that calls itself a keyboard. It
// may show only a PC key's make code or its release; after a read the time line holds each
// change of the port among the whole events read, at its kernel time and in time order, and
// the port shows the last key event, whatever else came with it.
#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "keyport/evdev_key_port.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr uint8_t kHighestMakeCode = 88;
constexpr int kPipeBytes = 4096;
// A device hands its events over a few reports at a time; a write this small into the
// emptied pipe fits whole (writes up to PIPE_BUF are never split), and the reader then
// takes them before the next.
constexpr size_t kEventsPerWrite = PIPE_BUF / sizeof(input_event);
static_assert(PIPE_BUF <= kPipeBytes);
// What the port shows before the reader has pushed anything.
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

// The device: a non-blocking pipe of one page, the least the kernel gives (a user over the
// pipe quota gets no more), so every run is the same whatever the machine's pipes are.
class Pipe {
 public:
  Pipe() {
    Check(pipe2(fds_, O_NONBLOCK) == 0);
    Check(fcntl(fds_[1], F_SETPIPE_SZ, kPipeBytes) >= kPipeBytes);
  }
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
    // Stamps a millisecond apart, some of them equal, as in one report.
    int64_t at_us = static_cast<int64_t>(events.size() / 2) * 1000;
    events.back().input_event_sec =
        static_cast<decltype(events.back().input_event_sec)>(at_us / 1'000'000);
    events.back().input_event_usec =
        static_cast<decltype(events.back().input_event_usec)>(at_us % 1'000'000);
  }
  std::optional<uint8_t> expected;
  for (const input_event& event : events) {
    CheckPortByte(event.type, event.code, event.value);
    if (auto byte = EvdevPortByte(event.type, event.code, event.value)) expected = byte;
  }

  Pipe device;
  PortTimeline timeline;
  uint8_t shown = kUntouched;
  int64_t shown_since_ns = INT64_MIN;
  // Takes what was handed over: changes only, in time order, each at an event's time.
  auto take = [&] {
    while (auto change = timeline.TakeUpTo(INT64_MAX)) {
      Check(change->byte != shown && change->at_ns >= shown_since_ns);
      Check(change->at_ns % 1'000'000 == 0);
      shown = change->byte;
      shown_since_ns = change->at_ns;
    }
  };
  for (size_t sent = 0; sent < events.size(); sent += kEventsPerWrite) {
    const size_t count = std::min(kEventsPerWrite, events.size() - sent);
    device.Write(&events[sent], count * sizeof(input_event));
    Check(PumpEvdevEvents(device.ReadEnd(), timeline));
  }
  take();
  Check(shown == expected.value_or(kUntouched));
  if (cut > 0 && !events.empty()) {
    // The device sends one more event, whose first bytes alone stand in the pipe.
    input_event last = events.back();
    device.Write(&last, cut);
    Check(PumpEvdevEvents(device.ReadEnd(), timeline));
    take();
    Check(shown == expected.value_or(kUntouched));
  }
  // Nothing left to read: still there. Gone once the device closes.
  Check(PumpEvdevEvents(device.ReadEnd(), timeline));
  device.CloseWriteEnd();
  Check(!PumpEvdevEvents(device.ReadEnd(), timeline));
  take();
  Check(shown == expected.value_or(kUntouched));
  return 0;
}
