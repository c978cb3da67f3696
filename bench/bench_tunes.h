#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/workspace.h"

// The tunes the benchmarks time.

// 2000 tunes of 40 to 100 notes, as collections hold them: the name, the defaults and the
// notes in the forms that circulate, at tempos from 100 to 249.
inline std::string RtttlCollection() {
  std::string text;
  uint32_t seed = 11;
  for (int tune = 0; tune < 2000; ++tune) {
    text += "Tune " + std::to_string(tune) + ":d=8,o=5,b=" + std::to_string(100 + tune % 150) + ":";
    seed = seed * 1103515245 + 12345;
    const int note_count = 40 + static_cast<int>((seed >> 16) % 61);
    for (int i = 0; i < note_count; ++i) {
      seed = seed * 1103515245 + 12345;
      static const char* const kNotes[] = {"c", "c#", "d", "e", "f#", "g", "a", "b", "p"};
      static const char* const kLengths[] = {"", "4", "16", "2", "8"};
      text += std::string(i == 0 ? "" : ",") + kLengths[(seed >> 8) % 5] + kNotes[(seed >> 12) % 9];
      if ((seed >> 20) % 4 == 0) text += std::to_string(4 + (seed >> 22) % 3);
      if ((seed >> 24) % 6 == 0) text += ".";
    }
    text += "\r\n";
  }
  return text;
}

// Groups of 1 to 40 slots of changing pitches, as a long melody has them.
inline std::vector<uint8_t> LongestTune() {
  std::vector<uint8_t> notes;
  uint32_t seed = 1;
  while (notes.size() < static_cast<size_t>(kWorkspaceSize)) {
    seed = seed * 1103515245 + 12345;
    notes.insert(notes.end(), 1 + (seed >> 16) % 40, static_cast<uint8_t>(30 + (seed >> 8) % 70));
  }
  notes.resize(kWorkspaceSize);
  return notes;
}
