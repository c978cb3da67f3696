#include "exchange/rtttl_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

#include "exchange/note_groups.h"
#include "exchange/text_characters.h"

namespace {

constexpr int kDefaultDuration = 4;
constexpr int kDefaultOctave = 6;
constexpr int kDefaultBeatsPerMinute = 63;
constexpr int kMaxBeatsPerMinute = 60000;  // a beat a millisecond
// Times are counted in 128ths of a whole note, of which a dotted sixty-fourth is 3.
constexpr int64_t kUnitsPerWhole = 128;
// b9: the highest note RTTTL writes, octave 9 being the last a note may name.
constexpr int kHighestNote = 9 * 12 + 11;
constexpr std::string_view kDurations = "1, 2, 4, 8, 16, 32 or 64";
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsDuration(int value) {
  return value == 1 || value == 2 || value == 4 || value == 8 || value == 16 || value == 32 ||
         value == 64;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A tune's bytes in the text, from its first character to the end of its last line.
struct TuneSpan {
  size_t begin;
  size_t end;
};

size_t TextStart(std::string_view text) {
  return text.starts_with(kUtf8ByteOrderMark) ? kUtf8ByteOrderMark.size() : 0;
}

// The tunes by their lines: a line starts one when there is none yet, when it has two ':'s
// (a whole name:defaults: of its own, even after a tune that lacks one), or when it has a
// ':' and the tune before has both of its own; any other line that is not blank goes on
// with the tune.
std::vector<TuneSpan> SplitTunes(std::string_view text) {
  std::vector<TuneSpan> tunes;
  size_t colon_count = 0;
  for (size_t at = TextStart(text); at < text.size();) {
    size_t line_end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, line_end - at);
    size_t first = 0;
    while (first < line.size() && IsBlank(line[first])) ++first;
    if (first < line.size()) {
      const size_t colons = static_cast<size_t>(std::count(line.begin(), line.end(), ':'));
      if (tunes.empty() || colons >= 2 || (colon_count >= 2 && colons > 0)) {
        tunes.push_back({at + first, line_end});
        colon_count = 0;
      }
      colon_count += colons;
      tunes.back().end = line_end;
    }
    at = line_end + 1;
  }
  return tunes;
}

class RtttlTuneReader {
 public:
  RtttlTuneReader(std::string_view text, TuneSpan span, TextProblem& problem)
      : text_(text), at_(span.begin), end_(span.end), problem_(problem) {}

  std::optional<std::vector<TextNote>> Read() {
    const size_t name_end = text_.substr(0, end_).find(':', at_);
    if (name_end == std::string_view::npos) {
      return Fail(end_, "no ':' after the tune's name (RTTTL is name:defaults:notes)");
    }
    const size_t defaults_end = text_.substr(0, end_).find(':', name_end + 1);
    if (defaults_end == std::string_view::npos) {
      return Fail(end_, "no ':' after the defaults (RTTTL is name:defaults:notes)");
    }
    at_ = name_end + 1;
    if (!ReadDefaults(defaults_end)) return std::nullopt;
    at_ = defaults_end + 1;
    return ReadNotes();
  }

 private:
  std::nullopt_t Fail(size_t offset, std::string reason) {
    problem_ = ProblemAt(text_, offset, std::move(reason));
    return std::nullopt;
  }
  // A bool for the steps that give nothing else.
  bool Failed(size_t offset, std::string reason) {
    Fail(offset, std::move(reason));
    return false;
  }

  void SkipBlanks() {
    while (at_ < end_ && IsBlank(text_[at_])) ++at_;
  }
  bool At(char c) const { return at_ < end_ && Lower(text_[at_]) == c; }

  // The text from `from` to here, as it stands.
  std::string Typed(size_t from) const { return std::string(text_.substr(from, at_ - from)); }

  // Decimal digits; a value too large for any use stays above every limit.
  int Number() {
    int value = 0;
    for (; at_ < end_ && IsDigit(text_[at_]); ++at_) {
      value = std::min(value * 10 + (text_[at_] - '0'), 1000000);
    }
    return value;
  }

  // "d=8, o=5, b=125": any order, any of them missing, none given twice. l (loop) and s
  // (style) of the ringtone standard's later forms, which phone tools write into every tune
  // they save, are read and not used.
  bool ReadDefaults(size_t defaults_end) {
    const size_t saved_end = end_;
    end_ = defaults_end;
    bool read = ReadDefaultItems();
    end_ = saved_end;
    return read;
  }

