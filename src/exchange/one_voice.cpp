#include "exchange/one_voice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <set>
#include <utility>

#include "exchange/note_groups.h"
#include "shell/workspace.h"

namespace {

// A note as slots: it sounds in [first, end).
struct Span {
  int64_t first;
  int64_t end;
  uint8_t code;
  double start_seconds;  // to tell which of two notes began last
};

constexpr int kNoNote = -1;

// Of two notes, the one the rule prefers. Between notes of one pitch the one that began last
// wins under every rule, so that a note struck again is seen as a new note.
bool Prefers(ChordRule rule, const Span& a, const Span& b) {
  if (rule == ChordRule::Newest) {
    if (a.start_seconds != b.start_seconds) return a.start_seconds > b.start_seconds;
    return a.code > b.code;  // a chord struck at once: its highest note
  }
  if (a.code != b.code) return rule == ChordRule::Bottom ? a.code < b.code : a.code > b.code;
  return a.start_seconds > b.start_seconds;
}

// The notes sounding, by pitch, each pitch's in the order they began (then as given): the
// last is the one heard. Many notes of one pitch at once cost no more than one.
using Sounding = std::array<std::set<std::pair<double, int>>, kHighestAudibleCode + 1>;

// The slots one stretch of unchanged sounding notes fills, by the rule: each slot gets a code
// and the note it belongs to.
void FillStretch(const std::vector<Span>& spans, const Sounding& sounding, int64_t from, int64_t to,
                 const OneVoiceOptions& options, std::vector<uint8_t>& codes,
                 std::vector<int>& owners, int& arpeggio_count) {
  const ChordRule rule = options.chords;
  std::vector<int> by_pitch;  // the note heard of each pitch, lowest first
  for (const auto& notes : sounding) {
    if (!notes.empty()) by_pitch.push_back(notes.rbegin()->second);
  }
  if (by_pitch.empty()) return;
  if (rule == ChordRule::Arpeggio && by_pitch.size() > 1) {
    ++arpeggio_count;
    const int64_t turn = std::max(1, options.arpeggio_slots);
    for (int64_t slot = from; slot < to; ++slot) {
      const int owner = by_pitch[static_cast<size_t>((slot - from) / turn % by_pitch.size())];
      codes[slot] = spans[owner].code;
      owners[slot] = owner;
    }
    return;
  }
  const ChordRule choice = rule == ChordRule::Arpeggio ? ChordRule::Top : rule;
  int owner = by_pitch.front();
  for (int index : by_pitch) {
    if (Prefers(choice, spans[index], spans[owner])) owner = index;
  }
  std::fill(codes.begin() + from, codes.begin() + to, spans[owner].code);
  std::fill(owners.begin() + from, owners.begin() + to, owner);
}

// A note followed at once by a new note of the same pitch loses its last slot, unless it
// has only that one.
void SeparateRepeatedNotes(const std::vector<Span>& spans, const std::vector<int>& owners,
                           std::vector<uint8_t>& codes) {
  const std::vector<uint8_t> heard = codes;
  int64_t run_start = 0;  // where the run of the note at slot - 1 began
  for (int64_t slot = 1; slot < static_cast<int64_t>(codes.size()); ++slot) {
    const int before = owners[slot - 1];
    const int now = owners[slot];
    if (now == before) continue;
    if (now != kNoNote && before != kNoNote && heard[slot] == heard[slot - 1] &&
        spans[now].first == slot && slot - run_start > 1) {
      codes[slot - 1] = kRestCode;
    }
    run_start = slot;
  }
}

}  // namespace

int64_t SlotAtOrAfter(double seconds) {
  double slot = std::ceil(seconds * kSlotsPerSecond - 0.5);
  return static_cast<int64_t>(std::clamp(slot, 0.0, 1e15));
}

int FoldIntoRange(int code) {
  if (code < 0) return code + (-code + 11) / 12 * 12;
  if (code > kHighestAudibleCode) return code - (code - kHighestAudibleCode + 11) / 12 * 12;
  return code;
}

int64_t EndOfNotes(std::span<const TimedNote> notes) {
  int64_t end_of_notes = 0;
  for (const TimedNote& note : notes) {
    const int64_t end = SlotAtOrAfter(note.end_seconds);
    if (SlotAtOrAfter(note.start_seconds) < end) end_of_notes = std::max(end_of_notes, end);
  }
  return end_of_notes;
}

