#include "exchange/play_reader.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "exchange/note_groups.h"
#include "exchange/play_language.h"
#include "exchange/text_characters.h"
#include "shell/workspace.h"

namespace {

// A PLAY string found in the text, with where it stands there.
struct PlayString {
  std::string_view text;
  int line;
  int column;  // of the string's first character
};

struct ReadError {
  std::string message;
  int line = 0;
  int column = 0;
};

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsNameChar(char c) {
  c = Upper(c);
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '$' || c == '_';
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Whether `line` holds the keyword `word` at `at`, on its own (BASIC keywords are any case).
// A line number may stand right before it ("10PLAY").
bool KeywordAt(std::string_view line, size_t at, std::string_view word) {
  if (at + word.size() > line.size()) return false;
  if (at > 0 && IsNameChar(line[at - 1]) && !(line[at - 1] >= '0' && line[at - 1] <= '9')) {
    return false;
  }
  for (size_t i = 0; i < word.size(); ++i) {
    if (Upper(line[at + i]) != word[i]) return false;
  }
  return at + word.size() == line.size() || !IsNameChar(line[at + word.size()]);
}

// The column of byte `at`, from 1, counting characters of UTF-8.
int ColumnOf(std::string_view line, size_t at) {
  int column = 1;
  for (size_t i = 0; i < at && i < line.size(); ++i) {
    if ((static_cast<uint8_t>(line[i]) & 0xC0) != 0x80) ++column;
  }
  return column;
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The string literals of the PLAY statements of one BASIC line. Strings and comments (' and
// REM) are passed over; PLAY ON, OFF and STOP and ON PLAY(n) are the music event
// traps, not music. `has_play` tells whether the line holds the keyword at all. False with
// `error` set for a PLAY of a variable, whose music the file does not hold.
bool FindPlayStatements(std::string_view line, int line_number, std::vector<PlayString>& found,
                        bool& has_play, ReadError& error) {
  for (size_t at = 0; at < line.size(); ++at) {
    if (line[at] == '"') {
      size_t end = line.find('"', at + 1);
      if (end == std::string_view::npos) return true;
      at = end;
      continue;
    }
    if (line[at] == '\'' || KeywordAt(line, at, "REM")) return true;
    if (!KeywordAt(line, at, "PLAY")) continue;
    has_play = true;
    size_t after = at + 4;
    while (after < line.size() && IsBlank(line[after])) ++after;
    if (after < line.size() && line[after] == '"') {
      size_t start = after + 1;
      size_t end = std::min(line.find('"', start), line.size());  // a line may end the string
      found.push_back({line.substr(start, end - start), line_number, ColumnOf(line, start)});
      at = end;
      continue;
    }
    if (after == line.size() || line[after] == '(' || line[after] == ':' ||
        KeywordAt(line, after, "ON") || KeywordAt(line, after, "OFF") ||
        KeywordAt(line, after, "STOP")) {
      at = after - 1;
      continue;
    }
    error = {"PLAY of a variable or an expression cannot be read: only PLAY \"...\"", line_number,
             ColumnOf(line, after)};
    return false;
  }
  return true;
}

// Lines of raw strings that hold no music: blank ones, and qplay's comments.
bool IsSkipped(std::string_view line) {
  size_t first = 0;
  while (first < line.size() && IsBlank(line[first])) ++first;
  return first == line.size() || line[first] == '#';
}

// A BASIC program has a PLAY statement; raw PLAY strings cannot, since "PL" is a pause
// without its length.
bool IsBasicProgram(const std::vector<std::string_view>& lines) {
  for (std::string_view line : lines) {
    if (IsSkipped(line)) continue;
    std::vector<PlayString> found;
    bool has_play = false;
    ReadError ignored;
    FindPlayStatements(line, 0, found, has_play, ignored);
    if (has_play) return true;
  }
  return false;
}

// The tune the strings play, slot by slot, with BASIC's state: T120, O4, L4, MN at first.
class PlayParser {
 public:
  bool Read(const PlayString& string, ReadError& error) {
    string_ = &string;
    at_ = 0;
    while (SkipBlanks()) {
      const size_t command_at = at_;
      const char command = Upper(string.text[at_++]);
      std::optional<std::string> problem = Command(command);
      if (problem) {
        error = {*problem, string.line, string.column + Column(problem_at_.value_or(command_at))};
        return false;
      }
    }
    return true;
  }

  std::vector<uint8_t>& Notes() { return notes_; }
  int LostCount() const { return lost_count_; }

 private:
  static constexpr int kSemitones[] = {9, 11, 0, 2, 4, 5, 7};  // A to G

  std::optional<std::string> Command(char command) {
    problem_at_.reset();
    if (command >= 'A' && command <= 'G') return Note(command);
    switch (command) {
      case 'N': {
        int number = 0;
        if (auto problem = Number("N", 0, 84, number)) return problem;
        const int dots = Dots();
        if (number == 0) return Sound(kRestCode, length_, dots, true);
        return Sound(static_cast<uint8_t>(kLowestPlayCode + number - 1), length_, dots, false);
      }
      case 'O':
        return Number("O", 0, 6, octave_);
      case '>':
        octave_ = std::min(octave_ + 1, 6);
        return {};
      case '<':
        octave_ = std::max(octave_ - 1, 0);
        return {};
      case 'L':
        return Number("L", 1, 64, length_);
      case 'T':
        return Number("T", 32, 255, tempo_);
      case 'P': {
        int length = 0;
        if (auto problem = Number("P", 1, 64, length)) return problem;
        return Sound(kRestCode, length, Dots(), true);
      }
      case 'M':
        return Mode();
      case '.':
        return "a dot must follow a note or a pause";
      case 'X':
        return "X plays a string variable, which the file does not hold";
      default:
        return "unknown PLAY command " + ShownCharacter(string_->text, at_ - 1);
    }
  }

  std::optional<std::string> Note(char letter) {
    int semitone = kSemitones[letter - 'A'];
    if (SkipBlanks() && (Peek() == '#' || Peek() == '+')) {
      ++semitone;
      ++at_;
    } else if (SkipBlanks() && Peek() == '-') {
      --semitone;
      ++at_;
    }
    int length = length_;
    if (SkipBlanks() && IsDigit(Peek())) {
      if (auto problem = Number("a note's length", 1, 64, length)) return problem;
    }
    const int code = 12 * (octave_ + 1) + semitone;
    return Sound(static_cast<uint8_t>(code), length, Dots(), false);
  }

  std::optional<std::string> Mode() {
    if (!SkipBlanks()) return "M must be followed by L, N, S, F or B";
    problem_at_ = at_;
    switch (Upper(string_->text[at_++])) {
      case 'L':
        sounding_eighths_ = 8;
        return {};
      case 'N':
        sounding_eighths_ = 7;
        return {};
      case 'S':
        sounding_eighths_ = 6;
        return {};
      case 'F':  // foreground and background play alike in a file
      case 'B':
        return {};
      default:
        return "M must be followed by L, N, S, F or B, not " +
               ShownCharacter(string_->text, at_ - 1);
    }
  }

  // A note or a pause of L `length` with `dots`: the note sounds for the part that the
  // articulation gives it, the rest of its time is silent. Every boundary is the running
  // time rounded to a slot.
  std::optional<std::string> Sound(uint8_t code, int length, int dots, bool pause) {
    // 4 / length quarter notes of 60 / tempo s, 32 slots a second.
    const double slots = 7680.0 / (tempo_ * length) * (2 - std::ldexp(1.0, -dots));
    const double sounding_end = time_slots_ + (pause ? 0 : slots * sounding_eighths_ / 8);
    time_slots_ += slots;
    if (std::floor(time_slots_ + 0.5) > kWorkspaceSize) {
      return "the tune is longer than the " + std::to_string(kWorkspaceSize) +
             " slots of a note file";
    }
    const size_t start = notes_.size();
    Fill(code, sounding_end);
    if (!pause && notes_.size() == start) ++lost_count_;
    Fill(kRestCode, time_slots_);
    return {};
  }

  void Fill(uint8_t code, double until_slots) {
    const auto until = static_cast<size_t>(std::floor(until_slots + 0.5));
    if (notes_.size() < until) notes_.resize(until, code);
  }

  std::optional<std::string> Number(std::string_view what, int lowest, int highest, int& value) {
    if (!SkipBlanks() || !IsDigit(Peek())) {
      problem_at_ = at_;
      return std::string(what) + " must be followed by a number";
    }
    problem_at_ = at_;
    const size_t first = at_;
    int64_t number = 0;
    for (; at_ < string_->text.size() && IsDigit(Peek()); ++at_) {
      number = std::min<int64_t>(number * 10 + (Peek() - '0'), 1000000);  // beyond any range
    }
    if (number < lowest || number > highest) {
      return std::string(what) + " takes " + std::to_string(lowest) + " to " +
             std::to_string(highest) + ", not " +
             std::string(string_->text.substr(first, at_ - first));
    }
    value = static_cast<int>(number);
    return {};
  }

  int Dots() {
    int dots = 0;
    while (SkipBlanks() && Peek() == '.') {
      ++dots;
      ++at_;
    }
    return dots;
  }

  // False at the end of the string.
  bool SkipBlanks() {
    while (at_ < string_->text.size() && IsBlank(string_->text[at_])) ++at_;
    return at_ < string_->text.size();
  }
  char Peek() const { return string_->text[at_]; }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  int Column(size_t at) const { return ColumnOf(string_->text, at) - 1; }

  const PlayString* string_ = nullptr;
  size_t at_ = 0;
  std::optional<size_t> problem_at_;  // where a problem lies when not at its command
  int tempo_ = 120;
  int octave_ = 4;
  int length_ = 4;
  int sounding_eighths_ = 7;
  double time_slots_ = 0;
  std::vector<uint8_t> notes_;
  int lost_count_ = 0;
};

PlayImport Failed(const ReadError& error) {
  PlayImport result;
  result.error = error.message;
  result.line = error.line;
  result.column = error.column;
  return result;
}

}  // namespace

PlayImport ImportPlayStrings(std::string_view text) {
  const std::vector<std::string_view> lines = Lines(text);
  std::vector<PlayString> strings;
  ReadError error;
  if (IsBasicProgram(lines)) {
    for (size_t i = 0; i < lines.size(); ++i) {
      bool has_play = false;
      if (!FindPlayStatements(lines[i], static_cast<int>(i + 1), strings, has_play, error)) {
        return Failed(error);
      }
    }
  } else {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (!IsSkipped(lines[i])) strings.push_back({lines[i], static_cast<int>(i + 1), 1});
    }
  }
  if (strings.empty()) return Failed({"no PLAY string to read"});

  PlayParser parser;
  for (const PlayString& string : strings) {
    if (!parser.Read(string, error)) return Failed(error);
  }
  PlayImport result;
  for (uint8_t code : parser.Notes()) {
    if (code != kRestCode) {
      result.notes = std::move(parser.Notes());
      result.lost_count = parser.LostCount();
      return result;
    }
  }
  return Failed({"the PLAY strings hold no note"});
}

TuneRead ReadPlayTune(std::string_view bytes, const TuneReadOptions&) {
  PlayImport tune = ImportPlayStrings(bytes);
  TuneRead read;
  if (!tune.error.empty()) {
    read.fault = {tune.line, tune.column, std::move(tune.error)};
    return read;
  }
  if (tune.lost_count != 0) {
    read.notices.push_back(std::to_string(tune.lost_count) +
                           (tune.lost_count == 1 ? " note was" : " notes were") +
                           " too short to fill a slot (1/32 s) of their own and left out");
  }
  read.ok = true;
  read.notes = std::move(tune.notes);
  return read;
}
