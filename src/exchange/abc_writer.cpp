#include "exchange/abc_writer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "exchange/note_groups.h"

namespace {

// abcm2ps spreads each line but the last over the width of the page, and warns of one that
// it must stretch (narrower than the page at its natural spacing) or squeeze by more than a
// third. So a line ends at the first bar line where its natural width reaches the page and
// a little more, estimated from abcm2ps's spacing at its default scale, as measured: in
// points, a quarter note 72, each halving of the value 1/sqrt(2) less, down to 27 from the
// thirty-second; a bar line 15. A bar too dense for a line alone, or
// a line of many accidentals and ledger lines, can still draw its warning.
constexpr double kLineWidth = 800;
constexpr double kSqueezedWidth = 1000;

// The natural notes' semitones from C, by letter C D E F G A B.
constexpr std::array<int, 7> kNaturalSemitones = {0, 2, 4, 5, 7, 9, 11};
constexpr std::string_view kLetters = "CDEFGAB";

// The major keys, fewest accidentals first: the tonic's letter and alteration, and the
// number of sharps (above 0) or flats (below).
struct Key {
  const char* name;
  int letter;
  int alter;
  int accidentals;
};
constexpr std::array<Key, 12> kKeys = {{
    {"C", 0, 0, 0},
    {"G", 4, 0, 1},
    {"F", 3, 0, -1},
    {"D", 1, 0, 2},
    {"Bb", 6, -1, -2},
    {"A", 5, 0, 3},
    {"Eb", 2, -1, -3},
    {"E", 2, 0, 4},
    {"Ab", 5, -1, -4},
    {"B", 6, 0, 5},
    {"Db", 1, -1, -5},
    {"F#", 3, 1, 6},
}};

int Semitone(int letter, int alter) { return (kNaturalSemitones[letter] + alter + 12) % 12; }

// A key's spelling of the twelve semitones (letter, alteration) and its signature's
// alteration of each letter.
struct Spelling {
  std::array<std::pair<int, int>, 12> of_semitone;
  std::array<int, 7> signature{};
};

Spelling SpellingOf(const Key& key) {
  Spelling spelling;
  static constexpr std::array<int, 7> kMajorSteps = {0, 2, 4, 5, 7, 9, 11};
  const int tonic = Semitone(key.letter, key.alter);
  std::array<bool, 12> in_key{};
  for (int degree = 0; degree < 7; ++degree) {
    const int letter = (key.letter + degree) % 7;
    const int semitone = (tonic + kMajorSteps[degree]) % 12;
    int alter = semitone - kNaturalSemitones[letter];
    if (alter > 6) alter -= 12;
    if (alter < -6) alter += 12;
    spelling.signature[letter] = alter;
    spelling.of_semitone[semitone] = {letter, alter};
    in_key[semitone] = true;
  }
  // Outside the key: the natural note where there is one, else a sharp in the sharp keys
  // (and C) and a flat in the flat keys.
  for (int semitone = 0; semitone < 12; ++semitone) {
    if (in_key[semitone]) continue;
    bool spelled = false;
    for (int letter = 0; letter < 7 && !spelled; ++letter) {
      if (kNaturalSemitones[letter] == semitone) {
        spelling.of_semitone[semitone] = {letter, 0};
        spelled = true;
      }
    }
    if (spelled) continue;
    for (int letter = 0; letter < 7; ++letter) {
      if (key.accidentals >= 0 && Semitone(letter, 1) == semitone) {
        spelling.of_semitone[semitone] = {letter, 1};
      } else if (key.accidentals < 0 && Semitone(letter, -1) == semitone) {
        spelling.of_semitone[semitone] = {letter, -1};
      }
    }
  }
  return spelling;
}

// The key that leaves the fewest notes outside it; of keys as good, the one of fewer
// accidentals.
const Key& KeyOf(const std::vector<BeatNote>& notes) {
  std::array<int64_t, 12> uses{};
  for (const BeatNote& note : notes) {
    if (!note.IsRest()) ++uses[note.code % 12];
  }
  const Key* best = &kKeys[0];
  int64_t best_outside = -1;
  for (const Key& key : kKeys) {
    static constexpr std::array<int, 7> kMajorSteps = {0, 2, 4, 5, 7, 9, 11};
    std::array<bool, 12> in_key{};
    for (int step : kMajorSteps) in_key[(Semitone(key.letter, key.alter) + step) % 12] = true;
    int64_t outside = 0;
    for (int semitone = 0; semitone < 12; ++semitone) {
      if (!in_key[semitone]) outside += uses[semitone];
    }
    if (best_outside < 0 || outside < best_outside) {
      best = &key;
      best_outside = outside;
    }
  }
  return *best;
}

// A length as a multiple of L: "" for one, "2", "3/2", "/", "/4".
std::string LengthText(int64_t ticks, int64_t unit_ticks) {
  const int64_t divisor = std::gcd(ticks, unit_ticks);
  const int64_t numerator = ticks / divisor;
  const int64_t denominator = unit_ticks / divisor;
  std::string text = numerator == 1 ? "" : std::to_string(numerator);
  if (denominator == 2) return text + "/";
  if (denominator != 1) text += "/" + std::to_string(denominator);
  return text;
}

// The title as one line of ABC text: no line breaks or control characters, and no '%',
// which would begin a comment.
std::string TitleText(std::string_view title) {
  std::string text;
  for (char c : title) {
    const auto byte = static_cast<unsigned char>(c);
    text += byte < 0x20 || byte == 0x7F || c == '%' ? ' ' : c;
  }
  return text;
}

class AbcTuneWriter {
 public:
  AbcTuneWriter(const Spelling& spelling, int64_t unit_ticks, const Meter& meter)
      : spelling_(spelling), unit_ticks_(unit_ticks), meter_(meter) {}

