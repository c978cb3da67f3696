// The kitty protocol's key reports and the terminal's answer to the start-up query come from
// a terminal that may send anything. The port may only ever show a make code of a PC key or
// its release, a key report is understood whatever came before it, and the answer to the
// query never changes once it is known.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "keyport/kitty_key_port.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The highest set-1 make code a PC key has: F12.
constexpr uint8_t kHighestMakeCode = 88;

void CheckPortByte(uint8_t byte) {
  uint8_t make_code = byte & 0x7F;
  Check(make_code >= 1 && make_code <= kHighestMakeCode);
}

struct Probe {
  std::string_view report;
  uint8_t port_byte;
};

// Reports as kitty sends them with flags 1 | 2 | 8.
constexpr Probe kProbes[] = {
    {"\x1b[97u", 30},             // A pressed
    {"\x1b[97;1:3u", 30 | 0x80},  // A released
    {"\x1b[32;1:2u", 57},         // Space repeated
    {"\x1b[1;1:3A", 72 | 0x80},   // Up released
    {"\x1b[57375u", 88},          // F12
    {"\x1b[6~", 81},              // PgDn
};

void CheckDecoder(const uint8_t* data, size_t size) {
  KittyPortDecoder decoder;
  for (size_t i = 0; i < size; ++i) {
    if (auto byte = decoder.Feed(data[i])) CheckPortByte(*byte);
  }
  for (const Probe& probe : kProbes) {
    KittyPortDecoder copy = decoder;
    std::vector<uint8_t> bytes;
    for (char c : probe.report) {
      if (auto byte = copy.Feed(static_cast<uint8_t>(c))) bytes.push_back(*byte);
    }
    Check(!bytes.empty() && bytes.back() == probe.port_byte);
  }
}

// The start-up reads the reply in whatever pieces the terminal sends and stops at the first
// answer: every longer reply must give that same answer.
void CheckQueryReply(const uint8_t* data, size_t size) {
  std::string_view reply(reinterpret_cast<const char*>(data), size);
  KittyQueryReply whole = ParseKittyQueryReply(reply);
  KittyQueryReply first = KittyQueryReply::kIncomplete;
  for (size_t length = 0; length <= size && first == KittyQueryReply::kIncomplete; ++length) {
    first = ParseKittyQueryReply(reply.substr(0, length));
  }
  Check(first == whole);
  // The attributes always end the query: after them the answer is known.
  std::string ended(reply);
  ended += "\x1b[?62;22c";
  Check(ParseKittyQueryReply(ended) != KittyQueryReply::kIncomplete);
  // Keys typed before the reply carry no escape and change nothing.
  if (reply.find('\x1b') == std::string_view::npos) {
    Check(whole == KittyQueryReply::kIncomplete);
    Check(ParseKittyQueryReply(std::string(reply) + "\x1b[?0u\x1b[?62c") ==
          KittyQueryReply::kSupported);
    Check(ParseKittyQueryReply(std::string(reply) + "\x1b[?62c") == KittyQueryReply::kUnsupported);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckDecoder(data, size);
  // The reply is short; the start-up reads it within a second.
  if (size <= 512) CheckQueryReply(data, size);
  return 0;
}