OneVoice ReduceToOneVoice(std::span<const TimedNote> notes, int64_t slot_count,
                          const OneVoiceOptions& options) {
  OneVoice voice;
  slot_count = std::max<int64_t>(slot_count, 0);
  std::vector<Span> spans;
  for (const TimedNote& note : notes) {
    const int64_t first = SlotAtOrAfter(note.start_seconds);
    const int64_t end = SlotAtOrAfter(note.end_seconds);
    if (first >= end) {
      if (first < slot_count) ++voice.too_short_count;
      continue;
    }
    if (first >= slot_count) continue;
    const auto code = static_cast<uint8_t>(FoldIntoRange(note.code));  // as promised, or made so
    spans.push_back({first, std::min(end, slot_count), code, note.start_seconds});
  }
  // The notes by their first slot, and by their end, for one sweep over the slots.
  std::vector<int> by_first(spans.size());
  for (size_t i = 0; i < spans.size(); ++i) by_first[i] = static_cast<int>(i);
  std::vector<int> by_end = by_first;
  std::stable_sort(by_first.begin(), by_first.end(),
                   [&](int a, int b) { return spans[a].first < spans[b].first; });
  std::stable_sort(by_end.begin(), by_end.end(),
                   [&](int a, int b) { return spans[a].end < spans[b].end; });

  std::vector<uint8_t> codes(static_cast<size_t>(slot_count), kRestCode);
  std::vector<int> owners(static_cast<size_t>(slot_count), kNoNote);
  Sounding sounding;
  size_t next_first = 0;
  size_t next_end = 0;
  int64_t slot = 0;
  while (slot < slot_count) {
    for (; next_end < by_end.size() && spans[by_end[next_end]].end == slot; ++next_end) {
      const Span& ending = spans[by_end[next_end]];
      sounding[ending.code].erase({ending.start_seconds, by_end[next_end]});
    }
    for (; next_first < by_first.size() && spans[by_first[next_first]].first == slot;
         ++next_first) {
      const Span& beginning = spans[by_first[next_first]];
      sounding[beginning.code].insert({beginning.start_seconds, by_first[next_first]});
    }
    int64_t change = slot_count;
    if (next_first < by_first.size()) change = std::min(change, spans[by_first[next_first]].first);
    if (next_end < by_end.size()) change = std::min(change, spans[by_end[next_end]].end);
    FillStretch(spans, sounding, slot, change, options, codes, owners, voice.arpeggio_count);
    slot = change;
  }

  // A note is left out when its pitch is never heard while it sounds.
  std::array<std::vector<int64_t>, kHighestAudibleCode + 1> heard_at;
  for (int64_t at = 0; at < slot_count; ++at) {
    if (codes[at] <= kHighestAudibleCode) heard_at[codes[at]].push_back(at);
  }
  for (const Span& span : spans) {
    const std::vector<int64_t>& slots = heard_at[span.code];
    auto heard = std::lower_bound(slots.begin(), slots.end(), span.first);
    if (heard == slots.end() || *heard >= span.end) ++voice.left_out_count;
  }
  if (!options.legato) SeparateRepeatedNotes(spans, owners, codes);
  voice.notes = std::move(codes);
  return voice;
}

std::vector<std::string> OneVoiceNotices(const OneVoice& voice, const OneVoiceOptions& options) {
  auto notes = [](int count) {
    return std::to_string(count) + (count == 1 ? " note was" : " notes were");
  };
  std::vector<std::string> lines;
  if (voice.arpeggio_count > 0) {
    const int turn = std::max(1, options.arpeggio_slots);
    lines.push_back(std::to_string(voice.arpeggio_count) +
                    (voice.arpeggio_count == 1 ? " chord played as an arpeggio"
                                               : " chords played as arpeggios") +
                    ", each note " +
                    (turn == 1 ? std::string("a slot (1/32 s)") : std::to_string(turn) + " slots") +
                    " in turn");
  }
  if (voice.left_out_count > 0) {
    const char* why = options.chords == ChordRule::Top      ? "a higher note sounded at once"
                      : options.chords == ChordRule::Bottom ? "a lower note sounded at once"
                      : options.chords == ChordRule::Newest ? "a later note began over them"
                                                            : "their chord was too short";
    lines.push_back(notes(voice.left_out_count) + " left out: " + why + " (--chords)");
  }
  if (voice.too_short_count > 0) {
    lines.push_back(notes(voice.too_short_count) +
                    " too short to fill a slot (1/32 s) of their own and left out");
  }
  return lines;
}

namespace {

struct ChordRuleName {
  std::string_view name;
  ChordRule rule;
};
constexpr ChordRuleName kChordRules[] = {{"top", ChordRule::Top},
                                         {"bottom", ChordRule::Bottom},
                                         {"newest", ChordRule::Newest},
                                         {"arpeggio", ChordRule::Arpeggio}};

}  // namespace

std::vector<std::string> ChordRuleNames() {
  std::vector<std::string> names;
  for (const ChordRuleName& rule : kChordRules) names.emplace_back(rule.name);
  return names;
}

std::optional<ChordRule> ChordRuleOf(std::string_view name) {
  for (const ChordRuleName& rule : kChordRules) {
    if (rule.name == name) return rule.rule;
  }
  return std::nullopt;
}
