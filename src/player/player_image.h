#pragma once

// player/: the self-playing .COM program and its A86 source. It may include platform/ and
// shell/.

#include <array>
#include <cstddef>
#include <cstdint>

// The fixed head of every self-playing program: a complete DOS .COM player (8086 code that
// calibrates itself against the BIOS tick, shows the title, plays one Slot per note byte
// and exits), then its DivisorTable. The Workspace's output layout follows it directly in
// the file; the code reaches everything by absolute offsets, so nothing is relocated.
constexpr size_t kPlayerCodeSize = 213;
constexpr size_t kPlayerImageSize = 501;
// File offsets of the two halves of the DivisorTable.
constexpr size_t kDivisorHighBytesOffset = 213;
constexpr size_t kDivisorLowBytesOffset = 357;
// DOS loads a .COM program at this offset of its segment.
constexpr unsigned kComLoadOffset = 0x100;

// Timer channel 2 divisors (input clock 1193181 Hz), one per NoteCode.
extern const std::array<uint16_t, 144> DivisorTable;

extern const std::array<uint8_t, kPlayerImageSize> PlayerImage;
