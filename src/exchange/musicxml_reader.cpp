#include "exchange/musicxml_reader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

#include "exchange/mxl_container.h"
#include "exchange/one_voice.h"
#include "exchange/text_characters.h"
#include "exchange/text_tune.h"
#include "shell/workspace.h"

namespace {

// Larger than any score a one-voice tune comes from: a full orchestral score of an hour is
// a few tens of megabytes as text.
constexpr size_t kMaxScoreBytes = size_t{64} << 20;
// A guard against repeats that never end in a hostile file; a real score plays out in far
// fewer measures.
constexpr size_t kMaxPlayedMeasures = 100000;
constexpr int kMaxRepeatTimes = 100;
constexpr int64_t kFractionLimit = int64_t{1} << 62;

// Products of two 62-bit numbers, before they are reduced.
__extension__ typedef __int128 Wide;

// A time or a duration in quarter notes, exact: a triplet eighth is 1/3. A result too large
// for the numbers turns `bad` and stays so, and the score is refused.
struct Fraction {
  int64_t num = 0;
  int64_t den = 1;
  bool bad = false;
};

Fraction Reduced(Wide num, Wide den, bool bad) {
  if (bad || den == 0) return {0, 1, true};
  if (den < 0) num = -num, den = -den;
  Wide a = num < 0 ? -num : num;
  Wide b = den;
  while (b != 0) a = std::exchange(b, a % b);  // the greatest common divisor
  if (a > 1) num /= a, den /= a;
  if (num >= kFractionLimit || num <= -kFractionLimit || den >= kFractionLimit) return {0, 1, true};
  return {static_cast<int64_t>(num), static_cast<int64_t>(den), false};
}

Fraction operator+(Fraction a, Fraction b) {
  return Reduced(Wide{a.num} * b.den + Wide{b.num} * a.den, Wide{a.den} * b.den, a.bad || b.bad);
}
Fraction operator-(Fraction a, Fraction b) { return a + Fraction{-b.num, b.den, b.bad}; }
Fraction operator*(Fraction a, Fraction b) {
  return Reduced(Wide{a.num} * b.num, Wide{a.den} * b.den, a.bad || b.bad);
}
Fraction operator/(Fraction a, Fraction b) {
  return Reduced(Wide{a.num} * b.den, Wide{a.den} * b.num, a.bad || b.bad || b.num == 0);
}
bool operator<(Fraction a, Fraction b) { return Wide{a.num} * b.den < Wide{b.num} * a.den; }
bool operator==(Fraction a, Fraction b) { return a.num == b.num && a.den == b.den; }
Fraction Whole(int64_t value) { return {value, 1}; }

// "120", "72.5", " 3 ": a decimal number as MusicXML writes one, exactly.
std::optional<Fraction> ParseDecimal(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int64_t num = 0;
  int64_t den = 1;
  int digits = 0;
  bool point = false;
  for (char c : text) {
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9' || ++digits > 17) return std::nullopt;
    num = num * 10 + (c - '0');
    if (point) den *= 10;
  }
  if (digits == 0) return std::nullopt;
  return Reduced(negative ? -num : num, den, false);
}

// The number that leads a text ("132", "c. 132" does not count): for <per-minute>.
std::optional<Fraction> LeadingDecimal(std::string_view text) {
  size_t end = 0;
  while (end < text.size() &&
         (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.' ||
          std::isspace(static_cast<unsigned char>(text[end])))) {
    ++end;
  }
  return ParseDecimal(text.substr(0, end));
}

// Where an element begins: pugixml gives the offset of its name, one past the '<'.
size_t OffsetOf(pugi::xml_node node) {
  return node.offset_debug() < 1 ? 0 : static_cast<size_t>(node.offset_debug() - 1);
}

std::string_view Name(pugi::xml_node node) { return node.name(); }
std::string_view Text(pugi::xml_node node) { return node.child_value(); }

// A fault with its place in the score's text.
struct ScoreFault {
  size_t offset;  // in the text; SIZE_MAX for the whole score
  std::string reason;
};

// Where a measure's marks send the player.
struct MeasureMarks {
  bool forward_repeat = false;
  int backward_times = 0;           // a backward repeat: how many times the section plays
  std::vector<int> ending_numbers;  // an ending starts here, for these times through
  bool ending_ends = false;         // an ending stops or is discontinued at its end
  std::optional<std::string> segno, coda, dalsegno, tocoda;
  bool dacapo = false;
  bool fine = false;
};

struct ScoreNote {
  Fraction offset;  // from the measure's start
  Fraction length;
  int code;  // sounding, before folding into the audible codes
  std::string voice;
  bool tie_start = false;
  bool tie_stop = false;
};

struct TempoMark {
  Fraction offset;
  Fraction quarters_per_minute;
};

struct Measure {
  Fraction length;  // how far its notes and rests reach
  std::vector<ScoreNote> notes;
  std::vector<TempoMark> tempos;
  MeasureMarks marks;
};

struct Part {
  std::string id;
  std::string name;
  std::vector<Measure> measures;
  bool pitched = false;    // it has notes with a pitch
  bool unpitched = false;  // it has percussion notes
};

constexpr int kStepSemitones[7] = {9, 11, 0, 2, 4, 5, 7};  // A to G

// The quarter notes of each beat unit of <metronome>.
std::optional<Fraction> QuartersOfUnit(std::string_view unit) {
  constexpr std::pair<std::string_view, Fraction> kUnits[] = {
      {"breve", {8, 1}},  {"whole", {4, 1}}, {"half", {2, 1}}, {"quarter", {1, 1}},
      {"eighth", {1, 2}}, {"16th", {1, 4}},  {"32nd", {1, 8}}, {"64th", {1, 16}},
  };
  for (const auto& [name, quarters] : kUnits) {
    if (name == unit) return quarters;
  }
  return std::nullopt;
}

// Reads the measures of one part in order. The attributes (divisions, transposition) hold
// from where they are given until changed, across measures.
class PartReader {
 public:
  explicit PartReader(Part& part) : part_(part) {}

