#include "exchange/play_strings.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exchange/note_groups.h"
#include "exchange/play_reader.h"

namespace {

constexpr std::array<std::string_view, 12> kNoteNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                         "F#", "G",  "G#", "A",  "A#", "B"};
static_assert(kNoteNames[9] == "A");

constexpr int kDefaultOctave = 4;  // BASIC's own, for a tune of rests alone

int PlayOctave(uint8_t code) { return code / 12 - 1; }

// One note or pause of a group: an L number (1, 2, 4 ... 64) and its dots.
struct Piece {
  uint8_t code;
  int length;
  int dots;
};

// The pieces that add up to `slot_count` slots. Below two whole notes the slots' binary
// digits say it: each run of ones is one note, dotted once for each one after the first
// (7 slots = 4 + 2 + 1 = L16..). Longer groups begin with whole notes.
void AppendPieces(uint8_t code, int slot_count, std::vector<Piece>& pieces) {
  for (; slot_count >= 2 * kSlotsPerWholeNote; slot_count -= kSlotsPerWholeNote) {
    pieces.push_back({code, 1, 0});
  }
  for (int bit = kSlotsPerWholeNote; bit > 0; bit /= 2) {
    if ((slot_count & bit) == 0) continue;
    Piece piece{code, kSlotsPerWholeNote / bit, 0};
    slot_count -= bit;
    for (int dot = bit / 2; dot > 0 && (slot_count & dot) != 0; dot /= 2) {
      ++piece.dots;
      slot_count -= dot;
      bit = dot;
    }
    pieces.push_back(piece);
  }
}

// The length most notes have, which the strings set with L so that those notes need no
// number of their own.
int MostUsedLength(const std::vector<Piece>& pieces) {
  std::array<int, kSlotsPerWholeNote + 1> uses{};
  for (const Piece& piece : pieces) {
    if (piece.code != kRestCode) ++uses[piece.length];
  }
  int most = 4;  // BASIC's own, when nothing is more used
  for (int length = 1; length <= kSlotsPerWholeNote; ++length) {
    if (uses[length] > uses[most]) most = length;
  }
  return most;
}

// The lengths of PLAY at a tune's own beat, by ticks (48 a quarter note): L1 to L64 where a
// whole note's 192 ticks divide, the L3, L6 ... ones being triplets, and the dotted plain
// ones.
struct BeatLength {
  int ticks;
  int length;
  int dots;
};
constexpr std::array<BeatLength, 18> kBeatLengths = {{
    {288, 1, 1},
    {192, 1, 0},
    {144, 2, 1},
    {96, 2, 0},
    {72, 4, 1},
    {64, 3, 0},
    {48, 4, 0},
    {36, 8, 1},
    {32, 6, 0},
    {24, 8, 0},
    {18, 16, 1},
    {16, 12, 0},
    {12, 16, 0},
    {9, 32, 1},
    {8, 24, 0},
    {6, 32, 0},
    {4, 48, 0},
    {3, 64, 0},
}};
static_assert(kBeatLengths[6].ticks == kTicksPerQuarter);

// Each note at the beat as the fewest lengths that add up to it, a triplet's counting as
// three so that plain ones win; false when a note cannot be written so.
bool BeatPiecesOf(const std::vector<BeatNote>& notes, std::vector<Piece>& pieces) {
  static const LengthSums sums = [] {
    std::vector<int> ticks;
    std::vector<int> costs;
    for (const BeatLength& length : kBeatLengths) {
      ticks.push_back(length.ticks);
      costs.push_back(length.length % 3 == 0 ? 3 : 1);
    }
    return LengthSums(ticks, costs);
  }();
  std::vector<size_t> chosen;
  for (const BeatNote& note : notes) {
    int64_t ticks = note.tick_count;
    for (; ticks >= LengthSums::kMostTicks; ticks -= 192) pieces.push_back({note.code, 1, 0});
    if (!sums.Of(ticks, chosen)) return false;
    std::vector<BeatLength> lengths;
    for (size_t index : chosen) lengths.push_back(kBeatLengths[index]);
    std::stable_sort(lengths.begin(), lengths.end(),
                     [](const BeatLength& a, const BeatLength& b) { return a.ticks > b.ticks; });
    for (const BeatLength& length : lengths)
      pieces.push_back({note.code, length.length, length.dots});
  }
  return true;
}

class StringWriter {
 public:
  StringWriter(const std::vector<Piece>& pieces, int default_length, int tempo)
      : pieces_(pieces), default_length_(default_length), tempo_(tempo) {}

  std::vector<std::string> Write() {
    for (size_t i = 0; i < pieces_.size(); ++i) {
      std::string text = PieceText(pieces_[i]);
      if (strings_.empty() || strings_.back().size() + text.size() > kPlayStringMaxChars) {
        StartString(i);
        text = PieceText(pieces_[i]);
      }
      strings_.back() += text;
      if (pieces_[i].code != kRestCode) octave_ = PlayOctave(pieces_[i].code);
    }
    return std::move(strings_);
  }

