#include "exchange/abc_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "exchange/note_groups.h"
#include "exchange/one_voice.h"
#include "exchange/text_characters.h"
#include "exchange/text_tune.h"
#include "shell/workspace.h"

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
// b9: the highest note a note file's codes name, as RTTTL's.
constexpr int kHighestNote = 9 * 12 + 11;
// A length's or tempo's number above this is a typing slip, not music; it also keeps every
// time exact in 64 bits.
constexpr int64_t kLargestNumber = 100000;
// An ending number above this is not one a tune is played through.
constexpr int kLargestEnding = 20;
// Slots a minute (32 a second): a whole note at Q:1/4=B lasts 1920 x 4 / B slots.
constexpr int64_t kSlotsPerMinute = 60 * 32;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (IsBlank(text.front()) || text.front() == '\n')) text.remove_prefix(1);
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '\n')) text.remove_suffix(1);
  return text;
}

// 128 bits for the products of two 64-bit numbers, before they are reduced.
__extension__ typedef __int128 Wide;

// An exact time or length: lengths are sums of powers of two, tuplets' thirds and fifths,
// and tempos, which a float would round away at a slot's half.
struct Fraction {
  int64_t num = 0;
  int64_t den = 1;
};

std::optional<Fraction> Reduced(Wide num, Wide den) {
  if (den < 0) {
    num = -num;
    den = -den;
  }
  Wide a = num < 0 ? -num : num;
  Wide b = den;
  while (b != 0) {
    Wide t = a % b;
    a = b;
    b = t;
  }
  if (a > 1) {
    num /= a;
    den /= a;
  }
  constexpr Wide kLimit = int64_t{1} << 62;
  if (num > kLimit || num < -kLimit || den > kLimit || den == 0) return std::nullopt;
  return Fraction{static_cast<int64_t>(num), static_cast<int64_t>(den)};
}

std::optional<Fraction> Sum(Fraction a, Fraction b) {
  return Reduced(static_cast<Wide>(a.num) * b.den + static_cast<Wide>(b.num) * a.den,
                 static_cast<Wide>(a.den) * b.den);
}
std::optional<Fraction> Product(Fraction a, Fraction b) {
  return Reduced(static_cast<Wide>(a.num) * b.num, static_cast<Wide>(a.den) * b.den);
}
bool operator==(Fraction a, Fraction b) { return a.num == b.num && a.den == b.den; }

// The slot a time in slots falls nearest to, a half going up, as the other readers round.
int64_t NearestSlot(Fraction slots) {
  return static_cast<int64_t>((2 * static_cast<Wide>(slots.num) + slots.den) /
                              (2 * static_cast<Wide>(slots.den)));
}

// One note of a chord (a lone note is a chord of one): its note code, its own length in whole
// notes, and whether a tie joins it to the same pitch next.
struct ChordNote {
  int code;
  Fraction length;
  bool tied = false;
  int bar_key = 0;  // its letter and octave, and the semitones its accidental moves it by
  int shift = 0;
};

// What a voice's music is made of, in the order written; repeats are played out from it.
enum class ItemKind { kChord, kRest, kTempo, kRepeatStart, kRepeatEnd, kEnding, kSectionEnd };

struct Item {
  ItemKind kind;
  size_t offset;                 // where it is written, for a fault
  Fraction length;               // kChord, kRest: whole notes to the next; kTempo: slots a whole
  std::vector<ChordNote> notes;  // kChord
  std::vector<int> endings;      // kEnding: the passes it is played on
};

// A key signature: the semitones each letter (c d e f g a b) is moved by.
using KeyAccidentals = std::array<int, 7>;

constexpr std::string_view kLetters = "cdefgab";
constexpr int kSemitones[] = {0, 2, 4, 5, 7, 9, 11};

struct VoiceState {
  std::vector<Item> items;
  bool has_music = false;  // notes or rests
  bool has_note = false;
  KeyAccidentals key{};
  Fraction unit{1, 8};
  Fraction meter{4, 4};                // the length of a bar; num 0 for M:none
  bool compound = false;               // 6/8, 9/8, 12/8: a tuplet of 5, 7 or 9 is in the time of 3
  std::map<int, int> bar_accidentals;  // by letter and octave: the semitones written
  // The tuplet being read: notes still in it, and the factor of their lengths.
  int tuplet_left = 0;
  Fraction tuplet_factor{1, 1};
  // Broken rhythm: the next note's factor, from a '>' or '<' after the last one.
  Fraction next_factor{1, 1};
  bool after_overlay = false;  // between '&' and the bar line: another voice's notes
  // The notes a tie continues into the next, by letter and octave: a tie across a bar line
  // keeps its accidental.
  std::map<int, int> tied_accidentals;
};

// A tune's place in the text: from its X: line (or the text's first line when none has one)
// to the blank line that ends it.
struct TuneSpan {
  size_t begin;
  size_t end;
};

size_t LineEnd(std::string_view text, size_t at) {
  return std::min(text.find('\n', at), text.size());
}

bool IsBlankLine(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return IsBlank(c); });
}

// "X:" or "x:" at the start of a line with, perhaps after blanks, a number.
bool IsFieldLine(std::string_view line, char letter) {
  return line.size() >= 2 && line[0] == letter && line[1] == ':';
}

std::vector<TuneSpan> SplitTunes(std::string_view text, size_t start) {
  std::vector<TuneSpan> tunes;
  bool in_tune = false;
  for (size_t at = start; at < text.size();) {
    const size_t end = LineEnd(text, at);
    std::string_view line = text.substr(at, end - at);
    if (IsFieldLine(line, 'X')) {
      tunes.push_back({at, end});
      in_tune = true;
    } else if (in_tune && IsBlankLine(line)) {
      in_tune = false;
    } else if (in_tune) {
      tunes.back().end = end;
    }
    at = end + 1;
  }
  return tunes;
}

// The value of a field line, after its "X:".
std::string_view FieldValue(std::string_view line) {
  std::string_view value = line.substr(std::min<size_t>(2, line.size()));
  const size_t comment = value.find('%');
  if (comment != std::string_view::npos) value = value.substr(0, comment);
  return Trimmed(value);
}

// The circle of fifths: the sharps (above 0) or flats of the major keys by their tonic.
constexpr int kMajorFifths[] = {0, 2, 4, -1, 1, 3, 5};  // c d e f g a b
// The fifths a mode is below its major key of the same tonic.
struct Mode {
  std::string_view name;
  int fifths;
};
constexpr Mode kModes[] = {{"maj", 0},  {"ion", 0}, {"mix", -1}, {"dor", -2}, {"aeo", -3},
                           {"min", -3}, {"m", -3},  {"phr", -4}, {"lyd", 1},  {"loc", -5}};
