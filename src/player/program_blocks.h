#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "player/player_image.h"
#include "shell/workspace.h"

// The self-playing program as it goes to a file: the PlayerImage, then Workspace positions
// 1..2002+n of the output layout (title, CreditLine, 0, 144, the n notes, the EndMark).
// The .COM writer and the A86 writer both write exactly these bytes.
constexpr size_t ProgramFileSize(int note_count) {
  return kPlayerImageSize + kNoteAreaStart + static_cast<size_t>(note_count);
}
static_assert(ProgramFileSize(1) == 2504 && ProgramFileSize(kMaxOutputNotes) == 63017);

inline std::array<std::span<const uint8_t>, 2> ProgramBlocks(int note_count) {
  return {
      std::span<const uint8_t>(PlayerImage),
      std::span<const uint8_t>(&Workspace[1], kNoteAreaStart + static_cast<size_t>(note_count))};
}
