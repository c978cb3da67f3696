#include "noteedit/command_loop.h"

#include <array>

#include "noteedit/block_commands.h"
#include "noteedit/cursor_keys.h"
#include "noteedit/editor_screen.h"
#include "noteedit/editor_state.h"
#include "noteedit/file_commands.h"
#include "noteedit/pitch_length.h"
#include "noteedit/playback.h"
#include "platform/console.h"

namespace {

constexpr uint8_t kEsc = 27;

struct KeyCommand {
  uint8_t key;
  EditorCommand command;
};

// ESC has no entry: the loop itself ends on it, also when it was read during a command.
// clang-format off
constexpr std::array<KeyCommand, 24> kDispatch = {{
    {' ', PlayModeNotes},
    {13,  PlayFromCursor},      // ENTER
    {'5', NextMode},
    {'4', NoteLeft},
    {'6', NoteRight},
    {'1', GroupLeft},
    {'3', GroupRight},
    {'7', FirstNote},
    {'9', LastNote},
    {'8', HalfToneUp},
    {'2', HalfToneDown},
    {'0', InsertByMode},
    {'.', DeleteByMode},
    {'B', MarkBlockStart},      // also F8
    {'K', MarkBlockEnd},        // also the left arrow with NumLock off
    {'U', Unmark},
    {'b', CursorToBlockStart},
    {'k', CursorToBlockEnd},
    {'C', CopyBlock},           // also F9
    {'V', MoveBlock},
    {'Y', DeleteBlock},
    {'W', WriteBlock},
    {'R', ReadFileIn},          // also Ins with NumLock off
    {9,   SaveNotes},           // TAB
}};
// clang-format on

constexpr bool KeysAreDistinct() {
  for (size_t i = 0; i < kDispatch.size(); ++i) {
    if (kDispatch[i].key == 0 || kDispatch[i].key == kEsc) return false;
    for (size_t j = i + 1; j < kDispatch.size(); ++j) {
      if (kDispatch[i].key == kDispatch[j].key) return false;
    }
  }
  return true;
}
static_assert(KeysAreDistinct(), "one command per key; 0 and ESC belong to no command");

}  // namespace

EditorCommand CommandFor(uint8_t key) {
  for (const KeyCommand& entry : kDispatch) {
    if (entry.key == key) return entry.command;
  }
  return nullptr;
}

void RunCommandLoop() {
  for (;;) {
    RedrawStaff();
    ShowStatusFields();
    KeyHeld = ReadKey();
    if (EditorCommand command = CommandFor(KeyHeld)) command();
    if (KeyHeld == kEsc) return;
  }
}
