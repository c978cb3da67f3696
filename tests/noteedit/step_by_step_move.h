#pragma once

#include <algorithm>

#include "noteedit/editor_state.h"

// The block move done the plain way: the block is carried one position at a time, swapping
// with the neighbouring note, and the marks travel with it. MoveBlock must give exactly this
// outcome; the tests and the benchmark compare against it. The command's own checks (block
// marked, cursor outside it) and its tone are left out.
inline void StepByStepMoveBlock() {
  const int n = BlockEnd - BlockStart + 1;
  while (Cursor < BlockStart) {
    uint8_t kept = Note(BlockStart - 1);
    std::copy_n(&Note(BlockStart), n, &Note(BlockStart - 1));
    --BlockStart;
    Note(BlockEnd) = kept;
    --BlockEnd;
  }
  while (BlockStart < Cursor && BlockEnd < NoteCount) {
    uint8_t kept = Note(BlockEnd + 1);
    std::copy_backward(&Note(BlockStart), &Note(BlockEnd) + 1, &Note(BlockEnd) + 2);
    Note(BlockStart) = kept;
    ++BlockStart;
    ++BlockEnd;
  }
}
