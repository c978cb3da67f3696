#include "exchange/beep_script.h"

#include <cstdint>
#include <string>
#include <vector>

#include "exchange/note_groups.h"
#include "shell/workspace.h"

namespace {

constexpr int kPlaybackSlotMs = 31;

// The time of a slot boundary in whole milliseconds. Every length is a difference of two of
// these, so that the lengths of a tune add up to its running time.
int64_t MsAt(int slot) { return int64_t{slot} * kPlaybackSlotMs; }

// Text after a shell comment's "#", kept to one line.
std::string OneLine(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return line;
}

struct Tone {
  std::string options;  // -f, -l and -D for the rest after it
  bool ends_in_rest;
};

// The bytes a tone adds to a beep line: its options, after "beep " or " -n ".
size_t LineBytes(const Tone& tone, bool first_on_line) {
  return tone.options.size() + (first_on_line ? 5 : 4);
}

// Where the line that starts at tone `first` ends: after the last tone that fits in
// kBeepLineBytes, or, when the tune rests within those, after the last rest, so that the gap
// of starting beep again falls into silence.
size_t LineEnd(const std::vector<Tone>& tones, size_t first) {
  size_t bytes = 0;
  size_t after_rest = 0;
  size_t end = first;
  for (; end < tones.size(); ++end) {
    bytes += LineBytes(tones[end], end == first);
    if (bytes > kBeepLineBytes && end > first) break;
    if (tones[end].ends_in_rest) after_rest = end + 1;
  }
  if (end == tones.size() || after_rest == 0) return end;
  return after_rest;
}

}  // namespace

std::string BeepScript(std::span<const uint8_t> notes, std::string_view source_name) {
  int dropped_count = 0;  // beep sounds every audible code
  std::vector<NoteGroup> groups = GroupsOf(notes, kHighestAudibleCode, dropped_count);
  std::string script = "#!/bin/sh\n# Made by TUNEMILL 1.0 from " + OneLine(source_name) +
                       ": plays it on the PC speaker with beep(1).\nset -e\n";
  // Each tone with the rest after it, as the options of one beep note.
  std::vector<Tone> tones;
  for (size_t i = 0; i < groups.size(); ++i) {
    const NoteGroup& group = groups[i];
    const int64_t length_ms = MsAt(group.first_slot + group.slot_count) - MsAt(group.first_slot);
    if (!group.IsRest()) {
      tones.push_back(
          {"-f " + std::to_string(FrequencyTable[group.code]) + " -l " + std::to_string(length_ms),
           false});
    } else if (i == 0) {
      // A rest before any note is a sleep.
      script += "sleep " + std::to_string(length_ms / 1000) + "." +
                std::to_string(1000 + length_ms % 1000).substr(1) + "\n";
    } else {
      tones.back().options += " -D " + std::to_string(length_ms);
      tones.back().ends_in_rest = true;
    }
  }
  for (size_t first = 0; first < tones.size();) {
    const size_t end = LineEnd(tones, first);
    std::string line = "beep";
    for (size_t i = first; i < end; ++i) line += (i == first ? " " : " -n ") + tones[i].options;
    script += line + "\n";
    first = end;
  }
  return script;
}

TuneWritten WriteBeepTune(std::span<const uint8_t> notes, const TuneWriteOptions& options) {
  return {BeepScript(notes, TuneTitleOf(options.source_name))};
}