constexpr std::string_view kSharpOrder = "fcgdaeb";
// What may follow a key for the typesetter: a clef and its settings, read and not used.
constexpr std::string_view kClefWords[] = {
    "treble", "bass", "alto",      "tenor",  "baritone", "soprano",    "mezzosoprano", "perc",
    "none",   "clef", "transpose", "middle", "octave",   "stafflines", "staffscale"};

class AbcTuneReader {
 public:
  AbcTuneReader(std::string_view text, TuneSpan file_header, TuneSpan span,
                const TuneReadOptions& options)
      : text_(text), file_header_(file_header), span_(span), options_(options) {}

  std::optional<std::vector<TextNote>> Read(TextProblem& problem) {
    problem_ = &problem;
    if (!ReadFileHeader() || !ReadTune()) return std::nullopt;
    return Played();
  }

 private:
  std::nullopt_t Fail(size_t offset, std::string reason) {
    if (!failed_) *problem_ = ProblemAt(text_, offset, std::move(reason));
    failed_ = true;
    return std::nullopt;
  }
  bool Failed(size_t offset, std::string reason) {
    Fail(offset, std::move(reason));
    return false;
  }

  // Checked arithmetic: a time too fine or too long for 64 bits is a fault where it is
  // written.
  bool Times(Fraction& a, Fraction b, size_t offset) {
    std::optional<Fraction> product = Product(a, b);
    if (!product) return Failed(offset, "lengths too fine or too long to count exactly");
    a = *product;
    return true;
  }

  VoiceState& Voice() { return voices_[voice_]; }

  // The fields before the first tune that every tune of the file takes: M:, L:, Q: and U:
  // (a file's K: is not a key for its tunes); its other lines are words.
  bool ReadFileHeader() {
    for (size_t at = file_header_.begin; at < file_header_.end;) {
      const size_t end = LineEnd(text_, at);
      std::string_view line = text_.substr(at, end - at);
      if (line.size() >= 2 && line[1] == ':' &&
          std::string_view("LMQU").find(line[0]) != std::string_view::npos &&
          !HeaderField(line, at)) {
        return false;
      }
      at = end + 1;
    }
    return true;
  }

  // The header and the body, line by line.
  bool ReadTune() {
    bool in_header = true;
    std::string_view text_block_end;  // "%%endtext" inside a %%begintext block
    bool continued = false;           // the field line before ends with a '\\'
    for (size_t at = span_.begin; at < span_.end && !failed_;) {
      const size_t end = LineEnd(text_, at);
      std::string_view line = text_.substr(at, end - at);
      const bool continues = line.size() >= 2 && line[1] == ':' && FieldValue(line).ends_with('\\');
      if (continued) {
        // The rest of a field's words: "T:A long ti\\" and "tle" on the next line.
        continued = FieldValue("x:" + std::string(line)).ends_with('\\');
      } else if (!text_block_end.empty()) {
        if (line.starts_with(text_block_end)) text_block_end = {};
      } else if (line.starts_with("%%begin")) {
        // %%begintext, %%beginps, %%beginsvg: lines for a typesetter up to their %%end.
        const std::string_view kind = line.substr(7, line.find_first_of(" \t\r", 7) - 7);
        block_end_ = "%%end" + std::string(kind);
        text_block_end = block_end_;
      } else if (line.starts_with("%") || IsBlankLine(line)) {
        // %%directives and comments, and a blank line of a tune without X:
      } else if (in_header && line.size() >= 2 && IsLetter(line[0]) && line[1] == ':') {
        continued = continues;
        if (!HeaderField(line, at)) return false;
        if (line[0] == 'K') in_header = false;
      } else if (!in_header && IsBodyField(line)) {
        continued = continues;
        if (!BodyField(line[0], FieldValue(line), at + 2)) return false;
      } else {
        if (in_header) EndHeader();
        in_header = false;
        if (!MusicLine(at, end)) return false;
      }
      at = end + 1;
    }
    return !failed_;
  }

  // A field line of the body: a letter and a ':', but not a note's or a rest's letter, which
  // begins music such as "d:|"; though C:, B: and the like of the header, which tunes also
  // write after their K:, are words ("C: Trad", "B:O'Neill").
  static bool IsBodyField(std::string_view line) {
    if (line.size() < 2 || line[1] != ':' || !(IsLetter(line[0]) || line[0] == '+')) return false;
    if (line[0] >= 'A' && line[0] <= 'G') {
      return line.size() == 2 || IsBlank(line[2]) || IsLetter(line[2]);
    }
    return std::string_view("abcdefgzxZX").find(line[0]) == std::string_view::npos;
  }

  // The header fields that shape the music; the others (T: C: O: R: and so on) are words.
  bool HeaderField(std::string_view line, size_t at) {
    const char letter = line[0];
    std::string_view value = FieldValue(line);
    if (letter == 'L') unit_given_ = true;
    if (letter == 'V') {
      // A voice named in the header starts as the header leaves the music.
      header_voice_ids_.emplace_back(VoiceId(value));
      return true;
    }
    if (letter == 'K' || letter == 'M' || letter == 'L' || letter == 'Q' || letter == 'U') {
      if (!BodyField(letter, value, at + 2)) return false;
    }
    if (letter == 'K') EndHeader();
    return true;
  }

  // L: from the meter when the header gives none: a sixteenth below 3/4, else an eighth.
  void EndHeader() {
    if (header_ended_) return;
    header_ended_ = true;
    VoiceState& voice = Voice();
    if (!unit_given_ && voice.meter.num != 0 && voice.meter.num * 4 < voice.meter.den * 3) {
      voice.unit = {1, 16};
    }
    header_voice_ = voice;
    for (const std::string& id : header_voice_ids_) voices_.emplace(id, header_voice_);
  }

  static std::string VoiceId(std::string_view value) {
    return std::string(value.substr(0, std::min(value.find_first_of(" \t"), value.size())));
  }

  // A field, from a line of its own or inline ([K:G]); `at` is where its value begins.
  // A field before the body's first voice and its first note goes on with the header: every
  // voice that has no music yet starts from it.
  bool BodyField(char letter, std::string_view value, size_t at) {
    if (!FieldOfVoice(letter, value, at)) return false;
    if (header_ended_ && voice_.empty() && !Voice().has_music &&
        std::string_view("KLMQ").find(letter) != std::string_view::npos) {
      header_voice_ = Voice();
      for (auto& [id, voice] : voices_) {
        if (!voice.has_music) voice = header_voice_;
      }
    }
    return true;
  }