  std::optional<ScoreFault> Read(pugi::xml_node content) {
    Measure& measure = part_.measures.emplace_back();
    position_ = Whole(0);
    last_start_ = Whole(0);
    for (pugi::xml_node child : content.children()) {
      std::optional<ScoreFault> fault;
      const std::string_view name = Name(child);
      if (name == "attributes") {
        fault = ReadAttributes(child);
      } else if (name == "note") {
        fault = ReadNote(child, measure);
      } else if (name == "backup" || name == "forward") {
        std::optional<Fraction> length = Duration(child, fault);
        if (fault) return fault;
        position_ = name == "forward" ? position_ + *length : position_ - *length;
        if (position_ < Whole(0)) position_ = Whole(0);
      } else if (name == "direction") {
        ReadDirection(child, measure);
      } else if (name == "sound") {
        ReadTempo(child, measure);
      } else if (name == "barline") {
        ReadBarline(child, measure.marks);
      }
      if (fault) return fault;
      if (measure.length < position_) measure.length = position_;
    }
    ReadJumps(content, measure.marks);
    if (measure.length.bad) return ScoreFault{OffsetOf(content), kTooFine};
    return std::nullopt;
  }

 private:
  static constexpr const char* kTooFine = "durations too fine to add up";

  std::optional<ScoreFault> ReadAttributes(pugi::xml_node attributes) {
    if (pugi::xml_node divisions = attributes.child("divisions")) {
      std::optional<Fraction> value = ParseDecimal(Text(divisions));
      if (!value || !(Whole(0) < *value)) {
        return ScoreFault{OffsetOf(divisions), "<divisions> must be a number above 0"};
      }
      divisions_ = *value;
    }
    if (pugi::xml_node transpose = attributes.child("transpose")) {
      transpose_semitones_ = transpose.child("chromatic").text().as_int() +
                             12 * transpose.child("octave-change").text().as_int() -
                             (transpose.child("double") ? 12 : 0);
    }
    return std::nullopt;
  }

  // A <duration> in quarter notes.
  std::optional<Fraction> Duration(pugi::xml_node parent, std::optional<ScoreFault>& fault) {
    pugi::xml_node duration = parent.child("duration");
    if (!duration) {
      fault =
          ScoreFault{OffsetOf(parent), "<" + std::string(parent.name()) + "> without a <duration>"};
      return std::nullopt;
    }
    std::optional<Fraction> value = ParseDecimal(Text(duration));
    if (!value || *value < Whole(0)) {
      fault = ScoreFault{OffsetOf(duration), "<duration> must be a number, 0 or more"};
      return std::nullopt;
    }
    Fraction quarters = *value / divisions_;
    if (quarters.bad) fault = ScoreFault{OffsetOf(duration), kTooFine};
    return quarters;
  }