  std::string Write(const std::vector<BeatPiece>& pieces, int pickup_ticks) {
    const std::vector<bool> line_ends = LineEnds(pieces);
    int64_t at = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
      const BeatPiece& piece = pieces[i];
      if (piece.starts_bar && i != 0) {
        text_ += " |";
        if (line_ends[i]) text_ += "\n";
        signature_changes_.clear();
      }
      // A space at each beat, so that the notes of one beat are beamed together.
      const int64_t into = at - pickup_ticks;
      if (i != 0 && !text_.empty() && text_.back() != '\n' &&
          ((into % meter_.BeatTicks()) + meter_.BeatTicks()) % meter_.BeatTicks() == 0) {
        text_ += ' ';
      }
      if (piece.value.triplet && tuplet_left_ == 0) StartTuplet(pieces, i);
      if (tuplet_left_ > 0) --tuplet_left_;
      const int64_t written_ticks =
          piece.value.triplet ? piece.value.base_ticks : piece.value.ticks;
      text_ += piece.code == kRestCode ? "z" : Pitch(piece.code);
      text_ += LengthText(written_ticks, unit_ticks_);
      if (piece.tie_to_next) text_ += '-';
      at += piece.value.ticks;
    }
    text_ += " |]\n";
    return std::move(text_);
  }

