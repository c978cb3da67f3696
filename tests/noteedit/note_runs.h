#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "noteedit/editor_state.h"
#include "shell/workspace.h"

// Performances for the note editor's tests, written as runs of equal codes (groups).

struct Run {
  uint8_t code;
  int length;
};

inline std::string Runs(std::initializer_list<Run> runs) {
  std::string codes;
  for (const Run& run : runs)
    codes.append(static_cast<size_t>(run.length), static_cast<char>(run.code));
  return codes;
}

// The codes go to positions 1.., and the editor state is as the editor starts it.
inline void SetPerformance(std::string_view codes) {
  for (size_t i = 0; i < codes.size(); ++i) Workspace[i + 1] = static_cast<uint8_t>(codes[i]);
  NoteCount = static_cast<int>(codes.size());
  Cursor = 1;
  CurrentEditMode = EditMode::Note;
  BlockStart = 0;
  BlockEnd = 0;
  KeyHeld = 0;
}