  std::optional<ScoreFault> ReadNote(pugi::xml_node note, Measure& measure) {
    // A grace note takes no time in the score, so it cannot take any from the notes.
    if (note.child("grace")) return std::nullopt;
    std::optional<ScoreFault> fault;
    std::optional<Fraction> length = Duration(note, fault);
    if (fault) return fault;
    const Fraction start = note.child("chord") ? last_start_ : position_;
    if (!note.child("chord")) {
      last_start_ = position_;
      position_ = position_ + *length;
    }
    if (measure.length < start + *length) measure.length = start + *length;
    if (note.child("unpitched")) part_.unpitched = true;
    pugi::xml_node pitch = note.child("pitch");
    if (!pitch || note.child("cue") || note.child("rest")) return std::nullopt;
    const std::string_view step = Text(pitch.child("step"));
    if (step.size() != 1 || step[0] < 'A' || step[0] > 'G') {
      return ScoreFault{OffsetOf(pitch), "a <step> must be one of A to G"};
    }
    std::optional<Fraction> alter = Fraction{};
    if (pugi::xml_node alter_node = pitch.child("alter")) alter = ParseDecimal(Text(alter_node));
    const std::string_view octave_text = Text(pitch.child("octave"));
    std::optional<Fraction> octave = ParseDecimal(octave_text);
    if (!alter || !octave || octave->den != 1 || octave->num < 0 || octave->num > 9) {
      return ScoreFault{OffsetOf(pitch), "a <pitch> needs an <octave> of 0 to 9"};
    }
    part_.pitched = true;
    // A quarter tone rounds to the nearer semitone, up at the middle.
    const int semitones =
        static_cast<int>(std::floor(static_cast<double>(alter->num) / alter->den + 0.5));
    ScoreNote& added = measure.notes.emplace_back();
    added.offset = start;
    added.length = *length;
    added.code = static_cast<int>(octave->num) * 12 + kStepSemitones[step[0] - 'A'] +
                 std::clamp(semitones, -12, 12) + transpose_semitones_;
    added.voice = note.child("voice") ? std::string(Text(note.child("voice"))) : "1";
    // <tie> is what sounds; <notations><tied> is only how it is drawn.
    for (pugi::xml_node tie : note.children("tie")) {
      const std::string_view type = tie.attribute("type").as_string();
      if (type == "start") added.tie_start = true;
      if (type == "stop") added.tie_stop = true;
    }
    return std::nullopt;
  }

  void ReadDirection(pugi::xml_node direction, Measure& measure) {
    // The <sound> is what plays; a <metronome> counts where no <sound> gives the tempo.
    if (pugi::xml_node sound = direction.child("sound"); sound.attribute("tempo")) {
      ReadTempo(sound, measure);
      return;
    }
    for (pugi::xml_node type : direction.children("direction-type")) {
      pugi::xml_node metronome = type.child("metronome");
      std::optional<Fraction> unit = QuartersOfUnit(Text(metronome.child("beat-unit")));
      std::optional<Fraction> per_minute = LeadingDecimal(Text(metronome.child("per-minute")));
      if (!unit || !per_minute) continue;
      Fraction dotted = *unit;
      Fraction dot = *unit;
      for ([[maybe_unused]] pugi::xml_node d : metronome.children("beat-unit-dot")) {
        dot = dot / Whole(2);
        dotted = dotted + dot;
      }
      AddTempo(measure, *per_minute * dotted);
      return;
    }
  }

  void ReadTempo(pugi::xml_node sound, Measure& measure) {
    if (!sound.attribute("tempo")) return;
    std::optional<Fraction> tempo = ParseDecimal(sound.attribute("tempo").as_string());
    if (tempo) AddTempo(measure, *tempo);
  }

  // Tempos outside 1..10000 a minute are taken for slips of the pen and left out.
  void AddTempo(Measure& measure, Fraction quarters_per_minute) {
    if (quarters_per_minute.bad || quarters_per_minute < Whole(1) ||
        Whole(10000) < quarters_per_minute) {
      return;
    }
    // Of two marks at one place, the later is the one meant.
    if (!measure.tempos.empty() && measure.tempos.back().offset == position_) {
      measure.tempos.back().quarters_per_minute = quarters_per_minute;
      return;
    }
    measure.tempos.push_back({position_, quarters_per_minute});
  }

