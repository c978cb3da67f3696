// The terminal key decoder gets whatever a terminal (or a paste) sends. Whole DOS key events
// must come out, however the bytes arrive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/key_decoder.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// A 0 always announces a scan code: it is never the last byte and never follows a lone 0.
void CheckWholeEvents(const std::string& keys) {
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == '\0') {
      Check(i + 1 < keys.size());
      ++i;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string whole = DecodeInPieces(data, size, size == 0 ? 1 : size);
  CheckWholeEvents(whole);
  // The same bytes in pieces of any size decode to the same keys.
  for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{7}}) {
    Check(DecodeInPieces(data, size, piece) == whole);
  }
  return 0;
}
