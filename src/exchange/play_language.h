#pragma once

#include <cstdint>

// What BASIC's PLAY statement can say, which its reader and its writer both go by.

// The octaves PLAY can reach: O0 C (code 12, 32 Hz) to O6 B (code 95, 3951 Hz).
constexpr uint8_t kLowestPlayCode = 12;
constexpr uint8_t kHighestPlayCode = 95;

// At T120 an L64 note lasts 60 / 120 / 16 s = 1/32 s: one slot. Every length is then an
// exact sum of L64, L32 ... L1 notes and their dotted forms.
constexpr int kPlayTempo = 120;
// The tempos T takes.
constexpr int kLowestPlayTempo = 32;
constexpr int kHighestPlayTempo = 255;
constexpr int kSlotsPerWholeNote = 64;