 private:
  // A string begins at the octave of its first note, wherever that comes.
  void StartString(size_t first) {
    for (size_t i = first; i < pieces_.size(); ++i) {
      if (pieces_[i].code == kRestCode) continue;
      octave_ = PlayOctave(pieces_[i].code);
      break;
    }
    strings_.push_back("T" + std::to_string(tempo_) + "MLO" + std::to_string(octave_) + "L" +
                       std::to_string(default_length_));
  }

  std::string PieceText(const Piece& piece) const {
    std::string text;
    if (piece.code == kRestCode) {
      text = "P" + std::to_string(piece.length);
    } else {
      const int octave = PlayOctave(piece.code);
      if (octave == octave_ + 1) {
        text = ">";
      } else if (octave == octave_ - 1) {
        text = "<";
      } else if (octave != octave_) {
        text = "O" + std::to_string(octave);
      }
      text += kNoteNames[piece.code % 12];
      if (piece.length != default_length_) text += std::to_string(piece.length);
    }
    text.append(static_cast<size_t>(piece.dots), '.');
    return text;
  }

  const std::vector<Piece>& pieces_;
  const int default_length_;
  const int tempo_;
  int octave_ = kDefaultOctave;
  std::vector<std::string> strings_;
};

// Text after a BASIC comment's apostrophe, kept to one line.
std::string OneLine(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return line;
}

}  // namespace

PlayExport ExportPlayStrings(std::span<const uint8_t> notes, const BeatRequest& request) {
  PlayExport result;
  // Below O0 is out of reach too: those groups become rests like the ones above O6.
  std::vector<uint8_t> reachable(notes.begin(), notes.end());
  int dropped_low = 0;
  for (size_t slot = 0; slot < reachable.size(); ++slot) {
    if (notes[slot] >= kLowestPlayCode) continue;
    if (slot == 0 || notes[slot - 1] != notes[slot]) ++dropped_low;
    reachable[slot] = kRestCode;
  }
  int dropped_high = 0;
  const std::vector<NoteGroup> groups = GroupsOf(reachable, kHighestPlayCode, dropped_high);
  result.dropped_count = dropped_low + dropped_high;

  // At the tune's own beat when it reads back as the same notes (or --quantize asks for the
  // grid), within the tempos T takes; else slot-exact at T120.
  if (!request.exact) {
    result.beat = FindBeat(groups, request);
    const int tempo = result.beat.tempo_bpm;
    if (result.beat.found && (result.beat.exact || request.quantize) && tempo >= kLowestPlayTempo &&
        tempo <= kHighestPlayTempo) {
      const BeatNotes at_beat = NotesAtBeat(groups, result.beat);
      std::vector<Piece> pieces;
      if (BeatPiecesOf(at_beat.notes, pieces)) {
        std::vector<std::string> strings =
            StringWriter(pieces, MostUsedLength(pieces), tempo).Write();
        std::vector<uint8_t> expected;
        for (const NoteGroup& group : groups) {
          expected.insert(expected.end(), static_cast<size_t>(group.slot_count), group.code);
        }
        const std::vector<uint8_t> read = ImportPlayStrings(PlayStringsText(strings)).notes;
        if (request.quantize || read == expected) {
          result.strings = std::move(strings);
          result.at_beat = true;
          result.beat_notice = MovedNotice(at_beat, result.beat);
          return result;
        }
      }
    }
  }
  std::vector<Piece> pieces;
  for (const NoteGroup& group : groups) AppendPieces(group.code, group.slot_count, pieces);
  result.strings = StringWriter(pieces, MostUsedLength(pieces), kPlayTempo).Write();
  return result;
}

std::string PlayStringsText(const std::vector<std::string>& strings) {
  std::string text;
  for (const std::string& string : strings) text += string + "\r\n";
  return text;
}

std::string PlayBasicProgram(const std::vector<std::string>& strings,
                             std::string_view source_name) {
  // GW-BASIC numbers its lines up to 65529.
  const size_t step = (strings.size() + 2) * 10 <= 65529 ? 10 : 1;
  size_t number = 0;
  auto line = [&](const std::string& statement) {
    number += step;
    return std::to_string(number) + " " + statement + "\r\n";
  };
  std::string program =
      line("' Made by TUNEMILL 1.0 from " + OneLine(source_name) + ": plays it with PLAY.");
  for (const std::string& string : strings) program += line("play \"" + string + "\"");
  program += line("end");
  return program;
}

TuneWritten WritePlayTune(std::span<const uint8_t> notes, const TuneWriteOptions& options) {
  PlayExport play = ExportPlayStrings(notes, options.beat);
  TuneWritten written{options.basic
                          ? PlayBasicProgram(play.strings, TuneTitleOf(options.source_name))
                          : PlayStringsText(play.strings)};
  if (!play.beat_notice.empty()) written.notices.push_back(play.beat_notice);
  NoteDropped(written.notices, play.dropped_count,
              "outside PLAY's octaves O0 to O6 (codes 12 to 95)");
  return written;
}