  bool ReadDefaultItems() {
    std::string given;
    while (true) {
      SkipBlanks();
      if (at_ == end_) return true;
      if (At(',')) {
        ++at_;
        continue;
      }
      const char key = Lower(text_[at_]);
      const size_t key_at = at_;
      if (key != 'd' && key != 'o' && key != 'b' && key != 'l' && key != 's') {
        return Failed(at_, ShownCharacter(text_, at_) + " is not a default: d=, o= or b=");
      }
      if (given.find(key) != std::string::npos) {
        return Failed(key_at, std::string(1, key) + "= is given twice in the defaults");
      }
      given += key;
      ++at_;
      SkipBlanks();
      if (!At('=')) return Failed(at_, "no '=' after '" + std::string(1, text_[key_at]) + "'");
      ++at_;
      SkipBlanks();
      const size_t value_at = at_;
      if (key == 'l' || key == 's') {
        while (at_ < end_ && std::isalnum(static_cast<unsigned char>(text_[at_]))) ++at_;
      } else {
        // A sign is read so that b=-5 is reported as the tempo it is not.
        const bool negative = At('-');
        if (negative || At('+')) ++at_;
        if (at_ == end_ || !IsDigit(text_[at_])) {
          return Failed(at_, "no number after '" + std::string(1, key) + "='");
        }
        const int value = negative ? -Number() : Number();
        const std::string shown = std::string(1, key) + "=" + Typed(value_at);
        if (key == 'd' && !IsDuration(value)) {
          return Failed(value_at, shown + ": a duration is " + std::string(kDurations));
        }
        if (key == 'o' && (value < 0 || value > 9)) {
          return Failed(value_at, shown + ": an octave is 0 to 9");
        }
        if (key == 'b' && (value < 1 || value > kMaxBeatsPerMinute)) {
          return Failed(value_at, shown + ": the tempo is 1 to " +
                                      std::to_string(kMaxBeatsPerMinute) + " beats a minute");
        }
        (key == 'd' ? duration_ : key == 'o' ? octave_ : beats_per_minute_) = value;
      }
      SkipBlanks();
      if (at_ != end_ && !At(',')) return Failed(at_, "no ',' between the defaults");
    }
  }

  // The slot that a time (in units from the start) falls nearest to.
  int64_t SlotAt(int64_t units) const {
    // units / 128 whole notes of 240 / b seconds, 32 slots a second.
    const int64_t numerator = units * 60;
    return (2 * numerator + beats_per_minute_) / (2 * beats_per_minute_);
  }

  std::optional<std::vector<TextNote>> ReadNotes() {
    std::vector<TextNote> notes;
    const size_t notes_at = at_;
    bool any_written = false;
    int64_t units = 0;
    while (true) {
      SkipBlanks();
      if (at_ == end_) break;
      const size_t note_at = at_;
      int duration = duration_;
      if (IsDigit(text_[at_])) {
        duration = Number();
        if (!IsDuration(duration)) {
          return Fail(note_at, "duration " + Typed(note_at) + " is not " + std::string(kDurations));
        }
        SkipBlanks();
      }
      // The style commands of phone tools, SS (staccato) and S (normal): read, not used.
      if (at_ == note_at && At('s')) {
        ++at_;
        if (At('s')) ++at_;
        SkipBlanks();
        if (at_ != end_ && !At(',')) return Fail(at_, "no ',' after the style command");
        if (at_ != end_) ++at_;
        continue;
      }
      static constexpr std::string_view kLetters = "cdefgabhp";
      static constexpr int kSemitones[] = {0, 2, 4, 5, 7, 9, 11, 11};
      const size_t letter_at = at_;
      const size_t letter = at_ < end_ ? kLetters.find(Lower(text_[at_])) : std::string_view::npos;
      if (letter == std::string_view::npos) {
        if (At(':')) return Fail(at_, "a ':' inside the notes (one tune a line)");
        return Fail(at_, "no note here: a to g, h, or p for a rest");
      }
      const bool rest = kLetters[letter] == 'p';
      int semitone = rest ? 0 : kSemitones[letter];
      ++at_;
      SkipBlanks();
      // '_' is the sharp of many collections, and their players read it as '#'.
      if (At('#') || At('_')) {
        if (rest) return Fail(at_, "a rest has no sharp");
        ++semitone;
        ++at_;
        SkipBlanks();
      }
      bool dotted = false;
      if (At('.')) {
        dotted = true;
        ++at_;
        SkipBlanks();
      }
      int octave = octave_;
      if (at_ < end_ && IsDigit(text_[at_])) {
        const size_t octave_at = at_;
        octave = Number();
        if (octave > 9) {
          return Fail(octave_at, "octave " + Typed(octave_at) + " is not 0 to 9");
        }
        SkipBlanks();
      }
      if (At('.')) {
        if (dotted) return Fail(at_, "a second dot");
        dotted = true;
        ++at_;
        SkipBlanks();
      }
      // A sharp b of the highest octave would be the code above its b, past the note codes.
      if (!rest && octave * 12 + semitone > kHighestNote) {
        return Fail(letter_at, std::string(1, Lower(text_[letter_at])) + "#" +
                                   std::to_string(octave) + " is above b9, the highest note");
      }
      if (at_ != end_ && !At(',')) {
        if (At(':')) return Fail(at_, "a ':' inside the notes (one tune a line)");
        return Fail(at_, "no ',' after the note");
      }
      if (at_ != end_) ++at_;

      any_written = true;
      const int64_t start_slot = SlotAt(units);
      const int64_t whole_units = kUnitsPerWhole / duration;
      units += dotted ? whole_units * 3 / 2 : whole_units;
      const int64_t slot_count = SlotAt(units) - start_slot;
      if (slot_count == 0) continue;
      const uint8_t code = rest ? kRestCode : static_cast<uint8_t>(octave * 12 + semitone);
      notes.push_back({code, slot_count});
    }
    if (!any_written) return Fail(notes_at, "no notes after the defaults");
    if (notes.empty()) return Fail(notes_at, "the tune lasts less than a slot (1/32 s)");
    return notes;
  }

