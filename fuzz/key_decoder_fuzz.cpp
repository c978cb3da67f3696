// The terminal key decoder gets whatever a terminal (or a paste) sends. Whole DOS key events
// must come out, however the bytes arrive, and a key the terminal sends whole is understood
// whatever came before it: as itself, or, right after an ESC, as Alt with it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "terminal/key_decoder.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The scan codes of the extended keys the decoder knows: Ctrl-@, Shift-Tab, F1..F12 alone
// and with Shift, Ctrl or Alt, the cursor block, and the Alt keys of the main keyboard.
bool IsKnownScanCode(uint8_t scan_code) {
  auto within = [scan_code](int first, int last) {
    return scan_code >= first && scan_code <= last;
  };
  return scan_code == 1 || scan_code == 3 || within(14, 28) || within(30, 41) || within(43, 53) ||
         within(59, 68) || within(71, 73) || scan_code == 75 || scan_code == 77 ||
         within(79, 113) || within(120, 140) || scan_code == 165;
}

// A 0 always announces a scan code: it is never the last byte, and the byte after it is the
// scan code of a key.
void CheckWholeEvents(const std::string& keys) {
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == '\0') {
      Check(i + 1 < keys.size());
      ++i;
      Check(IsKnownScanCode(static_cast<uint8_t>(keys[i])));
    }
  }
}

std::string DecodeInPieces(const uint8_t* data, size_t size, size_t piece) {
  KeyDecoder decoder;
  std::string keys;
  for (size_t start = 0; start < size; start += piece) {
    std::string part;
    for (size_t i = start; i < size && i < start + piece; ++i) decoder.Feed(data[i], part);
    CheckWholeEvents(part);
    keys += part;
  }
  std::string rest;
  decoder.Flush(rest);
  CheckWholeEvents(rest);
  Check(!decoder.Pending());
  return keys + rest;
}

struct Probe {
  std::string_view bytes;
  std::string_view keys;
  std::string_view alt_keys;  // after an ESC that is still waiting: Alt with the key
};

// Keys as xterm, VTE, the Linux console and kitty send them, each one whole sequence.
constexpr Probe kProbes[] = {
    {"\x1b[A", std::string_view("\0\x48", 2), std::string_view("\0\x48", 2)},
    {"\x1bOP", std::string_view("\0\x3b", 2), std::string_view("\0\x68", 2)},
    {"\x1b[[B", std::string_view("\0\x3c", 2), std::string_view("\0\x69", 2)},
    {"\x1b[15~", std::string_view("\0\x3f", 2), std::string_view("\0\x6c", 2)},
    {"\x1b[1;5D", std::string_view("\0\x4b", 2), std::string_view("\0\x4b", 2)},
    {"\x1b[97u", "a", std::string_view("\0\x1e", 2)},
    {"\x1b[27u", "\x1b", std::string_view("\0\x01", 2)},
};

bool EndsWith(const std::string& keys, std::string_view end) {
  return keys.size() >= end.size() &&
         std::string_view(keys).substr(keys.size() - end.size()) == end;
}

// Whatever state `decoder` was left in, a whole sequence that follows gives its key, after
// whatever the cut-off rest before it gave.
void CheckProbesAfter(const KeyDecoder& decoder) {
  for (const Probe& probe : kProbes) {
    KeyDecoder copy = decoder;
    copy.EndPaste();  // inside a paste everything is text, sequences too
    std::string keys;
    for (char byte : probe.bytes) copy.Feed(static_cast<uint8_t>(byte), keys);
    copy.Flush(keys);
    CheckWholeEvents(keys);
    Check(EndsWith(keys, probe.keys) || (decoder.Pending() && EndsWith(keys, probe.alt_keys)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string whole = DecodeInPieces(data, size, size == 0 ? 1 : size);
  CheckWholeEvents(whole);
  // The same bytes in pieces of any size decode to the same keys.
  for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{7}}) {
    Check(DecodeInPieces(data, size, piece) == whole);
  }
  KeyDecoder decoder;
  std::string keys;
  for (size_t i = 0; i < size; ++i) decoder.Feed(data[i], keys);
  CheckProbesAfter(decoder);
  return 0;
}
