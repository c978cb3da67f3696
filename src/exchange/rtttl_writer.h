#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "exchange/tune_format.h"
#include "exchange/tune_beat.h"

// RTTTL, the ringtone text of buzzers and phones: "name:d=8,o=5,b=240:c,e,g,2c6". Note
// codes keep their octaves: code 57, A 440, is a4.

// At b=240 a quarter note is 250 ms, so that a thirty-second note is exactly one slot.
constexpr int kRtttlBeatsPerMinute = 240;
// The octaves RTTTL players agree on.
constexpr int kRtttlLowestOctave = 4;
constexpr int kRtttlHighestOctave = 7;
constexpr size_t kRtttlNameLength = 10;

struct RtttlExport {
  std::string line;         // one line, with its line end
  int octave_shift = 0;     // whole octaves the tune was moved by to lie in octaves 4 to 7
  int dropped_count = 0;    // groups still outside octaves 4 to 7 after that, written as rests
  TuneBeat beat{};          // the beat found, when it was looked for
  bool at_beat = false;     // written at that beat, not slot-exact
  std::string beat_notice;  // the notes the grid moved (--quantize), or empty
};

// One line holding `name`, which must be one IsRtttlName accepts. At the tune's beat (b= its
// tempo) when that reads back as the same note file, or when `request` asks to quantize;
// else slot-exact at b=240, where every group becomes the notes whose lengths add up to it,
// each of 1, 2, 4, 8, 16 or 32 slots or a dotted 3, 6, 12, 24 or 48. The dot stands after the
// octave; the defaults are the most used duration and octave.
RtttlExport ExportRtttl(std::span<const uint8_t> notes, std::string_view name,
                        const BeatRequest& request = {});

// At most 10 letters, digits and spaces, with at least one letter or digit.
bool IsRtttlName(std::string_view name);
// Why --name refuses `name`; "" when IsRtttlName accepts it.
std::string RtttlNameProblem(const std::string& name);
// A name RTTTL allows made from a file's name: without its folder and extension, a letter
// outside ASCII spelt by its base letter ("Über" is "Uber"), every other character a space, spaces
// run together, at most 10 characters; "tune" if nothing is left.
std::string RtttlNameOf(std::string_view file_name);

// The writer of the table: named by --name, or after the note file.
TuneWritten WriteRtttlTune(std::span<const uint8_t> notes, const TuneWriteOptions& options);
