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

}  // namespace

std::string BeepScript(std::span<const uint8_t> notes, std::string_view source_name) {
  int dropped_count = 0;  // beep sounds every audible code
  std::vector<NoteGroup> groups = GroupsOf(notes, kHighestAudibleCode, dropped_count);
  std::string script = "#!/bin/sh\n# Made by TUNEMILL 1.0 from " + OneLine(source_name) +
                       ": plays it on the PC speaker with beep(1).\nset -e\n";
  std::string line;
  int notes_on_line = 0;
  auto end_line = [&] {
    if (notes_on_line == 0) return;
    script += line + "\n";
    line.clear();
    notes_on_line = 0;
  };
  for (size_t i = 0; i < groups.size(); ++i) {
    const NoteGroup& group = groups[i];
    const int64_t length_ms = MsAt(group.first_slot + group.slot_count) - MsAt(group.first_slot);
    if (group.IsRest()) {
      // A rest waits after the note before it; one before any note is a sleep.
      if (notes_on_line == 0 && i == 0) {
        script += "sleep " + std::to_string(length_ms / 1000) + "." +
                  std::to_string(1000 + length_ms % 1000).substr(1) + "\n";
      } else {
        line += " -D " + std::to_string(length_ms);
      }
      continue;
    }
    if (notes_on_line == kBeepNotesPerLine) end_line();
    line += notes_on_line == 0 ? "beep" : " -n";
    line +=
        " -f " + std::to_string(FrequencyTable[group.code]) + " -l " + std::to_string(length_ms);
    ++notes_on_line;
  }
  end_line();
  return script;
}
