#pragma once

#include <cstdint>

// The PC's programmable interval timer, channel 2, which drives the speaker: the facts that
// the speaker's backends, its model and the program's reports share.

// The timer's input clock. Requests are turned into divisors with 1193180, the constant the
// PC programs of the time used, so the pitch heard is a little above the pitch asked for.
constexpr int64_t kTimerClockHz = 1193182;
constexpr int64_t kDivisorDividend = 1193180;

// The timer divisor for a tone request, or 0 for a request of 18 Hz or less, which leaves the
// speaker as it is (its divisor would not fit the timer's 16 bits).
constexpr uint32_t TimerDivisor(uint32_t freq_hz) {
  return freq_hz <= 18 ? 0 : static_cast<uint32_t>(kDivisorDividend / freq_hz);
}
constexpr double HeardPitchHz(uint32_t divisor) {
  return static_cast<double>(kTimerClockHz) / divisor;
}
// A smaller divisor puts the tone above about 20 kHz, where the cone cannot follow: such a
// tone sounds as silence (code 143, the rest of a recording, asks for 63217 Hz).
constexpr uint32_t kMinAudibleDivisor = 60;
static_assert(HeardPitchHz(kMinAudibleDivisor) < 20000 && HeardPitchHz(59) > 20000);
