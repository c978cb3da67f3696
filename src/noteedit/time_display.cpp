/*
 * Measures a span of Slots that depends on the mode, splits it by integer division into minutes,
 * seconds and 32nds, and writes it at a fixed width. The fraction comes from a table, so nothing
 * is rounded.
 */
#include "noteedit/time_display.h"

#include <algorithm>

#include "noteedit/editor_state.h"
#include "noteedit/modes.h"
#include "shell/prompts.h"

namespace {

constexpr int kSlotsPerMinute = 1920;

}  // namespace

int ModeSlotCount() {
  switch (CurrentEditMode) {
    case EditMode::Note:
      return Cursor;
    case EditMode::Group: {
      Span group = GroupBounds(Cursor);
      return group.last - group.first + 1;
    }
    case EditMode::Block:
      // An empty file read in leaves the end mark just before the start: 0 Slots.
      return BlockMarked() ? BlockEnd - BlockStart + 1 : 0;
    case EditMode::File:
      // The current note is not counted, so the last note gives 0.
      return NoteCount - Cursor;
  }
  return 0;
}

std::array<char, 11> SlotTimeText(int slots) {
  int minutes = slots / kSlotsPerMinute;
  int seconds = slots % kSlotsPerMinute / kSlotsPerSecond;
  // The remainder, 0..31, indexes SlotFractions: 2000 Slots leave 80 after 1 minute, which is 2
  // seconds and 16, shown as 01:02.5 and four blanks.
  int fraction = slots % kSlotsPerMinute % kSlotsPerSecond;
  std::array<char, 11> text;
  text[0] = static_cast<char>('0' + minutes / 10);
  text[1] = static_cast<char>('0' + minutes % 10);
  text[2] = ':';
  text[3] = static_cast<char>('0' + seconds / 10);
  text[4] = static_cast<char>('0' + seconds % 10);
  text[5] = '.';
  std::copy(SlotFractions[fraction].begin(), SlotFractions[fraction].end(), text.begin() + 6);
  return text;
}

void ShowSlotTime() {
  std::array<char, 11> text = SlotTimeText(ModeSlotCount());
  WriteAt(35, 14, std::string_view(text.data(), text.size()));
}
