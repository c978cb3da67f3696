#include "player/player_image.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

double EqualTempered(int code) { return 440.0 * std::pow(2.0, (code - 57) / 12.0); }

bool IsSharp(int code) {
  int semitone = code % 12;
  return semitone == 1 || semitone == 3 || semitone == 6 || semitone == 8 || semitone == 10;
}

}  // namespace

// The typed table against the rule it was made by, so that a mistyped divisor shows.
TEST(DivisorTable, FollowsTheTimerClockOverTheTone) {
  for (int code = 0; code < 144; ++code) {
    double freq_hz = IsSharp(code) ? (EqualTempered(code - 1) + EqualTempered(code + 1)) / 2
                                   : EqualTempered(code);
    auto rule = static_cast<uint16_t>(std::floor(1193181.0 / freq_hz));
    uint16_t expected = rule;
    if (code <= 1) expected = 65009;  // too low for 16 bits: code 2's divisor
    if (code == 3 || code == 15) expected = rule - 1;
    EXPECT_EQ(DivisorTable[code], expected) << "code " << code;
  }
}

TEST(PlayerImage, CarriesBothDivisorHalvesIndexedByNoteCode) {
  for (int code = 0; code < 144; ++code) {
    EXPECT_EQ(PlayerImage[kDivisorHighBytesOffset + code] * 256 +
                  PlayerImage[kDivisorLowBytesOffset + code],
              DivisorTable[code])
        << "code " << code;
  }
}
