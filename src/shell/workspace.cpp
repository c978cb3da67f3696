/*
 * Holds the byte buffer that loaders and commands share, along with the tone table and the credit
 * text. The tables are checked at compile time, so a slip in editing them stops the build.
 */
#include "shell/workspace.h"

// The two extra elements make indexes 0 and 62516 valid, so positions can be used as indexes
// without subtracting 1.
uint8_t Workspace[kWorkspaceSize + 2];

// Close to equal temperament with A4 = 440 Hz, truncated, but not exactly: these are the
// values the program has always sounded, kept as they are.
constexpr std::array<uint16_t, 144> kFrequencies = {
    16,    17,    18,    19,    20,    21,    23,    24,    25,    27,    29,    30,
    32,    34,    36,    38,    41,    43,    46,    48,    51,    54,    58,    61,
    65,    69,    73,    77,    82,    87,    92,    97,    103,   109,   116,   123,
    130,   138,   146,   155,   164,   174,   185,   195,   207,   219,   233,   246,
    261,   277,   293,   311,   329,   349,   370,   391,   415,   439,   466,   493,
    523,   555,   587,   623,   659,   698,   741,   783,   831,   880,   933,   987,
    1046,  1110,  1174,  1246,  1318,  1396,  1482,  1567,  1663,  1760,  1867,  1975,
    2093,  2221,  2349,  2493,  2637,  2793,  2964,  3135,  3327,  3520,  3735,  3951,
    4186,  4442,  4698,  4986,  5274,  5587,  5929,  6271,  6655,  7040,  7471,  7902,
    8372,  8884,  9397,  9972,  10548, 11175, 11859, 12543, 13311, 14080, 14942, 15804,
    16744, 17769, 18794, 19945, 21096, 22350, 23719, 25087, 26623, 28160, 29884, 31608,
    33488, 35538, 37589, 39890, 42192, 44701, 47438, 50175, 53247, 56320, 59768, 63217,
};
// A code is octave x 12 + semitone: 48 is octave 4, semitone 0, and 57 is 4 x 12 + 9.
static_assert(kFrequencies[48] == 261, "middle C");
static_assert(kFrequencies[57] == 439, "A of octave 4");
static_assert(kFrequencies[143] == 63217, "the rest code");

const std::array<uint16_t, 144> FrequencyTable = kFrequencies;

constexpr std::string_view kCreditLine =
    "Made with TUNEMILL 1.0 (c) 2026 TUNEMILL team - portions (timing) (c) Quintaro.";
// A longer text would run over the 0 at position 2000 in the output layout.
static_assert(kCreditLine.size() == kCreditLineLength);

const std::string_view CreditLine = kCreditLine;

// Both ends are included, and a range with `first` above `last` changes nothing. An EndMark inside
// the range is lowered to 143 too, so callers store theirs afterwards.
void ClampNoteCodes(int first, int last) {
  for (int position = first; position <= last; ++position) {
    if (Workspace[position] > kHighestNoteCode) Workspace[position] = kHighestNoteCode;
  }
}