  bool FieldOfVoice(char letter, std::string_view value, size_t at) {
    switch (letter) {
      case 'K':
        return Key(value, at);
      case 'L':
        return UnitLength(value, at);
      case 'M':
        return Meter(value, at);
      case 'Q':
        return Tempo(value, at);
      case 'V':
        return ChangeVoice(value);
      case 'U':
        // U:T = !trill! and the like: the symbol becomes a decoration, read and left out.
        if (!value.empty()) user_symbols_.push_back(value[0]);
        return true;
      default:
        return true;
    }
  }

  bool ChangeVoice(std::string_view value) {
    std::string id = VoiceId(value);
    if (!voices_.contains(id)) voices_.emplace(id, header_voice_);
    voice_ = id;
    return true;
  }

  bool Key(std::string_view value, size_t at) {
    KeyAccidentals key{};
    std::string_view rest = value;
    bool explicit_only = false;
    if (!rest.empty() && rest[0] >= 'A' && rest[0] <= 'G') {
      const int letter = static_cast<int>(kLetters.find(Lower(rest[0])));
      int fifths = kMajorFifths[letter];
      rest.remove_prefix(1);
      if (!rest.empty() && rest[0] == '#') {
        fifths += 7;
        rest.remove_prefix(1);
      } else if (!rest.empty() && rest[0] == 'b') {
        fifths -= 7;
        rest.remove_prefix(1);
      }
      while (!rest.empty() && IsBlank(rest[0])) rest.remove_prefix(1);
      std::string word;
      while (!rest.empty() && IsLetter(rest[0])) {
        word += Lower(rest[0]);
        rest.remove_prefix(1);
      }
      if (!word.empty()) {
        const Mode* mode = nullptr;
        for (const Mode& candidate : kModes) {
          if (word.substr(0, std::min<size_t>(3, word.size())) == candidate.name) mode = &candidate;
        }
        explicit_only = word == "exp";
        if (mode != nullptr) {
          fifths += mode->fifths;
        } else if (!explicit_only && std::find(std::begin(kClefWords), std::end(kClefWords),
                                               word) == std::end(kClefWords)) {
          return Failed(at, "'" + word +
                                "' is not a mode: maj, min, mix, dor, phr, lyd, loc, "
                                "ion or aeo");
        }
      }
      if (fifths > 7 || fifths < -7) {
        return Failed(at, "K:" + std::string(value) + " has more than 7 sharps or flats");
      }
      if (explicit_only) fifths = 0;
      for (int count = 0; count < (fifths < 0 ? -fifths : fifths); ++count) {
        const char letter_of = kSharpOrder[fifths < 0 ? 6 - count : count];
        key[kLetters.find(letter_of)] = fifths < 0 ? -1 : 1;
      }
    } else if (value.starts_with("HP") || value.starts_with("Hp")) {
      // The Highland pipes: written with no signature (HP) or with f# and c# (Hp).
      if (value[1] == 'p') key[kLetters.find('f')] = key[kLetters.find('c')] = 1;
      rest = value.substr(2);
    }
    // Explicit accidentals after the key: "K:D exp ^f ^c" or "K:Dm ^g".
    for (size_t i = 0; i < rest.size(); ++i) {
      const char c = rest[i];
      if (c != '^' && c != '_' && c != '=') continue;
      // clef=treble and the like: an '=' after a word, not after a note's letter ("^f=c").
      if (c == '=' && i > 1 && IsLetter(rest[i - 1]) && IsLetter(rest[i - 2])) continue;
      int shift = c == '^' ? 1 : c == '_' ? -1 : 0;
      if (i + 1 < rest.size() && rest[i + 1] == c && c != '=') {
        shift *= 2;
        ++i;
      }
      if (i + 1 < rest.size() && kLetters.find(Lower(rest[i + 1])) != std::string_view::npos) {
        key[kLetters.find(Lower(rest[i + 1]))] = shift;
        ++i;
      }
    }
    Voice().key = key;
    Voice().bar_accidentals.clear();
    return true;
  }

  // "1/8", "3/4", "1" and the like; nothing when the text is not one.
  static std::optional<Fraction> FractionOf(std::string_view text) {
    text = Trimmed(text);
    int64_t num = 0;
    size_t at = 0;
    for (; at < text.size() && IsDigit(text[at]); ++at)
      num = std::min(num * 10 + (text[at] - '0'), kLargestNumber + 1);
    if (at == 0 || num > kLargestNumber) return std::nullopt;
    if (at == text.size()) return Fraction{num, 1};
    if (text[at] != '/') return std::nullopt;
    int64_t den = 0;
    const size_t den_at = ++at;
    for (; at < text.size() && IsDigit(text[at]); ++at)
      den = std::min(den * 10 + (text[at] - '0'), kLargestNumber + 1);
    if (at == den_at || at != text.size() || den == 0 || den > kLargestNumber) return std::nullopt;
    return Reduced(num, den);
  }

  bool UnitLength(std::string_view value, size_t at) {
    std::optional<Fraction> unit = FractionOf(value);
    if (!unit || unit->num == 0) {
      return Failed(at, "L:" + std::string(value) + " is not a note length such as 1/8");
    }
    Voice().unit = *unit;
    return true;
  }

  bool Meter(std::string_view value, size_t at) {
    VoiceState& voice = Voice();
    if (value.empty() || SameIgnoringCase(value, "none")) {
      voice.meter = {0, 1};
      voice.compound = false;
      return true;
    }
    if (value == "C") {
      voice.meter = {4, 4};
    } else if (value == "C|") {
      voice.meter = {2, 2};
    } else {
      // "6/8", "2+3/8", "(2+2+3)/8".
      const size_t slash = value.find('/');
      if (slash == std::string_view::npos) {
        return Failed(at, "M:" + std::string(value) + " is not a meter such as 6/8, C or none");
      }
      int64_t beats = 0;
      for (std::string_view part = value.substr(0, slash); !part.empty();) {
        const size_t plus = std::min(part.find('+'), part.size());
        std::string term(Trimmed(part.substr(0, plus)));
        std::erase_if(term, [](char c) { return c == '(' || c == ')'; });
        std::optional<Fraction> count = FractionOf(term);
        if (!count || count->den != 1) {
          return Failed(at, "M:" + std::string(value) + " is not a meter such as 6/8, C or none");
        }
        beats += count->num;
        part.remove_prefix(std::min(plus + 1, part.size()));
      }
      std::optional<Fraction> den = FractionOf(value.substr(slash + 1));
      if (!den || den->den != 1 || den->num == 0 || beats == 0) {
        return Failed(at, "M:" + std::string(value) + " is not a meter such as 6/8, C or none");
      }
      voice.meter = *Reduced(beats, den->num);
      voice.compound = beats % 3 == 0 && beats > 3;
      return true;
    }
    voice.compound = false;
    return true;
  }

