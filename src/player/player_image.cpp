#include "player/player_image.h"

#include "shell/workspace.h"

namespace {

// The player's machine code, COM offsets 0100h..01D4h. What runs where:
//   0100h  four no-operation bytes, later the 32-bit LoopsPerSlot (low word first)
//   0104h  count polling passes during one tick of the BIOS counter at 0040:006C, then
//          LoopsPerSlot = (count div 320) x 182: 18.2 ticks a second against 32 Slots
//   013Bh  set mode 7 again if it is current, else mode 3; hide the cursor (bit 13)
//   015Ch  write the title and CreditLine through DOS up to the 0 that ends them
//   016Ch  program timer channel 2 as a square wave (B6h to port 43h)
//   0173h  per note: stop at 144; on a change of code load the divisor and switch the
//          speaker on; then wait LoopsPerSlot passes of a loop as long as the measuring one
//   01ADh  speaker off, cursor shown, mode set again (which clears the screen), exit
constexpr std::array<uint8_t, kPlayerCodeSize> kPlayerCode = {
    0x90, 0x90, 0x90, 0x90, 0xB8, 0x40, 0x00, 0x8E,  // 0100h
    0xC0, 0xBF, 0x6C, 0x00, 0xB9, 0xFF, 0xFF, 0x33,  // 0108h
    0xD2, 0x26, 0x8A, 0x05, 0x26, 0x3A, 0x05, 0x74,  // 0110h
    0xFB, 0x26, 0x8A, 0x05, 0x26, 0x3A, 0x05, 0x75,  // 0118h
    0x05, 0xE2, 0xF9, 0x42, 0xEB, 0xF6, 0xF7, 0xD1,  // 0120h
    0x89, 0xC8, 0xB9, 0x40, 0x01, 0xF7, 0xF1, 0xB9,  // 0128h
    0xB6, 0x00, 0xF7, 0xE1, 0xA3, 0x00, 0x01, 0x89,  // 0130h
    0x16, 0x02, 0x01, 0xFC, 0xB4, 0x0F, 0xCD, 0x10,  // 0138h
    0x3C, 0x07, 0x75, 0x05, 0xB8, 0x07, 0x00, 0xEB,  // 0140h
    0x03, 0xB8, 0x03, 0x00, 0xCD, 0x10, 0xB4, 0x03,  // 0148h
    0x32, 0xFF, 0xCD, 0x10, 0x81, 0xC9, 0x00, 0x20,  // 0150h
    0xB4, 0x01, 0xCD, 0x10, 0xBE, 0xF5, 0x02, 0xB4,  // 0158h
    0x02, 0xAC, 0x84, 0xC0, 0x74, 0x06, 0x8A, 0xD0,  // 0160h
    0xCD, 0x21, 0xEB, 0xF5, 0xBE, 0xC6, 0x0A, 0xB0,  // 0168h
    0xB6, 0xE6, 0x43, 0xAC, 0x3C, 0x90, 0x74, 0x35,  // 0170h
    0x3A, 0x44, 0xFE, 0x74, 0x18, 0x88, 0xC4, 0xBB,  // 0178h
    0xD5, 0x01, 0xD7, 0x86, 0xE0, 0xBB, 0x65, 0x02,  // 0180h
    0xD7, 0xE6, 0x42, 0x88, 0xE0, 0xE6, 0x42, 0xE4,  // 0188h
    0x61, 0x0C, 0x03, 0xE6, 0x61, 0x8B, 0x0E, 0x00,  // 0190h
    0x01, 0x8B, 0x16, 0x02, 0x01, 0x26, 0x3A, 0x05,  // 0198h
    0xEB, 0x00, 0xE2, 0xF9, 0x85, 0xD2, 0x74, 0x03,  // 01A0h
    0x4A, 0xEB, 0xF2, 0xEB, 0xC6, 0xE4, 0x61, 0x24,  // 01A8h
    0xFC, 0xE6, 0x61, 0xB4, 0x03, 0x32, 0xFF, 0xCD,  // 01B0h
    0x10, 0x81, 0xE1, 0xFF, 0xDF, 0xB4, 0x01, 0xCD,  // 01B8h
    0x10, 0xB4, 0x0F, 0xCD, 0x10, 0x3C, 0x07, 0x75,  // 01C0h
    0x05, 0xB8, 0x07, 0x00, 0xEB, 0x03, 0xB8, 0x03,  // 01C8h
    0x00, 0xCD, 0x10, 0xCD, 0x20,                    // 01D0h
};

// 1193181 Hz over the equal-tempered tone (A of octave 4 = 440 Hz), truncated; a sharp
// takes the mean of its two naturals. Codes 0 and 1 would not fit 16 bits and take code
// 2's divisor; codes 3 and 15 are one below the rule, as the player has always played them.
constexpr std::array<uint16_t, 144> kDivisors = {
    65009, 65009, 65009, 61257, 57916, 54665, 51511, 48701, 45891, 43388, 40884, 38654,  // octave 0
    36485, 34380, 32504, 30628, 28958, 27332, 25755, 24350, 22945, 21694, 20442, 19327,  // octave 1
    18242, 17190, 16252, 15314, 14479, 13666, 12877, 12175, 11472, 10847, 10221, 9663,   // octave 2
    9121,  8595,  8126,  7657,  7239,  6833,  6438,  6087,  5736,  5423,  5110,  4831,   // octave 3
    4560,  4297,  4063,  3828,  3619,  3416,  3219,  3043,  2868,  2711,  2555,  2415,   // octave 4
    2280,  2148,  2031,  1914,  1809,  1708,  1609,  1521,  1434,  1355,  1277,  1207,   // octave 5
    1140,  1074,  1015,  957,   904,   854,   804,   760,   717,   677,   638,   603,    // octave 6
    570,   537,   507,   478,   452,   427,   402,   380,   358,   338,   319,   301,    // octave 7
    285,   268,   253,   239,   226,   213,   201,   190,   179,   169,   159,   150,    // octave 8
    142,   134,   126,   119,   113,   106,   100,   95,    89,    84,    79,    75,     // octave 9
    71,    67,    63,    59,    56,    53,    50,    47,    44,    42,    39,    37,  // octave 10
    35,    33,    31,    29,    28,    26,    25,    23,    22,    21,    19,    18,  // octave 11
};

// Two byte tables so that the player finds each half of a divisor with one XLAT.
constexpr std::array<uint8_t, kPlayerImageSize> BuildPlayerImage() {
  std::array<uint8_t, kPlayerImageSize> image{};
  for (size_t i = 0; i < kPlayerCodeSize; ++i) image[i] = kPlayerCode[i];
  for (size_t code = 0; code < kDivisors.size(); ++code) {
    image[kDivisorHighBytesOffset + code] = static_cast<uint8_t>(kDivisors[code] >> 8);
    image[kDivisorLowBytesOffset + code] = static_cast<uint8_t>(kDivisors[code] & 0xFF);
  }
  return image;
}

constexpr std::array<uint8_t, kPlayerImageSize> kPlayerImage = BuildPlayerImage();

// The 16-bit operand stored at a COM offset of the code.
constexpr unsigned OperandAt(unsigned com_offset) {
  size_t at = com_offset - kComLoadOffset;
  return kPlayerImage[at] | kPlayerImage[at + 1] << 8;
}

static_assert(kPlayerImage.size() == 501);
static_assert(kDivisorHighBytesOffset == kPlayerCodeSize);
static_assert(kDivisorLowBytesOffset == kDivisorHighBytesOffset + 144);
static_assert(kDivisorLowBytesOffset + 144 == kPlayerImageSize);
static_assert(kDivisors[0] == 65009 && kDivisors[1] == 65009 && kDivisors[2] == 65009);
static_assert(kDivisors[48] == 4560, "middle C");
static_assert(kDivisors[143] == 18, "the rest code");
static_assert(kPlayerImage[kDivisorHighBytesOffset] == 0xFD);
static_assert(kPlayerImage[kDivisorLowBytesOffset] == 0xF1);
static_assert(kPlayerImage[kDivisorHighBytesOffset + 143] == 0x00);
static_assert(kPlayerImage[kDivisorLowBytesOffset + 143] == 18);
static_assert(kPlayerImage[kPlayerCodeSize - 2] == 0xCD &&
                  kPlayerImage[kPlayerCodeSize - 1] == 0x20,
              "the code ends with INT 20h");

// The code's absolute addresses must be where the tables and the Workspace land: the
// Workspace's position p lies at file offset 500 + p.
constexpr unsigned ComOffsetOfPosition(int position) {
  return kComLoadOffset + kPlayerImageSize + static_cast<unsigned>(position) - 1;
}
static_assert(OperandAt(0x0180) == kComLoadOffset + kDivisorHighBytesOffset, "MOV BX,01D5h");
static_assert(OperandAt(0x0186) == kComLoadOffset + kDivisorLowBytesOffset, "MOV BX,0265h");
static_assert(OperandAt(0x015D) == ComOffsetOfPosition(1), "MOV SI,02F5h: the title");
static_assert(OperandAt(0x016D) == ComOffsetOfPosition(kNoteAreaStart), "MOV SI,0AC6h: the notes");
static_assert(kPlayerImage[0x0175 - kComLoadOffset] == kEndMark, "CMP AL,90h");
static_assert(OperandAt(0x0135) == 0x0100 && OperandAt(0x0197) == 0x0100, "LoopsPerSlot, low");
static_assert(OperandAt(0x0139) == 0x0102 && OperandAt(0x019B) == 0x0102, "LoopsPerSlot, high");

}  // namespace

const std::array<uint16_t, 144> DivisorTable = kDivisors;
const std::array<uint8_t, kPlayerImageSize> PlayerImage = kPlayerImage;