  static void ReadBarline(pugi::xml_node barline, MeasureMarks& marks) {
    if (pugi::xml_node repeat = barline.child("repeat")) {
      const std::string_view direction = repeat.attribute("direction").as_string();
      if (direction == "forward") marks.forward_repeat = true;
      if (direction == "backward") {
        marks.backward_times = std::clamp(repeat.attribute("times").as_int(2), 1, kMaxRepeatTimes);
      }
    }
    for (pugi::xml_node ending : barline.children("ending")) {
      const std::string_view type = ending.attribute("type").as_string();
      if (type == "start") {
        std::string numbers = ending.attribute("number").as_string();
        std::replace_if(
            numbers.begin(), numbers.end(), [](char c) { return c < '0' || c > '9'; }, ' ');
        size_t at = 0;
        while ((at = numbers.find_first_not_of(' ', at)) != std::string::npos) {
          size_t end = numbers.find(' ', at);
          const std::string digits = numbers.substr(at, end - at);
          if (digits.size() < 4) marks.ending_numbers.push_back(std::stoi(digits));
          at = end;
        }
        if (marks.ending_numbers.empty()) marks.ending_numbers.push_back(1);
      } else if (type == "stop" || type == "discontinue") {
        marks.ending_ends = true;
      }
    }
  }

  // The jumps and their targets, from every <sound> of the measure wherever it stands.
  static void ReadJumps(pugi::xml_node content, MeasureMarks& marks) {
    struct Walker : pugi::xml_tree_walker {
      MeasureMarks* marks;
      bool for_each(pugi::xml_node& node) override {
        if (Name(node) != "sound") return true;
        auto label = [&](const char* name, std::optional<std::string>& into) {
          if (pugi::xml_attribute value = node.attribute(name)) into = value.as_string();
        };
        label("segno", marks->segno);
        label("coda", marks->coda);
        label("dalsegno", marks->dalsegno);
        label("tocoda", marks->tocoda);
        if (node.attribute("dacapo").as_bool()) marks->dacapo = true;
        if (node.attribute("fine")) marks->fine = true;
        return true;
      }
    } walker;
    walker.marks = &marks;
    content.traverse(walker);
  }

