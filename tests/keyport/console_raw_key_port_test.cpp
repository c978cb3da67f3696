/*
 * Feeds raw keyboard bytes one by one to a fresh RawScanDecoder for each case and compares what it
 * lets through.
 */
#include "keyport/console_raw_key_port.h"

#include <gtest/gtest.h>

#include <vector>

// E0 goes and the byte after it stays, unless that is 2A or AA, which are kept only without the
// prefix. E1 takes the next two bytes with it, so the pause case leaves just 10.
TEST(RawScanDecoder, PassesSetOneBytesAndSkipsPrefixesAndFakeShifts) {
  struct Case {
    const char* what;
    std::vector<uint8_t> input;
    std::vector<uint8_t> bytes;
  } const cases[] = {
      {"space down and up", {0x39, 0xB9}, {0x39, 0xB9}},
      {"esc", {0x01, 0x81}, {0x01, 0x81}},
      {"grey up arrow", {0xE0, 0x48, 0xE0, 0xC8}, {0x48, 0xC8}},
      {"grey home with fake shifts",
       {0xE0, 0x2A, 0xE0, 0x47, 0xE0, 0xC7, 0xE0, 0xAA},
       {0x47, 0xC7}},
      {"real shifts stay", {0x2A, 0x1E, 0x9E, 0xAA}, {0x2A, 0x1E, 0x9E, 0xAA}},
      {"pause", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x10}, {0x10}},
      {"right ctrl", {0xE0, 0x1D}, {0x1D}},
  };
  for (const Case& c : cases) {
    RawScanDecoder decoder;
    std::vector<uint8_t> bytes;
    for (uint8_t byte : c.input) {
      if (auto out = decoder.Feed(byte)) bytes.push_back(*out);
    }
    EXPECT_EQ(bytes, c.bytes) << c.what;
  }
}