  // Q:1/4=120, Q:3/8=60, Q:1/4 1/8=80 (beats of several notes), Q:"Allegro" 1/4=120,
  // Q:120 (of the unit length, as older tunes write it); words alone change nothing.
  bool Tempo(std::string_view value, size_t at) {
    std::string plain;
    for (size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '"') {
        const size_t close = value.find('"', i + 1);
        i = close == std::string_view::npos ? value.size() : close;
      } else {
        plain += value[i];
      }
    }
    std::string_view rest = Trimmed(plain);
    if (rest.empty()) return true;
    Fraction beat = Voice().unit;
    std::string_view count_text = rest;
    const size_t equals = rest.find('=');
    if (equals != std::string_view::npos) {
      count_text = Trimmed(rest.substr(equals + 1));
      std::string_view beats = Trimmed(rest.substr(0, equals));
      Fraction sum{0, 1};
      if (beats == "C" || beats == "c") {
        sum = Voice().unit;
      } else {
        for (size_t i = 0; i < beats.size();) {
          while (i < beats.size() && IsBlank(beats[i])) ++i;
          const size_t end = std::min(beats.find_first_of(" \t", i), beats.size());
          std::optional<Fraction> part = FractionOf(beats.substr(i, end - i));
          if (!part)
            return Failed(at, "Q:" + std::string(value) + " is not a tempo such as 1/4=120");
          sum = *Sum(sum, *part);
          i = end;
        }
      }
      beat = sum;
    }
    std::optional<Fraction> count = FractionOf(count_text);
    if (!count || count->den != 1 || count->num == 0 || beat.num == 0) {
      return Failed(at, "Q:" + std::string(value) + " is not a tempo such as 1/4=120");
    }
    // Slots a whole note: slots a minute / (beats a minute x the beat's length).
    std::optional<Fraction> slots_per_whole = Reduced(static_cast<Wide>(kSlotsPerMinute) * beat.den,
                                                      static_cast<Wide>(count->num) * beat.num);
    if (!slots_per_whole) return Failed(at, "Q:" + std::string(value) + " is too fine to count");
    Voice().items.push_back({ItemKind::kTempo, at, *slots_per_whole, {}, {}});
    return true;
  }

  // --- the music ---

  bool MusicLine(size_t at, size_t end) {
    at_ = at;
    end_ = end;
    while (at_ < end_ && !failed_) {
      if (!MusicSymbol()) return false;
    }
    return !failed_;
  }

  char Peek(size_t ahead = 0) const { return at_ + ahead < end_ ? text_[at_ + ahead] : '\0'; }

  // Skips to the `close` that ends what begins here, on this line.
  bool SkipTo(char close, const char* what) {
    const size_t open = at_;
    const size_t found = text_.substr(0, end_).find(close, at_ + 1);
    if (found == std::string_view::npos) {
      return Failed(open, std::string("no '") + close + "' to end " + what + " on its line");
    }
    at_ = found + 1;
    return true;
  }

  bool MusicSymbol() {
    const char c = Peek();
    if (c == '%') {
      at_ = end_;
      return true;
    }
    if (IsBlank(c) || c == '\\' || c == '`' || c == '$') {
      ++at_;
      return true;
    }
    if (c == 'y') {
      // A spacer, with its width for the typesetter.
      for (++at_; IsDigit(Peek()); ++at_) {
      }
      return true;
    }
    if (c == '"') return SkipTo('"', "the chord symbol or annotation");
    if (c == '!' || c == '+') {
      // !trill! and +trill+; a lone '!' is the line break of older tunes.
      if (text_.substr(0, end_).find(c, at_ + 1) == std::string_view::npos) {
        if (c == '!') {
          ++at_;
          return true;
        }
      }
      return SkipTo(c, "the decoration");
    }
    if (c == '{') return SkipTo('}', "the grace notes");
    if (c == '[' && IsLetter(Peek(1)) && Peek(2) == ':') return InlineField();
    if (c == '[' && IsDigit(Peek(1))) {
      ++at_;
      return Ending();
    }
    if (c == '|' || c == ':' || (c == '[' && Peek(1) == '|') || (c == '.' && Peek(1) == '|')) {
      return BarLine();
    }
    if (c == '&') {
      // A voice overlay: notes of another voice inside the bar, left out with it.
      Voice().after_overlay = true;
      ++at_;
      return true;
    }
    if (Voice().after_overlay) {
      ++at_;
      return true;
    }
    if (IsDecoration(c)) {
      ++at_;  // a decoration of the next note
      return true;
    }
    if (c == ')') {
      ++at_;
      return true;
    }
    if (c == '(') {
      if (IsDigit(Peek(1))) return Tuplet();
      ++at_;  // a slur
      return true;
    }
    if (c == '>' || c == '<') return BrokenRhythm();
    if (c == '-') {
      // A tie the note before did not read: after a space or a decoration.
      return TieLast();
    }
    if (c == '[') return Chord();
    if (c == 'z' || c == 'x') return Rest();
    if (c == 'Z' || c == 'X') return BarRest();
    if (c == '^' || c == '_' || c == '=' || kLetters.find(Lower(c)) != std::string_view::npos) {
      return LoneNote();
    }
    if (c == '\n') {
      ++at_;
      return true;
    }
    return Failed(at_, "'" + std::string(1, c) + "' is not ABC music");
  }

  // The decorations written as one character: the standard's and the tune's U: symbols.
  bool IsDecoration(char c) const {
    // J (slide), N and R (roll) are older ones that typesetters still take.
    return std::string_view(".~HJLMNOPRSTuv").find(c) != std::string_view::npos ||
           std::find(user_symbols_.begin(), user_symbols_.end(), c) != user_symbols_.end();
  }

  bool InlineField() {
    const size_t open = at_;
    const size_t close = text_.substr(0, end_).find(']', at_);
    if (close == std::string_view::npos) return Failed(open, "no ']' to end the inline field");
    std::string_view inside = text_.substr(at_ + 1, close - at_ - 1);
    at_ = close + 1;
    return BodyField(inside[0], Trimmed(inside.substr(2)), open + 3);
  }

  // "(3abc", "(3:2:3abc", "(5::5", "(3:2"; the notes of the time of q.
  bool Tuplet() {
    const size_t open = at_;
    ++at_;
    auto number = [this]() {
      int value = 0;
      for (; IsDigit(Peek()); ++at_) value = std::min(value * 10 + (Peek() - '0'), 1000);
      return value;
    };
    const int p = number();
    int q = 0;
    int r = p;
    if (Peek() == ':') {
      ++at_;
      q = number();
      if (Peek() == ':') {
        ++at_;
        const int given = number();
        if (given != 0) r = given;
      }
    }
    if (p < 2 || p > 9)
      return Failed(open, "a tuplet of " + std::to_string(p) + " notes: (2 to (9");
    if (q == 0) {
      static constexpr int kTimeOf[] = {0, 0, 3, 2, 3, 0, 2, 0, 3, 0};
      q = kTimeOf[p] != 0 ? kTimeOf[p] : Voice().compound ? 3 : 2;
    }
    if (q > 99 || r > 99) return Failed(open, "a tuplet of more than 99 notes");
    Voice().tuplet_left = r;
    Voice().tuplet_factor = {q, p};
    return true;
  }

  // A bar line and what it marks: "|", "||", "|]", "[|", "|:", ":|", "::", ":|:", ".|",
  // and a first or second ending right after it ("|1", ":|2").
  bool BarLine() {
    const size_t start = at_;
    if (Peek() == '.') ++at_;
    std::string token;
    while (true) {
      const char c = Peek();
      if (c == '|' || c == ':') {
        token += c;
      } else if (c == '[' && Peek(1) == '|') {
        token += c;
      } else if (c == ']' && !token.empty() && token.back() == '|') {
        token += c;
      } else {
        break;
      }
      ++at_;
    }
    VoiceState& voice = Voice();
    if (token == ":") {
      // A dashed bar line ("FEDC:GGGG"), as typesetters draw it; abc2midi plays a ':' set
      // apart from a bar line ("| :a") as no repeat, and so does this.
      voice.bar_accidentals.clear();
      return true;
    }
    const size_t first_bar = token.find_first_not_of(':');
    const size_t last_bar = token.find_last_not_of(':');
    voice.bar_accidentals.clear();
    voice.after_overlay = false;
    const bool repeat_end = first_bar != 0 || token == "::";
    const bool repeat_start = last_bar != token.size() - 1 || token == "::";
    if (repeat_end) voice.items.push_back({ItemKind::kRepeatEnd, start, {}, {}, {}});
    if (token.find("||") != std::string::npos || token.find("|]") != std::string::npos ||
        token.find("[|") != std::string::npos) {
      voice.items.push_back({ItemKind::kSectionEnd, start, {}, {}, {}});
    }
    if (repeat_start) voice.items.push_back({ItemKind::kRepeatStart, start, {}, {}, {}});
    if (IsDigit(Peek()) && !token.empty() && token.back() == '|') return Ending();
    return true;
  }

  // "1", "2", "1,3", "1-3": the passes an ending is played on, the '[' or bar line read.
  bool Ending() {
    const size_t start = at_;
    std::vector<int> passes;
    while (IsDigit(Peek())) {
      int first = 0;
      for (; IsDigit(Peek()); ++at_) first = std::min(first * 10 + (Peek() - '0'), 1000);
      int last = first;
      if (Peek() == '-' && IsDigit(Peek(1))) {
        ++at_;
        last = 0;
        for (; IsDigit(Peek()); ++at_) last = std::min(last * 10 + (Peek() - '0'), 1000);
      }
      if (first < 1 || last < first || last > kLargestEnding) {
        return Failed(start, "an ending is numbered 1 to " + std::to_string(kLargestEnding));
      }
      for (int pass = first; pass <= last; ++pass) passes.push_back(pass);
      if (Peek() == ',' && IsDigit(Peek(1))) ++at_;
    }
    Voice().items.push_back({ItemKind::kEnding, start, {}, {}, std::move(passes)});
    return true;
  }

  // The length written after a note or rest ("2", "/2", "/", "//", "3/2"), times the unit.
  std::optional<Fraction> WrittenLength() {
    const size_t start = at_;
    std::optional<Fraction> length = WrittenFactor();
    if (!length || !Times(*length, Voice().unit, start)) return std::nullopt;
    return length;
  }

  // The same in units.
  std::optional<Fraction> WrittenFactor() {
    const size_t start = at_;
    int64_t num = 1;
    int64_t den = 1;
    if (IsDigit(Peek())) {
      num = 0;
      for (; IsDigit(Peek()); ++at_) num = std::min(num * 10 + (Peek() - '0'), kLargestNumber + 1);
    }
    while (Peek() == '/') {
      ++at_;
      if (IsDigit(Peek())) {
        int64_t part = 0;
        for (; IsDigit(Peek()); ++at_)
          part = std::min(part * 10 + (Peek() - '0'), kLargestNumber + 1);
        den = std::min(den * part, kLargestNumber + 1);
      } else {
        den = std::min(den * 2, kLargestNumber + 1);
      }
    }
    if (num == 0 || den == 0 || num > kLargestNumber || den > kLargestNumber) {
      return Fail(start, "the length " + std::string(text_.substr(start, at_ - start)) +
                             " is not a length a note can have");
    }
    return Reduced(num, den);
  }

  // A note's pitch: accidentals, letter, octave marks; nothing after a fault.
  std::optional<int> Pitch() {
    const size_t start = at_;
    std::optional<int> written;
    if (Peek() == '=') {
      written = 0;
      ++at_;
    } else if (Peek() == '^' || Peek() == '_') {
      const char sign = Peek();
      written = sign == '^' ? 1 : -1;
      ++at_;
      if (Peek() == sign) {
        *written *= 2;
        ++at_;
      }
    }
    if (written && (IsDigit(Peek()) || Peek() == '/')) {
      return Fail(start, "a microtonal accidental: a note file holds semitones only");
    }
    const char letter = Peek();
    const size_t index = kLetters.find(Lower(letter));
    if (letter == '\0' || index == std::string_view::npos) {
      return Fail(at_, "no note after the accidental: A to G or a to g");
    }
    ++at_;
    int octave = letter >= 'a' ? 5 : 4;
    while (Peek() == ',' || Peek() == '\'') {
      octave += Peek() == ',' ? -1 : 1;
      ++at_;
    }
    VoiceState& voice = Voice();
    const int bar_key = octave * 7 + static_cast<int>(index);
    if (written) voice.bar_accidentals[bar_key] = *written;
    const auto in_bar = voice.bar_accidentals.find(bar_key);
    const auto tied = voice.tied_accidentals.find(bar_key);
    const int shift = written                                 ? *written
                      : tied != voice.tied_accidentals.end()  ? tied->second
                      : in_bar != voice.bar_accidentals.end() ? in_bar->second
                                                              : voice.key[index];
    last_bar_key_ = bar_key;
    last_shift_ = shift;
    const int code = octave * 12 + kSemitones[index] + shift;
    if (code < 0 || code > kHighestNote) {
      return Fail(start, std::string(text_.substr(start, at_ - start)) +
                             " is outside C0 to b9, the notes of a note file");
    }
    return code;
  }

  // The factor of the next note or rest: a tuplet's and a broken rhythm's.
  bool NextFactor(Fraction& length, size_t offset) {
    VoiceState& voice = Voice();
    if (voice.tuplet_left > 0) {
      if (!Times(length, voice.tuplet_factor, offset)) return false;
      --voice.tuplet_left;
    }
    if (!Times(length, voice.next_factor, offset)) return false;
    voice.next_factor = {1, 1};
    return true;
  }

  void AddMusic(Item item) {
    VoiceState& voice = Voice();
    if (!voice.has_music) {
      voice.has_music = true;
      voice_order_.push_back(voice_);
    }
    voice.has_note = voice.has_note || item.kind == ItemKind::kChord;
    voice.items.push_back(std::move(item));
    KeepTiedAccidentals();
  }

  void KeepTiedAccidentals() {
    VoiceState& voice = Voice();
    voice.tied_accidentals.clear();
    if (voice.items.empty()) return;
    for (const ChordNote& note : voice.items.back().notes) {
      if (note.tied) voice.tied_accidentals[note.bar_key] = note.shift;
    }
  }

  bool LoneNote() {
    const size_t start = at_;
    std::optional<int> code = Pitch();
    if (!code) return false;
    std::optional<Fraction> length = WrittenLength();
    if (!length || !NextFactor(*length, start)) return false;
    ChordNote note{*code, *length, false, last_bar_key_, last_shift_};
    if (Peek() == '-') {
      note.tied = true;
      ++at_;
    }
    AddMusic({ItemKind::kChord, start, *length, {note}, {}});
    return true;
  }

  // "[CEG]", "[C2E2]", "[CE]3/2": the chord lasts its first note's length, times its own.
  bool Chord() {
    const size_t start = at_;
    ++at_;
    std::vector<ChordNote> notes;
    while (Peek() != ']') {
      const char c = Peek();
      if (c == '\0') return Failed(start, "no ']' to end the chord on its line");
      if (IsBlank(c) || IsDecoration(c)) {
        ++at_;
        continue;
      }
      if (c == '!' || c == '+') {
        if (!SkipTo(c, "the decoration")) return false;
        continue;
      }
      if (c == '"') {
        if (!SkipTo('"', "the chord symbol or annotation")) return false;
        continue;
      }
      if (c != '^' && c != '_' && c != '=' && kLetters.find(Lower(c)) == std::string_view::npos) {
        return Failed(at_, "'" + std::string(1, c) + "' in a chord: notes only");
      }
      std::optional<int> code = Pitch();
      if (!code) return false;
      std::optional<Fraction> length = WrittenLength();
      if (!length) return false;
      ChordNote note{*code, *length, false, last_bar_key_, last_shift_};
      if (Peek() == '-') {
        note.tied = true;
        ++at_;
      }
      notes.push_back(note);
    }
    ++at_;
    if (notes.empty()) return Failed(start, "a chord of no notes");
    Fraction factor{1, 1};
    if (IsDigit(Peek()) || Peek() == '/') {
      std::optional<Fraction> written = WrittenFactor();
      if (!written) return false;
      factor = *written;
    }
    Fraction chord_factor = factor;
    if (!NextFactor(chord_factor, start)) return false;
    for (ChordNote& note : notes) {
      if (!Times(note.length, chord_factor, start)) return false;
    }
    if (Peek() == '-') {
      for (ChordNote& note : notes) note.tied = true;
      ++at_;
    }
    AddMusic({ItemKind::kChord, start, notes.front().length, std::move(notes), {}});
    return true;
  }

  bool Rest() {
    const size_t start = at_;
    ++at_;
    std::optional<Fraction> length = WrittenLength();
    if (!length || !NextFactor(*length, start)) return false;
    AddMusic({ItemKind::kRest, start, *length, {}, {}});
    return true;
  }

  // "Z", "Z4": whole bars of rest.
  bool BarRest() {
    const size_t start = at_;
    ++at_;
    int64_t bars = 1;
    if (IsDigit(Peek())) {
      bars = 0;
      for (; IsDigit(Peek()); ++at_)
        bars = std::min(bars * 10 + (Peek() - '0'), kLargestNumber + 1);
    }
    if (bars == 0 || bars > kLargestNumber)
      return Failed(start, "a bar rest of no bars or too many");
    if (Voice().meter.num == 0) return Failed(start, "a bar rest where the meter is M:none");
    Fraction length = Voice().meter;
    if (!Times(length, {bars, 1}, start)) return false;
    AddMusic({ItemKind::kRest, start, length, {}, {}});
    return true;
  }

  // "a>b": the first dotted and the second halved; ">>" and ">>>" dot them twice and three
  // times, '<' the other way.
  bool BrokenRhythm() {
    const size_t start = at_;
    const char sign = Peek();
    int count = 0;
    for (; Peek() == sign; ++at_) ++count;
    std::vector<Item>& items = Voice().items;
    if (count > 3) return Failed(start, "more than three '" + std::string(1, sign) + "'");
    if (items.empty() ||
        (items.back().kind != ItemKind::kChord && items.back().kind != ItemKind::kRest)) {
      return Failed(start, "a broken rhythm needs a note before it");
    }
    const int64_t power = int64_t{1} << count;
    const Fraction longer{2 * power - 1, power};  // 3/2, 7/4, 15/8
    const Fraction shorter{1, power};
    const Fraction before = sign == '>' ? longer : shorter;
    Item& last = items.back();
    if (!Times(last.length, before, start)) return false;
    for (ChordNote& note : last.notes) {
      if (!Times(note.length, before, start)) return false;
    }
    Voice().next_factor = sign == '>' ? shorter : longer;
    return true;
  }

  bool TieLast() {
    std::vector<Item>& items = Voice().items;
    if (!items.empty() && items.back().kind == ItemKind::kChord) {
      for (ChordNote& note : items.back().notes) note.tied = true;
      KeepTiedAccidentals();
    }
    ++at_;
    return true;
  }

  // --- playing it out ---

  // A note on the time line, in slots, as the chord rule weighs it.
  struct TimedNote {
    Fraction start;
    Fraction end;
    int code;
  };

  // The chord rule: of the notes that start together, the one the voice keeps. Notes of a
  // chord begin together, so the newest is, as for the other readers, the highest of them.
  const TimedNote& ChosenNote(std::span<const TimedNote> chord) const {
    auto by_code = [](const TimedNote& a, const TimedNote& b) { return a.code < b.code; };
    if (options_.chords == ChordRule::Bottom)
      return *std::min_element(chord.begin(), chord.end(), by_code);
    return *std::max_element(chord.begin(), chord.end(), by_code);
  }

  std::optional<std::vector<TextNote>> Played() {
    if (voice_order_.empty()) return Fail(span_.begin, "the tune has no notes");
    // The voices that hold a note, in the order they first hold music: a staff of rests
    // alone (a part that waits for the others) is no voice to take. A tune of rests alone
    // is one.
    std::vector<std::string> voices;
    for (const std::string& id : voice_order_) {
      if (voices_[id].has_note) voices.push_back(id);
    }
    if (voices.empty()) voices = voice_order_;
    const int chosen = options_.voice.empty() ? 1 : std::atoi(options_.voice.c_str());
    if (chosen < 1 || options_.voice.find_first_not_of("0123456789") != std::string::npos) {
      *problem_ = {0, 0, "--voice " + options_.voice + ": an ABC tune's voice is a number from 1"};
      return std::nullopt;
    }
    if (chosen > static_cast<int>(voices.size())) {
      *problem_ = {0, 0,
                   "there is no voice " + std::to_string(chosen) + " (the tune has " +
                       std::to_string(voices.size()) + ")"};
      return std::nullopt;
    }
    const std::vector<Item>& items = voices_[voices[chosen - 1]].items;

    // Q:1/4=120 when the tune gives none.
    Fraction slots_per_whole{kSlotsPerMinute * 4, 120};
    slots_per_whole = *Reduced(slots_per_whole.num, slots_per_whole.den);
    Fraction now{0, 1};
    std::vector<TimedNote> timed;
    std::map<int, size_t> open_ties;                       // by code: the note a tie continues
    const Fraction limit{int64_t{kWorkspaceSize} * 4, 1};  // past this, the tune is too long

    // The repeats: a section played again from its |: (or the tune's start) at :|, as often
    // as its endings ask; an ending not for this pass skipped to the next ending or the end
    // of the section.
    size_t section_start = 0;
    int pass = 1;
    bool repeat_skipped = false;  // the :| of an ending not played on this pass
    auto max_ending = [&items](size_t from) {
      int most = 0;
      bool past_end = false;
      for (size_t at = from; at < items.size(); ++at) {
        const ItemKind kind = items[at].kind;
        if (kind == ItemKind::kEnding) {
          for (int label : items[at].endings) most = std::max(most, label);
        }
        // The endings of this repeat run to a |: or a double bar, or to a later :| that no
        // further ending follows (which also keeps a tune of many :| linear).
        if (kind == ItemKind::kRepeatEnd) {
          if (past_end && (at + 1 == items.size() || items[at + 1].kind != ItemKind::kEnding)) {
            break;
          }
          past_end = true;
        }
        if (past_end && (kind == ItemKind::kRepeatStart || kind == ItemKind::kSectionEnd)) break;
      }
      return most;
    };
    for (size_t at = 0; at < items.size();) {
      const Item& item = items[at];
      switch (item.kind) {
        case ItemKind::kTempo:
          slots_per_whole = item.length;
          break;
        case ItemKind::kRepeatStart:
          section_start = at + 1;
          pass = 1;
          repeat_skipped = false;
          break;
        case ItemKind::kRepeatEnd: {
          const int most = max_ending(section_start);
          if (most == 0 ? pass == 1 : pass < most) {
            ++pass;
            at = section_start;
            continue;
          }
          section_start = at + 1;
          pass = 1;
          repeat_skipped = false;
          break;
        }
        case ItemKind::kSectionEnd:
          // After "[1 ... :| [2 ... ||" the next :| repeats from here; inside a section
          // being repeated, a double bar changes nothing.
          if (repeat_skipped) {
            section_start = at + 1;
            pass = 1;
            repeat_skipped = false;
          }
          break;
        case ItemKind::kEnding:
          if (std::find(item.endings.begin(), item.endings.end(), pass) == item.endings.end()) {
            ++at;
            while (at < items.size() && items[at].kind != ItemKind::kEnding &&
                   items[at].kind != ItemKind::kRepeatStart &&
                   items[at].kind != ItemKind::kSectionEnd) {
              repeat_skipped = repeat_skipped || items[at].kind == ItemKind::kRepeatEnd;
              ++at;
            }
            continue;
          }
          break;
        case ItemKind::kRest:
        case ItemKind::kChord: {
          Fraction slots = item.length;
          if (!Times(slots, slots_per_whole, item.offset)) return std::nullopt;
          std::map<int, size_t> ties;
          if (item.kind == ItemKind::kChord &&
              static_cast<Wide>(now.num) * limit.den <= static_cast<Wide>(limit.num) * now.den) {
            for (const ChordNote& note : item.notes) {
              Fraction note_slots = note.length;
              if (!Times(note_slots, slots_per_whole, item.offset)) return std::nullopt;
              std::optional<Fraction> end = Sum(now, note_slots);
              if (!end) return Fail(item.offset, "the tune is too long to count exactly");
              const auto tie = open_ties.find(note.code);
              size_t index = timed.size();
              if (tie != open_ties.end() && timed[tie->second].end == now) {
                index = tie->second;
                timed[index].end = *end;
              } else {
                timed.push_back({now, *end, note.code});
              }
              if (note.tied) ties[note.code] = index;
            }
          }
          open_ties = std::move(ties);
          std::optional<Fraction> next = Sum(now, slots);
          if (!next) return Fail(item.offset, "the tune is too long to count exactly");
          now = *next;
          break;
        }
      }
      ++at;
    }
    return OneVoiceOf(timed, now);
  }

  // The notes and rests of the chosen notes: at each start, the chord rule's note, lasting
  // until its end or the next start.
  std::optional<std::vector<TextNote>> OneVoiceOf(const std::vector<TimedNote>& timed,
                                                  Fraction end) {
    std::vector<TextNote> notes;
    int64_t cursor = 0;
    auto rest_until = [&notes, &cursor](int64_t slot) {
      if (slot > cursor) notes.push_back({kRestCode, slot - cursor});
      cursor = std::max(cursor, slot);
    };
    // The rests after the last note fill its bar, as notation wants it: the tune ends with
    // its last note. A tune of rests alone keeps them.
    int64_t end_slot = NearestSlot(end);
    if (!timed.empty()) {
      int64_t last_note_end = 0;
      for (const TimedNote& note : timed) {
        last_note_end = std::max(last_note_end, NearestSlot(note.end));
      }
      end_slot = std::min(end_slot, last_note_end);
    }
    for (size_t at = 0; at < timed.size();) {
      size_t next = at;
      while (next < timed.size() && timed[next].start == timed[at].start) ++next;
      const std::span<const TimedNote> chord = std::span(timed).subspan(at, next - at);
      const TimedNote& kept = ChosenNote(chord);
      const int64_t start_slot = NearestSlot(timed[at].start);
      const int64_t next_slot = next < timed.size() ? NearestSlot(timed[next].start) : end_slot;
      rest_until(start_slot);
      if (options_.chords == ChordRule::Arpeggio && chord.size() > 1) {
        // The chord's notes in turn, lowest first, for as long as its longest lasts.
        std::vector<int> codes;
        int64_t chord_end_slot = 0;
        for (const TimedNote& note : chord) {
          codes.push_back(note.code);
          chord_end_slot = std::max(chord_end_slot, NearestSlot(note.end));
        }
        std::sort(codes.begin(), codes.end());
        codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
        const int64_t stop_slot = std::min(chord_end_slot, next_slot);
        const int64_t turn = std::max(1, options_.arpeggio_slots);
        for (size_t index = 0; cursor < stop_slot; ++index) {
          const int64_t length = std::min(turn, stop_slot - cursor);
          notes.push_back({static_cast<uint8_t>(codes[index % codes.size()]), length});
          cursor += length;
        }
        if (codes.size() > 1) ++arpeggio_count;
      } else {
        const int64_t stop_slot = std::min(NearestSlot(kept.end), next_slot);
        if (stop_slot > cursor) {
          notes.push_back({static_cast<uint8_t>(kept.code), stop_slot - cursor});
          cursor = stop_slot;
        }
        left_out_count += static_cast<int>(chord.size()) - 1;
      }
      at = next;
    }
    rest_until(end_slot);
    if (notes.empty()) return Fail(span_.begin, "the tune lasts less than a slot (1/32 s)");
    return notes;
  }

 public:
  int left_out_count = 0;  // notes of chords the chord rule did not keep
  int arpeggio_count = 0;  // chords played as arpeggios

 private:
  std::string_view text_;
  TuneSpan file_header_;
  TuneSpan span_;
  const TuneReadOptions& options_;
  TextProblem* problem_ = nullptr;
  bool failed_ = false;
  size_t at_ = 0;
  size_t end_ = 0;
  std::map<std::string, VoiceState> voices_ = {{"", VoiceState{}}};
  std::string voice_;
  std::vector<std::string> voice_order_;  // the voices by their first music
  VoiceState header_voice_;               // what a voice first named after the header starts as
  std::vector<std::string> header_voice_ids_;
  bool header_ended_ = false;
  bool unit_given_ = false;
  std::vector<char> user_symbols_;
  std::string block_end_;
  int last_bar_key_ = 0;  // the last pitch read: its letter and octave, and its accidental
  int last_shift_ = 0;
};

