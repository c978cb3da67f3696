#include "exchange/rtttl_writer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <vector>

#include "exchange/note_groups.h"
#include "exchange/rtttl_reader.h"
#include "exchange/text_characters.h"
#include "exchange/text_tune.h"

namespace {

constexpr int kLowestCode = kRtttlLowestOctave * 12;         // c4, 261 Hz
constexpr int kHighestCode = kRtttlHighestOctave * 12 + 11;  // b7, 3951 Hz

// The lengths a note can have, by slots, largest first: at b=240 a whole note (duration 1)
// is 32 slots, a dot makes it half as long again. A dotted thirty-second would be 1.5 slots.
struct Length {
  int slot_count;
  int duration;
  bool dotted;
};
constexpr std::array<Length, 11> kLengths = {{
    {48, 1, true},
    {32, 1, false},
    {24, 2, true},
    {16, 2, false},
    {12, 4, true},
    {8, 4, false},
    {6, 8, true},
    {4, 8, false},
    {3, 16, true},
    {2, 16, false},
    {1, 32, false},
}};
static_assert(kRtttlBeatsPerMinute * 8 == 60 * 32, "a quarter note is 8 slots");
static_assert(kLengths[1].slot_count == 32 && kLengths[10].slot_count == 1);

// The same lengths at a tune's own beat, by ticks (48 a quarter note), down to the
// sixty-fourth; a dotted sixty-fourth would be 4.5 ticks.
constexpr std::array<Length, 13> kBeatLengths = {{
    {288, 1, true},
    {192, 1, false},
    {144, 2, true},
    {96, 2, false},
    {72, 4, true},
    {48, 4, false},
    {36, 8, true},
    {24, 8, false},
    {18, 16, true},
    {12, 16, false},
    {9, 32, true},
    {6, 32, false},
    {3, 64, false},
}};
static_assert(kBeatLengths[5].slot_count == kTicksPerQuarter);

constexpr std::array<const char*, 12> kNoteNames = {"c",  "c#", "d",  "d#", "e",  "f",
                                                    "f#", "g",  "g#", "a",  "a#", "b"};

int OutsideCount(const std::vector<NoteGroup>& groups, int shift) {
  int count = 0;
  for (const NoteGroup& group : groups) {
    const int code = group.code + shift;
    if (!group.IsRest() && (code < kLowestCode || code > kHighestCode)) ++count;
  }
  return count;
}

// The move by whole octaves that leaves the fewest groups outside octaves 4 to 7, the
// smallest such move if several do.
int OctaveShift(const std::vector<NoteGroup>& groups) {
  int best_shift = 0;
  int best_count = OutsideCount(groups, 0);
  for (int octaves = 1; octaves < 12 && best_count > 0; ++octaves) {
    for (int shift : {-12 * octaves, 12 * octaves}) {
      const int count = OutsideCount(groups, shift);
      if (count < best_count) {
        best_shift = shift;
        best_count = count;
      }
    }
  }
  return best_shift;
}

struct Piece {
  uint8_t code;
  const Length* length;
};

// Each group as notes of the lengths above, each the largest that still fits.
std::vector<Piece> PiecesOf(const std::vector<NoteGroup>& groups) {
  std::vector<Piece> pieces;
  for (const NoteGroup& group : groups) {
    int left = group.slot_count;
    for (const Length& length : kLengths) {
      for (; left >= length.slot_count; left -= length.slot_count) {
        pieces.push_back({group.code, &length});
      }
    }
  }
  return pieces;
}

// Each note at the beat as the fewest lengths that add up to it, longest first; false when a
// note cannot be written so (a triplet's length).
bool BeatPiecesOf(const std::vector<BeatNote>& notes, std::vector<Piece>& pieces) {
  static const LengthSums sums = [] {
    std::vector<int> ticks;
    for (const Length& length : kBeatLengths) ticks.push_back(length.slot_count);
    return LengthSums(ticks, std::vector<int>(ticks.size(), 1));
  }();
  std::vector<size_t> chosen;
  for (const BeatNote& note : notes) {
    int64_t ticks = note.tick_count;
    for (; ticks >= LengthSums::kMostTicks; ticks -= kBeatLengths[1].slot_count) {
      pieces.push_back({note.code, &kBeatLengths[1]});
    }
    const size_t first = pieces.size();
    if (!sums.Of(ticks, chosen)) return false;
    for (size_t index : chosen) pieces.push_back({note.code, &kBeatLengths[index]});
    std::sort(
        pieces.begin() + static_cast<std::ptrdiff_t>(first), pieces.end(),
        [](const Piece& a, const Piece& b) { return a.length->slot_count > b.length->slot_count; });
  }
  return true;
}

// The most used duration (of two as often used, the one of more digits, which saves more)
// and the most used octave, which the defaults section holds so that the notes need not.
void MostUsed(const std::vector<Piece>& pieces, int& duration, int& octave) {
  std::array<int, 65> duration_uses{};  // by the duration, 1 to 64
  std::array<int, 12> octave_uses{};
  for (const Piece& piece : pieces) {
    ++duration_uses[piece.length->duration];
    if (piece.code != kRestCode) ++octave_uses[piece.code / 12];
  }
  duration = 32;
  for (int candidate : {16, 8, 4, 2, 1}) {
    if (duration_uses[candidate] > duration_uses[duration]) duration = candidate;
  }
  octave = 6;  // a tune of rests alone: the octave a missing default means
  int uses = 0;
  for (int candidate = kRtttlLowestOctave; candidate <= kRtttlHighestOctave; ++candidate) {
    if (octave_uses[candidate] > uses) {
      octave = candidate;
      uses = octave_uses[candidate];
    }
  }
}

bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ';
}

