#include "exchange/play_strings.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exchange/note_groups.h"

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
  for (int length = 1; length <= kSlotsPerWholeNote; length *= 2) {
    if (uses[length] > uses[most]) most = length;
  }
  return most;
}

class StringWriter {
 public:
  StringWriter(const std::vector<Piece>& pieces, int default_length)
      : pieces_(pieces), default_length_(default_length) {}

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
    strings_.push_back("T" + std::to_string(kPlayTempo) + "MLO" + std::to_string(octave_) + "L" +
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

PlayExport ExportPlayStrings(std::span<const uint8_t> notes) {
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
  std::vector<Piece> pieces;
  for (const NoteGroup& group : GroupsOf(reachable, kHighestPlayCode, dropped_high)) {
    AppendPieces(group.code, group.slot_count, pieces);
  }
  result.dropped_count = dropped_low + dropped_high;
  result.strings = StringWriter(pieces, MostUsedLength(pieces)).Write();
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
  PlayExport play = ExportPlayStrings(notes);
  TuneWritten written{options.basic
                          ? PlayBasicProgram(play.strings, TuneTitleOf(options.source_name))
                          : PlayStringsText(play.strings)};
  NoteDropped(written.notices, play.dropped_count,
              "outside PLAY's octaves O0 to O6 (codes 12 to 95)");
  return written;
}
