// The Linux console in raw mode sends scan code set 1 as the keyboard made it. Any byte
// stream may come (a keyboard of its own kind, a line that loses bytes); keys typed as a PC
// keyboard sends them must come out as the PC's port showed them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "keyport/console_raw_key_port.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr uint8_t kPrefixE0 = 0xE0, kPrefixE1 = 0xE1;
constexpr uint8_t kLeftShift = 0x2A, kRightShift = 0x36;

// Arbitrary bytes: what comes out is bytes that went in, never a prefix.
void CheckArbitraryBytes(const uint8_t* data, size_t size) {
  RawScanDecoder decoder;
  for (size_t i = 0; i < size; ++i) {
    if (auto byte = decoder.Feed(data[i])) {
      Check(*byte == data[i]);
      Check(*byte != kPrefixE0 && *byte != kPrefixE1);
    }
  }
}

// The bytes of a keyboard as it types, and what the port shows for them.
struct Typed {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> port;
};

// Each input byte is one key event: a key of the main block, a grey key (behind E0, with
// the fake shifts NumLock or Shift put around it) or Pause.
void TypeEvent(uint8_t choice, Typed& typed) {
  auto send = [&typed](std::initializer_list<uint8_t> bytes) {
    typed.bytes.insert(typed.bytes.end(), bytes);
  };
  uint8_t key = 1 + (choice & 0x7F) % 88;
  uint8_t release = choice & 0x80;
  switch (choice % 5) {
    case 0:
    case 1:
      send({static_cast<uint8_t>(key | release)});
      typed.port.push_back(key | release);
      break;
    case 2: {
      uint8_t grey = key == kLeftShift || key == kRightShift ? 0x48 : key;
      send({kPrefixE0, static_cast<uint8_t>(grey | release)});
      typed.port.push_back(grey | release);
      break;
    }
    case 3: {
      // A grey key with NumLock on: fake left shift down, the key, fake left shift up.
      uint8_t grey = key == kLeftShift || key == kRightShift ? 0x47 : key;
      send({kPrefixE0, kLeftShift, kPrefixE0, grey, kPrefixE0, static_cast<uint8_t>(grey | 0x80),
            kPrefixE0, kLeftShift | 0x80});
      typed.port.push_back(grey);
      typed.port.push_back(grey | 0x80);
      break;
    }
    case 4:
      send({kPrefixE1, 0x1D, 0x45, kPrefixE1, 0x9D, 0xC5});
      break;
  }
}

void CheckTypedKeys(const uint8_t* data, size_t size) {
  Typed typed;
  for (size_t i = 0; i < size; ++i) TypeEvent(data[i], typed);
  RawScanDecoder decoder;
  std::vector<uint8_t> port;
  for (uint8_t byte : typed.bytes) {
    if (auto shown = decoder.Feed(byte)) port.push_back(*shown);
  }
  Check(port == typed.port);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckArbitraryBytes(data, size);
  CheckTypedKeys(data, size);
  return 0;
}