std::string LineOf(const std::vector<Piece>& pieces, std::string_view name, int tempo_bpm) {
  int default_duration = 0;
  int default_octave = 0;
  MostUsed(pieces, default_duration, default_octave);
  std::string line = std::string(name) + ":d=" + std::to_string(default_duration) +
                     ",o=" + std::to_string(default_octave) + ",b=" + std::to_string(tempo_bpm) +
                     ":";
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Piece& piece = pieces[i];
    if (i != 0) line += ',';
    if (piece.length->duration != default_duration) line += std::to_string(piece.length->duration);
    if (piece.code == kRestCode) {
      line += 'p';
    } else {
      line += kNoteNames[piece.code % 12];
      if (piece.code / 12 != default_octave) line += static_cast<char>('0' + piece.code / 12);
    }
    if (piece.length->dotted) line += '.';
  }
  line += '\n';
  return line;
}

// The note file that `line` reads back as, or nothing when it does not read.
std::vector<uint8_t> ReadBack(const std::string& line) {
  TextProblem problem;
  std::optional<std::vector<TextNote>> read = ReadRtttl(line, "", problem);
  if (!read) return {};
  int64_t lost = 0;
  return NoteFileOf(*read, std::numeric_limits<int>::max(), lost);
}

std::vector<uint8_t> NoteFileOfGroups(const std::vector<NoteGroup>& groups) {
  std::vector<uint8_t> notes;
  for (const NoteGroup& group : groups) {
    notes.insert(notes.end(), static_cast<size_t>(group.slot_count), group.code);
  }
  return notes;
}

}  // namespace

RtttlExport ExportRtttl(std::span<const uint8_t> notes, std::string_view name,
                        const BeatRequest& request) {
  int inaudible_count = 0;  // every audible code is a note before the move
  const std::vector<NoteGroup> groups = GroupsOf(notes, kHighestAudibleCode, inaudible_count);
  RtttlExport result;
  result.octave_shift = OctaveShift(groups);
  result.dropped_count = 0;

  std::vector<NoteGroup> moved;
  for (NoteGroup group : groups) {
    if (!group.IsRest()) {
      const int code = group.code + result.octave_shift;
      if (code < kLowestCode || code > kHighestCode) {
        ++result.dropped_count;
        group.code = kRestCode;
      } else {
        group.code = static_cast<uint8_t>(code);
      }
    }
    if (group.IsRest() && !moved.empty() && moved.back().IsRest()) {
      moved.back().slot_count += group.slot_count;
    } else {
      moved.push_back(group);
    }
  }

  // At the tune's own beat when it reads back as the same notes (or --quantize asks for
  // the grid), else slot-exact at b=240.
  if (!request.exact) {
    result.beat = FindBeat(moved, request);
    if (result.beat.found && (result.beat.exact || request.quantize)) {
      const BeatNotes at_beat = NotesAtBeat(moved, result.beat);
      std::vector<Piece> pieces;
      if (BeatPiecesOf(at_beat.notes, pieces)) {
        std::string line = LineOf(pieces, name, result.beat.tempo_bpm);
        if (request.quantize || ReadBack(line) == NoteFileOfGroups(moved)) {
          result.line = std::move(line);
          result.at_beat = true;
          result.beat_notice = MovedNotice(at_beat, result.beat);
          return result;
        }
      }
    }
  }
  result.line = LineOf(PiecesOf(moved), name, kRtttlBeatsPerMinute);
  return result;
}

bool IsRtttlName(std::string_view name) {
  if (name.size() > kRtttlNameLength) return false;
  for (char c : name) {
    if (!IsNameCharacter(c)) return false;
  }
  // Players show the name; one of spaces alone shows nothing.
  return name.find_first_not_of(' ') != std::string_view::npos;
}

std::string RtttlNameOf(std::string_view file_name) {
  std::string_view base = file_name.substr(file_name.find_last_of('/') + 1);
  const size_t dot = base.find_last_of('.');
  if (dot != std::string_view::npos && dot != 0) base = base.substr(0, dot);
  std::string name;
  for (char c : BaseLetters(base)) {
    if (name.size() == kRtttlNameLength) break;
    if (!IsNameCharacter(c) || c == ' ') {
      if (!name.empty() && name.back() != ' ') name += ' ';
    } else {
      name += c;
    }
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name.empty() ? "tune" : name;
}

std::string RtttlNameProblem(const std::string& name) {
  if (IsRtttlName(name)) return "";
  if (name.size() <= kRtttlNameLength && name.find_first_not_of(' ') == std::string::npos) {
    return "'" + name + "' has no letter or digit: an RTTTL name is at most " +
           std::to_string(kRtttlNameLength) + " letters, digits and spaces";
  }
  return "'" + name + "' is not an RTTTL name: at most " + std::to_string(kRtttlNameLength) +
         " letters, digits and spaces";
}

TuneWritten WriteRtttlTune(std::span<const uint8_t> notes, const TuneWriteOptions& options) {
  const std::string name =
      options.tune_name.empty() ? RtttlNameOf(options.source_name) : options.tune_name;
  RtttlExport tune = ExportRtttl(notes, name, options.beat);
  TuneWritten written{std::move(tune.line)};
  if (!tune.beat_notice.empty()) written.notices.push_back(tune.beat_notice);
  if (tune.octave_shift != 0) {
    const int octaves = std::abs(tune.octave_shift) / 12;
    written.notices.push_back(std::string("moved ") + (tune.octave_shift > 0 ? "up " : "down ") +
                              std::to_string(octaves) + (octaves == 1 ? " octave" : " octaves") +
                              " into octaves 4 to 7, which RTTTL players agree on");
  }
  NoteDropped(written.notices, tune.dropped_count, "still outside octaves 4 to 7");
  return written;
}