  std::string_view text_;
  size_t at_;
  size_t end_;
  TextProblem& problem_;
  int duration_ = kDefaultDuration;
  int octave_ = kDefaultOctave;
  int beats_per_minute_ = kDefaultBeatsPerMinute;
};

// The tune's place among the tunes, or nothing with the problem set.
std::optional<TuneSpan> ChosenTune(std::string_view text, const std::vector<TuneSpan>& tunes,
                                   std::string_view tune, TextProblem& problem) {
  tune = Trimmed(tune);
  if (tunes.empty()) {
    problem = {0, 0, "no tune in the file"};
    return std::nullopt;
  }
  if (tune.empty()) return tunes.front();
  if (std::all_of(tune.begin(), tune.end(), IsDigit)) {
    size_t number = 0;
    for (char c : tune) number = std::min<size_t>(number * 10 + (c - '0'), SIZE_MAX / 20);
    if (number >= 1 && number <= tunes.size()) return tunes[number - 1];
    problem = {0, 0,
               "there is no tune " + std::string(tune) + " (the file has " +
                   std::to_string(tunes.size()) + ")"};
    return std::nullopt;
  }
  for (const TuneSpan& span : tunes) {
    std::string_view line = text.substr(span.begin, span.end - span.begin);
    if (SameIgnoringCase(Trimmed(line.substr(0, line.find(':'))), tune)) return span;
  }
  problem = {0, 0, "no tune is named '" + std::string(tune) + "'"};
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<TextNote>> ReadRtttl(std::string_view text, std::string_view tune,
                                               TextProblem& problem) {
  const std::vector<TuneSpan> tunes = SplitTunes(text);
  std::optional<TuneSpan> chosen = ChosenTune(text, tunes, tune, problem);
  if (!chosen) return std::nullopt;
  return RtttlTuneReader(text, *chosen, problem).Read();
}

bool LooksLikeRtttl(std::string_view text) {
  size_t at = TextStart(text);
  while (at < text.size() && IsBlank(text[at])) ++at;
  const size_t name_end = text.find(':', at);
  if (name_end == std::string_view::npos) return false;
  if (text.substr(at, name_end - at).find('\n') != std::string_view::npos) return false;
  const size_t defaults_end = text.find(':', name_end + 1);
  if (defaults_end == std::string_view::npos) return false;
  // Each default is a key of d, o, b, l or s, an '=' and a value: digits, or the letters of
  // a style (s=N).
  std::string_view defaults = text.substr(name_end + 1, defaults_end - name_end - 1);
  while (!defaults.empty()) {
    const size_t comma = std::min(defaults.find(','), defaults.size());
    std::string_view item = Trimmed(defaults.substr(0, comma));
    defaults.remove_prefix(std::min(comma + 1, defaults.size()));
    if (item.empty()) continue;
    const size_t equals = item.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string_view key = Trimmed(item.substr(0, equals));
    const std::string_view value = Trimmed(item.substr(equals + 1));
    if (key.size() != 1 ||
        std::string_view("dobls").find(Lower(key[0])) == std::string_view::npos) {
      return false;
    }
    const bool letters = Lower(key[0]) == 'l' || Lower(key[0]) == 's';
    for (char c : value) {
      // A sign too: a tempo of -5 is RTTTL, to be told what is wrong with it.
      if (!IsDigit(c) && c != '-' && c != '+' &&
          !(letters && std::isalpha(static_cast<unsigned char>(c)))) {
        return false;
      }
    }
  }
  return true;
}

TuneRead ReadRtttlTune(std::string_view bytes, const TuneReadOptions& options) {
  TuneRead read;
  std::optional<std::vector<TextNote>> notes = ReadRtttl(bytes, options.tune, read.fault);
  if (!notes) return read;
  return TuneReadOf(std::move(*notes), options);
}