  Part& part_;
  Fraction divisions_ = Whole(1);
  int transpose_semitones_ = 0;
  Fraction position_;
  Fraction last_start_;  // of the last note that was not a chord's added note
};

// Every marks of a measure, as all the parts give them: the first part that gives one wins.
MeasureMarks MergedMarks(const std::vector<Part>& parts, size_t index) {
  MeasureMarks merged;
  for (const Part& part : parts) {
    if (index >= part.measures.size()) continue;
    const MeasureMarks& marks = part.measures[index].marks;
    merged.forward_repeat = merged.forward_repeat || marks.forward_repeat;
    merged.backward_times = std::max(merged.backward_times, marks.backward_times);
    if (merged.ending_numbers.empty()) merged.ending_numbers = marks.ending_numbers;
    merged.ending_ends = merged.ending_ends || marks.ending_ends;
    for (auto label : {&MeasureMarks::segno, &MeasureMarks::coda, &MeasureMarks::dalsegno,
                       &MeasureMarks::tocoda}) {
      if (!(merged.*label)) merged.*label = marks.*label;
    }
    merged.dacapo = merged.dacapo || marks.dacapo;
    merged.fine = merged.fine || marks.fine;
  }
  return merged;
}

// The measures in the order they are played: repeats taken, the endings of each time
// through, and after a D.C. or D.S. (taken once) no repeats, the last ending of each, up to
// the Fine, with the jump To Coda.
std::vector<size_t> PlayOrder(const std::vector<MeasureMarks>& marks) {
  const size_t count = marks.size();
  // Where each ending ends: the measure that stops it, or its own when none does.
  std::vector<size_t> ending_last(count);
  for (size_t i = 0; i < count; ++i) {
    ending_last[i] = i;
    if (marks[i].ending_numbers.empty()) continue;
    for (size_t j = i; j < count; ++j) {
      if (marks[j].ending_ends || (j > i && !marks[j].ending_numbers.empty())) {
        ending_last[i] = marks[j].ending_ends ? j : j - 1;
        break;
      }
    }
  }
  auto ending_follows = [&](size_t i) {
    return ending_last[i] + 1 < count && !marks[ending_last[i] + 1].ending_numbers.empty();
  };
  // The last measure of the last ending of a group: the section is over after it.
  std::vector<bool> closes_section(count);
  for (size_t i = 0; i < count; ++i) {
    if (!marks[i].ending_numbers.empty() && !ending_follows(i))
      closes_section[ending_last[i]] = true;
  }
  // A backward repeat inside an ending plays as many times as the endings after it count:
  // the highest number of the chain of endings that follows, found from the right.
  std::vector<int> chain_highest(count + 1, 0);
  for (size_t i = count; i-- > 0;) {
    if (marks[i].ending_numbers.empty()) continue;
    chain_highest[i] =
        *std::max_element(marks[i].ending_numbers.begin(), marks[i].ending_numbers.end());
    if (ending_follows(i)) {
      chain_highest[i] = std::max(chain_highest[i], chain_highest[ending_last[i] + 1]);
    }
  }
  std::vector<int> repeat_times(count);
  for (size_t i = 0; i < count; ++i) repeat_times[i] = marks[i].backward_times;
  for (size_t start = 0; start < count; ++start) {
    if (marks[start].ending_numbers.empty() || !ending_follows(start)) continue;
    for (size_t i = start; i <= ending_last[start]; ++i) {
      repeat_times[i] = std::min(std::max(repeat_times[i], chain_highest[ending_last[start] + 1]),
                                 kMaxRepeatTimes);
    }
  }
  auto find_label = [&](size_t from, auto member, const std::optional<std::string>& label) {
    std::optional<size_t> any;
    for (size_t j = from; j < count; ++j) {
      const std::optional<std::string>& here = marks[j].*member;
      if (!here) continue;
      if (!label || *here == *label) return std::optional<size_t>(j);
      if (!any) any = j;
    }
    return any;
  };

  std::vector<size_t> order;
  size_t i = 0;
  int pass = 1;
  size_t section_start = 0;
  bool returning = false;   // back at the start of a section to play it again
  bool jumped = false;      // a D.C. or D.S. has been taken
  bool reset_pass = false;  // the section's repeats are done: the count starts again after
                            // its endings
  while (i < count && order.size() < kMaxPlayedMeasures) {
    const MeasureMarks& here = marks[i];
    if (reset_pass && here.ending_numbers.empty()) {
      pass = 1;
      reset_pass = false;
    }
    if (here.forward_repeat && !returning) {
      section_start = i;
      pass = 1;
    }
    returning = false;
    if (!here.ending_numbers.empty()) {
      const bool take = jumped ? !ending_follows(i)
                               : std::find(here.ending_numbers.begin(), here.ending_numbers.end(),
                                           pass) != here.ending_numbers.end();
      if (!take) {
        i = ending_last[i] + 1;
        continue;
      }
    }
    order.push_back(i);
    if (jumped && here.fine) break;
    if (jumped && here.tocoda) {
      if (std::optional<size_t> coda = find_label(i + 1, &MeasureMarks::coda, here.tocoda)) {
        i = *coda;
        continue;
      }
    }
    if (here.backward_times > 0 && !jumped) {
      if (pass < repeat_times[i]) {
        ++pass;
        i = section_start;
        returning = true;
        continue;
      }
      section_start = i + 1;
      reset_pass = true;
    }
    if (closes_section[i]) {
      section_start = i + 1;
      reset_pass = true;
    }
    if ((here.dacapo || here.dalsegno) && !jumped) {
      std::optional<size_t> target = size_t{0};
      if (here.dalsegno) target = find_label(0, &MeasureMarks::segno, here.dalsegno);
      if (target) {
        jumped = true;
        i = *target;
        pass = 1;
        section_start = *target;
        continue;
      }
    }
    ++i;
  }
  return order;
}

// Seconds from quarter notes along the played order, by the tempo marks met on the way.
class TempoMap {
 public:
  void Add(Fraction at, Fraction quarters_per_minute) {
    if (segments_.back().at == at) {
      segments_.back().quarters_per_minute = quarters_per_minute;
      return;
    }
    const Segment& last = segments_.back();
    segments_.push_back({at, last.seconds + SecondsOf(at - last.at, last.quarters_per_minute),
                         quarters_per_minute});
  }

  double Seconds(Fraction at) const {
    auto after = std::upper_bound(segments_.begin(), segments_.end(), at,
                                  [](Fraction t, const Segment& s) { return t < s.at; });
    const Segment& segment = *(after - 1);
    return segment.seconds + SecondsOf(at - segment.at, segment.quarters_per_minute);
  }

 private:
  struct Segment {
    Fraction at;
    double seconds;
    Fraction quarters_per_minute;
  };

  // One division of exact numbers, so that a time on a slot's middle comes out exact.
  static double SecondsOf(Fraction quarters, Fraction per_minute) {
    return static_cast<double>(Wide{quarters.num} * 60 * per_minute.den) /
           static_cast<double>(Wide{quarters.den} * per_minute.num);
  }