// The number of an X: line, or -1.
int64_t TuneNumber(std::string_view text, TuneSpan span) {
  std::string_view line = text.substr(span.begin, LineEnd(text, span.begin) - span.begin);
  if (!IsFieldLine(line, 'X')) return -1;
  std::string_view value = FieldValue(line);
  int64_t number = 0;
  size_t at = 0;
  for (; at < value.size() && IsDigit(value[at]); ++at) {
    number = std::min<int64_t>(number * 10 + (value[at] - '0'), INT32_MAX);
  }
  return at == 0 ? -1 : number;
}

bool HasTitle(std::string_view text, TuneSpan span, std::string_view title) {
  for (size_t at = span.begin; at < span.end;) {
    const size_t end = LineEnd(text, at);
    std::string_view line = text.substr(at, end - at);
    if (IsFieldLine(line, 'T') && SameIgnoringCase(FieldValue(line), title)) return true;
    if (IsFieldLine(line, 'K')) return false;
    at = end + 1;
  }
  return false;
}

std::optional<TuneSpan> ChosenTune(std::string_view text, size_t start, std::string_view tune,
                                   TextProblem& problem) {
  std::vector<TuneSpan> tunes = SplitTunes(text, start);
  // A fragment of ABC with no X: line: the whole text is its one tune.
  if (tunes.empty()) tunes.push_back({start, text.size()});
  tune = Trimmed(tune);
  if (tune.empty()) return tunes.front();
  if (std::all_of(tune.begin(), tune.end(), IsDigit)) {
    int64_t number = 0;
    for (char c : tune) number = std::min<int64_t>(number * 10 + (c - '0'), INT32_MAX);
    for (const TuneSpan& span : tunes) {
      if (TuneNumber(text, span) == number) return span;
    }
  }
  for (const TuneSpan& span : tunes) {
    if (HasTitle(text, span, tune)) return span;
  }
  problem = {0, 0, "no tune has X:" + std::string(tune) + " or T:" + std::string(tune)};
  return std::nullopt;
}

}  // namespace