 private:
  // Where a new line starts: at the pieces that start bars, by the widths above.
  static std::vector<bool> LineEnds(const std::vector<BeatPiece>& pieces) {
    std::vector<size_t> bar_starts;
    std::vector<double> bar_widths;
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (pieces[i].starts_bar || i == 0) {
        bar_starts.push_back(i);
        bar_widths.push_back(15);
      }
      const double quarters = static_cast<double>(pieces[i].value.ticks) / kTicksPerQuarter;
      bar_widths.back() += std::max(27.0, 72 * std::sqrt(quarters));
    }
    // The width from each bar to the end: a last bar or two too short for a line of their own
    // join the line before, which can still be squeezed to hold them.
    std::vector<double> rest_widths(bar_widths.size() + 1, 0);
    for (size_t bar = bar_widths.size(); bar-- > 0;) {
      rest_widths[bar] = rest_widths[bar + 1] + bar_widths[bar];
    }
    std::vector<bool> ends(pieces.size(), false);
    double width = 0;
    for (size_t bar = 0; bar < bar_starts.size(); ++bar) {
      const bool short_end =
          rest_widths[bar] < kLineWidth / 3 && width + rest_widths[bar] <= kSqueezedWidth;
      if (width >= kLineWidth && !short_end) {
        ends[bar_starts[bar]] = true;
        width = 0;
      }
      width += bar_widths[bar];
    }
    return ends;
  }

  // A tuplet of three in the time of two over the triplet pieces from `first` that make
  // three of the first one's written value, or as many as follow when they do not.
  void StartTuplet(const std::vector<BeatPiece>& pieces, size_t first) {
    const int64_t whole = 2 * int64_t{pieces[first].value.base_ticks};
    int64_t sum = 0;
    int count = 0;
    bool same = true;
    for (size_t i = first; i < pieces.size() && pieces[i].value.triplet && sum < whole; ++i) {
      if (i != first && pieces[i].starts_bar) break;
      sum += pieces[i].value.ticks;
      same = same && pieces[i].value.base_ticks == pieces[first].value.base_ticks;
      ++count;
    }
    text_ += count == 3 && same ? "(3" : "(3:2:" + std::to_string(count);
    tuplet_left_ = count;
  }

  std::string Pitch(uint8_t code) {
    const auto [letter, alter] = spelling_.of_semitone[code % 12];
    // B sharp and C flat belong to the octave of the note they sound as.
    int octave = code / 12;
    if (letter == 0 && alter == -1) ++octave;
    if (letter == 6 && alter == 1) --octave;
    std::string text;
    // ABC 2.1 lets an accidental last for its octave, abc2midi and others for its letter in
    // every octave: one is written wherever either reading would differ.
    const auto place = std::make_pair(letter, octave);
    const auto in_octave = signature_changes_.find(place);
    const auto in_letter = signature_changes_.find({letter, kAnyOctave});
    const int by_octave =
        in_octave != signature_changes_.end() ? in_octave->second : spelling_.signature[letter];
    const int by_letter =
        in_letter != signature_changes_.end() ? in_letter->second : spelling_.signature[letter];
    if (by_octave != alter || by_letter != alter) {
      text = alter == 1 ? "^" : alter == -1 ? "_" : "=";
      signature_changes_[place] = alter;
      signature_changes_[{letter, kAnyOctave}] = alter;
    }
    if (octave >= 5) {
      text += static_cast<char>(kLetters[letter] - 'A' + 'a');
      text.append(static_cast<size_t>(octave - 5), '\'');
    } else {
      text += kLetters[letter];
      text.append(static_cast<size_t>(4 - octave), ',');
    }
    return text;
  }

  const Spelling& spelling_;
  const int64_t unit_ticks_;
  const Meter meter_;
  std::string text_;
  // Accidentals last to the bar line: by letter and octave, and by letter (kAnyOctave).
  static constexpr int kAnyOctave = -100;
  std::map<std::pair<int, int>, int> signature_changes_;
  int tuplet_left_ = 0;
};

}  // namespace

AbcExport ExportAbc(std::span<const uint8_t> notes, std::string_view title,
                    const BeatRequest& request) {
  AbcExport out;
  int inaudible_count = 0;
  const std::vector<NoteGroup> groups = GroupsOf(notes, kHighestAudibleCode, inaudible_count);
  out.beat = FindBeat(groups, request);
  const BeatNotes at_beat = NotesAtBeat(groups, out.beat);
  out.beat_notice = MovedNotice(at_beat, out.beat);
  const std::vector<BeatPiece> pieces = PiecesAtBeat(at_beat.notes, out.beat);

  // L: an eighth, or a sixteenth when most pieces are shorter than an eighth.
  int64_t short_count = 0;
  for (const BeatPiece& piece : pieces) {
    if (piece.value.base_ticks < 24) ++short_count;
  }
  const int64_t unit_ticks = 2 * short_count > static_cast<int64_t>(pieces.size()) ? 12 : 24;
  const Key& key = KeyOf(at_beat.notes);
  const Meter& meter = out.beat.meter;

  std::string& text = out.text;
  text = "X:1\n";
  text += "T:" + TitleText(title) + "\n";
  text += "M:" + std::to_string(meter.beats) + "/" + std::to_string(meter.beat_type) + "\n";
  text += "L:1/" + std::to_string(4 * kTicksPerQuarter / unit_ticks) + "\n";
  text += "Q:1/4=" + std::to_string(out.beat.tempo_bpm) + "\n";
  text += std::string("K:") + key.name + "\n";
  text += AbcTuneWriter(SpellingOf(key), unit_ticks, meter).Write(pieces, out.beat.pickup_ticks);
  return out;
}

TuneWritten WriteAbcTune(std::span<const uint8_t> notes, const TuneWriteOptions& options) {
  const std::string title = options.tune_name.empty()
                                ? std::filesystem::path(options.source_name).stem().string()
                                : options.tune_name;
  AbcExport tune = ExportAbc(notes, title, options.beat);
  TuneWritten written{std::move(tune.text)};
  if (!tune.beat_notice.empty()) written.notices.push_back(tune.beat_notice);
  return written;
}

std::string AbcTitleProblem(const std::string& title) {
  for (unsigned char c : title) {
    if (std::isalnum(c) || c >= 0x80) return "";
  }
  return "'" + title + "' has no letter or digit: an ABC title names the tune";
}