  std::vector<Segment> segments_ = {{Whole(0), 0.0, Whole(120)}};
};

bool IsNumber(std::string_view text) {
  return !text.empty() && text.size() < 6 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Voices in their order: by number where they are numbers.
bool VoiceBefore(const std::string& a, const std::string& b) {
  if (IsNumber(a) && IsNumber(b)) return std::stoi(a) < std::stoi(b);
  return IsNumber(a) != IsNumber(b) ? IsNumber(a) : a < b;
}

std::string PartTitle(const std::vector<Part>& parts, size_t index) {
  std::string title = "part " + std::to_string(index + 1);
  if (!parts[index].name.empty()) title += " (" + parts[index].name + ")";
  return title;
}

std::string PartList(const std::vector<Part>& parts) {
  std::string list;
  for (size_t i = 0; i < parts.size(); ++i) {
    list += (i == 0 ? "" : ", ") + std::to_string(i + 1);
    if (!parts[i].name.empty()) list += " " + parts[i].name;
  }
  return list;
}

// The part that --part names, or the first of pitched notes.
std::optional<size_t> ChoosePart(const std::vector<Part>& parts, const std::string& wanted,
                                 std::string& error) {
  if (wanted.empty()) {
    for (size_t i = 0; i < parts.size(); ++i) {
      if (parts[i].pitched) return i;
    }
    bool percussion =
        std::any_of(parts.begin(), parts.end(), [](const Part& p) { return p.unpitched; });
    error = percussion ? "the score holds only percussion, whose notes have no pitch"
                       : "the score holds no notes";
    return std::nullopt;
  }
  std::optional<size_t> found;
  if (IsNumber(wanted)) {
    const size_t number = std::stoul(wanted);
    if (number >= 1 && number <= parts.size()) found = number - 1;
  } else {
    for (size_t i = 0; i < parts.size() && !found; ++i) {
      if (SameIgnoringCase(parts[i].name, wanted) || SameIgnoringCase(parts[i].id, wanted))
        found = i;
    }
  }
  if (!found) {
    error = "there is no part " + (IsNumber(wanted) ? wanted : "named " + wanted) +
            "; the parts are " + PartList(parts);
    return std::nullopt;
  }
  if (!parts[*found].pitched) {
    error =
        PartTitle(parts, *found) +
        (parts[*found].unpitched ? " is percussion, whose notes have no pitch" : " holds no notes");
    return std::nullopt;
  }
  return found;
}

std::vector<std::string> VoicesOf(const Part& part) {
  std::vector<std::string> voices;
  for (const Measure& measure : part.measures) {
    for (const ScoreNote& note : measure.notes) {
      if (std::find(voices.begin(), voices.end(), note.voice) == voices.end()) {
        voices.push_back(note.voice);
      }
    }
  }
  std::sort(voices.begin(), voices.end(), VoiceBefore);
  return voices;
}

// "the closing tag does not match" for pugixml's status.
std::string ParseProblem(pugi::xml_parse_status status) {
  switch (status) {
    case pugi::status_bad_pi:
      return "a bad declaration or processing instruction";
    case pugi::status_bad_comment:
      return "a bad comment";
    case pugi::status_bad_cdata:
      return "a bad CDATA section";
    case pugi::status_bad_doctype:
      return "a bad document type declaration";
    case pugi::status_bad_pcdata:
      return "bad text between the tags";
    case pugi::status_bad_start_element:
      return "a bad start tag";
    case pugi::status_bad_attribute:
      return "a bad attribute";
    case pugi::status_bad_end_element:
      return "a bad end tag";
    case pugi::status_end_element_mismatch:
      return "an end tag that does not match its start tag";
    case pugi::status_no_document_element:
      return "no element at all";
    default:
      return "a tag that cannot be read";
  }
}

TuneFault FaultAt(std::string_view text, const ScoreFault& fault, const std::string& inside) {
  const std::string reason = inside.empty() ? fault.reason : inside + ": " + fault.reason;
  if (fault.offset == SIZE_MAX) return {0, 0, reason};
  TextProblem place = ProblemAt(text, fault.offset, "");
  return {place.line, place.column, reason};
}

TuneRead Failed(TuneFault fault) {
  TuneRead read;
  read.fault = std::move(fault);
  return read;
}

// The parts of a score, read whole, or the fault that stops it.
std::optional<ScoreFault> ReadParts(pugi::xml_node root, std::vector<Part>& parts) {
  for (pugi::xml_node score_part : root.child("part-list").children("score-part")) {
    Part& part = parts.emplace_back();
    part.id = score_part.attribute("id").as_string();
    part.name = Text(score_part.child("part-name"));
  }
  auto part_of = [&](std::string_view id) {
    for (size_t i = 0; i < parts.size(); ++i) {
      if (parts[i].id == id) return i;
    }
    parts.emplace_back().id = id;
    return parts.size() - 1;
  };
  // A timewise score holds each measure's parts; a partwise score each part's measures.
  std::vector<std::pair<size_t, pugi::xml_node>> contents;
  if (Name(root) == "score-partwise") {
    for (pugi::xml_node part : root.children("part")) {
      const size_t index = part_of(part.attribute("id").as_string());
      for (pugi::xml_node measure : part.children("measure")) contents.push_back({index, measure});
    }
  } else {
    for (pugi::xml_node measure : root.children("measure")) {
      for (pugi::xml_node part : measure.children("part")) {
        contents.push_back({part_of(part.attribute("id").as_string()), part});
      }
    }
  }
  // The reader of each part keeps its attributes from measure to measure.
  std::map<size_t, PartReader> readers;
  for (auto& [index, content] : contents) {
    auto [reader, added] = readers.try_emplace(index, parts[index]);
    if (std::optional<ScoreFault> fault = reader->second.Read(content)) return fault;
  }
  parts.erase(std::remove_if(parts.begin(), parts.end(),
                             [](const Part& part) { return part.measures.empty(); }),
              parts.end());
  return std::nullopt;
}

TuneRead ReadScore(std::string_view text, const TuneReadOptions& options,
                   const std::string& inside) {
  // pugixml reads only what is in the buffer: it fetches no DTD and no external entity,
  // whatever the DOCTYPE names, so reading a score never touches the network.
  pugi::xml_document document;
  pugi::xml_parse_result parsed =
      document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto);
  if (!parsed) {
    return Failed(FaultAt(
        text,
        {static_cast<size_t>(parsed.offset), "not well-formed XML: " + ParseProblem(parsed.status)},
        inside));
  }
  pugi::xml_node root = document.document_element();
  if (Name(root) != "score-partwise" && Name(root) != "score-timewise") {
    return Failed(
        FaultAt(text,
                {OffsetOf(root), "not a MusicXML score: its root is <" + std::string(root.name()) +
                                     ">, not <score-partwise> or <score-timewise>"},
                inside));
  }
  std::vector<Part> parts;
  if (std::optional<ScoreFault> fault = ReadParts(root, parts)) {
    return Failed(FaultAt(text, *fault, inside));
  }
  auto whole_score = [&](std::string reason) {
    return Failed(FaultAt(text, {SIZE_MAX, std::move(reason)}, inside));
  };
  std::string error;
  std::optional<size_t> chosen = ChoosePart(parts, options.part, error);
  if (!chosen) return whole_score(error);
  const Part& part = parts[*chosen];
  const std::vector<std::string> voices = VoicesOf(part);
  std::string voice = options.voice.empty() ? voices.front() : options.voice;
  if (voice != "all" && std::find(voices.begin(), voices.end(), voice) == voices.end()) {
    std::string list;
    for (size_t i = 0; i < voices.size(); ++i) {
      list += (i == 0 ? "" : i + 1 == voices.size() ? " and " : ", ") + voices[i];
    }
    return whole_score(PartTitle(parts, *chosen) + " has no notes in voice " + voice +
                       (voices.size() == 1 ? "; its voice is " : "; its voices are ") + list);
  }

  size_t measure_count = 0;
  for (const Part& each : parts) measure_count = std::max(measure_count, each.measures.size());
  std::vector<MeasureMarks> marks(measure_count);
  std::vector<Fraction> lengths(measure_count);
  std::vector<std::vector<TempoMark>> tempos(measure_count);
  for (size_t i = 0; i < measure_count; ++i) {
    marks[i] = MergedMarks(parts, i);
    for (const Part& each : parts) {
      if (i >= each.measures.size()) continue;
      const Measure& measure = each.measures[i];
      if (lengths[i] < measure.length) lengths[i] = measure.length;
      // The tempo is usually marked in the top part alone; where parts disagree at one
      // place, the upper part's mark counts.
      tempos[i].insert(tempos[i].end(), measure.tempos.begin(), measure.tempos.end());
    }
    std::stable_sort(tempos[i].begin(), tempos[i].end(),
                     [](const TempoMark& a, const TempoMark& b) { return a.offset < b.offset; });
    tempos[i].erase(
        std::unique(tempos[i].begin(), tempos[i].end(),
                    [](const TempoMark& a, const TempoMark& b) { return a.offset == b.offset; }),
        tempos[i].end());
  }

  // The notes along the played order, in quarter notes. A tie joins a note to the last one
  // of its voice and pitch when that ends where it starts, whichever end of the tie is
  // written: the played order may lead a tie elsewhere than the measure it was written to
  // (from the upbeat into a repeat, from before a first ending into the second).
  struct PlayedNote {
    Fraction start;
    Fraction end;
    int code;
    bool tie_start;
  };
  std::vector<PlayedNote> played;
  std::map<std::pair<std::string, int>, size_t> last_of;  // (voice, code) to its last note
  TempoMap tempo_map;
  Fraction at = Whole(0);
  Fraction last_measure_start = Whole(0);
  for (size_t index : PlayOrder(marks)) {
    last_measure_start = at;
    // Far past what a note file holds, the rest no longer matters.
    if (tempo_map.Seconds(at) > 10.0 * kWorkspaceSize / kSlotsPerSecond) break;
    for (const TempoMark& mark : tempos[index])
      tempo_map.Add(at + mark.offset, mark.quarters_per_minute);
    if (index < part.measures.size()) {
      for (const ScoreNote& note : part.measures[index].notes) {
        if (voice != "all" && note.voice != voice) continue;
        const Fraction start = at + note.offset;
        const Fraction end = start + note.length;
        const std::pair<std::string, int> key = {note.voice, note.code};
        auto last = last_of.find(key);
        if (last != last_of.end() && played[last->second].end == start &&
            (note.tie_stop || played[last->second].tie_start)) {
          played[last->second].end = end;
          played[last->second].tie_start = note.tie_start;
          continue;
        }
        played.push_back({start, end, note.code, note.tie_start});
        last_of[key] = played.size() - 1;
      }
    }
    at = at + lengths[index];
  }
  if (at.bad) return whole_score("durations too fine to add up");

  std::vector<TimedNote> notes;
  int moved_count = 0;
  for (const PlayedNote& note : played) {
    const int code = note.code + options.transpose_semitones;
    const int folded = FoldIntoRange(code);
    notes.push_back(
        {tempo_map.Seconds(note.start), tempo_map.Seconds(note.end), static_cast<uint8_t>(folded)});
    if (folded != code) ++moved_count;
  }
  // The rests that fill the last bar after its last note are the bar's, not the tune's (a
  // writer fills the bar as notation wants it): the tune ends with its last note there. A
  // last bar of rests alone is silence the score asks for.
  double last_end_seconds = 0;
  for (const TimedNote& note : notes)
    last_end_seconds = std::max(last_end_seconds, note.end_seconds);
  const double end_seconds = last_end_seconds > tempo_map.Seconds(last_measure_start)
                                 ? std::min(tempo_map.Seconds(at), last_end_seconds)
                                 : tempo_map.Seconds(at);
  const int64_t slot_count = SlotAtOrAfter(end_seconds);
  const int64_t music_end = EndOfNotes(notes);
  if (music_end == 0) return whole_score("the notes are too short to fill a slot (1/32 s)");
  if (music_end > kWorkspaceSize && !options.cut) {
    return whole_score(TooLongForANoteFile(music_end));
  }
  const OneVoiceOptions one_voice = {options.chords, options.arpeggio_slots, options.legato};
  OneVoice reduced =
      ReduceToOneVoice(notes, std::min<int64_t>(slot_count, kWorkspaceSize), one_voice);
  TuneRead read;
  read.ok = true;
  read.notes = std::move(reduced.notes);
  if (moved_count > 0) {
    read.notices.push_back(std::to_string(moved_count) + (moved_count == 1 ? " note" : " notes") +
                           " moved by whole octaves into the audible range");
  }
  for (std::string& line : OneVoiceNotices(reduced, one_voice)) read.notices.push_back(line);
  return read;
}

}  // namespace

bool LooksLikeMusicXml(std::string_view bytes) {
  if (bytes.starts_with("PK\x03\x04")) return LooksLikeMxl(bytes);
  // The root comes after the declaration, the document type and perhaps comments.
  const std::string_view head = bytes.substr(0, 64 * 1024);
  return head.find("<score-partwise") != std::string_view::npos ||
         head.find("<score-timewise") != std::string_view::npos;
}

TuneRead ReadMusicXml(std::string_view bytes, const TuneReadOptions& options) {
  if (bytes.size() > kMaxScoreBytes) {
    return Failed({0, 0, "more than 64 MiB, too large for a score"});
  }
  if (bytes.starts_with("PK\x03\x04")) {
    MxlScore score = UnpackMxl(bytes, kMaxScoreBytes);
    if (!score.error.empty()) return Failed({0, 0, score.error});
    return ReadScore(score.text, options, score.name);
  }
  return ReadScore(bytes, options, "");
}