TuneRead ReadAbc(std::string_view bytes, const TuneReadOptions& options) {
  TuneRead read;
  const size_t start = bytes.starts_with(kUtf8ByteOrderMark) ? kUtf8ByteOrderMark.size() : 0;
  TextProblem problem;
  std::optional<std::vector<TextNote>> notes;
  OneVoice voice;
  if (std::optional<TuneSpan> span = ChosenTune(bytes, start, options.tune, problem)) {
    const std::vector<TuneSpan> tunes = SplitTunes(bytes, start);
    const TuneSpan file_header{start, tunes.empty() ? start : tunes.front().begin};
    AbcTuneReader reader(bytes, file_header, *span, options);
    notes = reader.Read(problem);
    voice.left_out_count = reader.left_out_count;
    voice.arpeggio_count = reader.arpeggio_count;
  }
  if (!notes) {
    read.fault = {problem.line, problem.column, problem.reason};
    return read;
  }
  read = TuneReadOf(std::move(*notes), options);
  const OneVoiceOptions one_voice = {options.chords, options.arpeggio_slots, options.legato};
  for (std::string& line : OneVoiceNotices(voice, one_voice)) read.notices.push_back(line);
  return read;
}

bool LooksLikeAbc(std::string_view bytes) {
  size_t at = bytes.starts_with(kUtf8ByteOrderMark) ? kUtf8ByteOrderMark.size() : 0;
  if (bytes.substr(at).starts_with("%abc")) return true;
  bool numbered = false;
  const size_t end = std::min<size_t>(bytes.size(), 64 * 1024);
  while (at < end) {
    const size_t line_end = LineEnd(bytes, at);
    std::string_view line = bytes.substr(at, line_end - at);
    if (IsFieldLine(line, 'X')) {
      std::string_view value = Trimmed(line.substr(2));
      numbered = numbered || (!value.empty() && IsDigit(value[0]));
    } else if (numbered && IsFieldLine(line, 'K')) {
      return true;
    }
    at = line_end + 1;
  }
  return false;
}
