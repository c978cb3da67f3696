#include "noteedit/command_loop.h"
#include "noteedit/editor_screen.h"
#include "noteedit/editor_state.h"
#include "platform/console.h"
#include "shell/commands.h"
#include "shell/prompts.h"
#include "shell/workspace.h"
#include "shell/workspace_file.h"

namespace {

constexpr std::string_view kTooLongNotice =
    "File too long - loading its first 62515 notes.  Press ENTER to continue.";
static_assert(kMaxNoteCount == 62515 && kTooLongNotice.size() < 80);

// Asks for the note file and loads it into positions 1.., falling back to the default file
// when the typed one cannot be opened. False when the editor must not start; any message
// has been shown then.
bool LoadNotes() {
  ClearScreen();
  WriteLine("Type in filename of note file (e.g. c:\\tunmil\\lied.ntz)");
  WriteLine("Press ENTER to load \"notes\" from !!!!!!!!.NTZ");
  NoteFileName = ReadFileName(kDefaultNoteFileName);

  size_t moved = 0;
  int error_number = 0;
  bool longer = false;
  LoadOutcome outcome =
      ReadIntoWorkspace(NoteFileName, 1, kMaxNoteCount, moved, error_number, &longer);
  if (outcome == LoadOutcome::kCannotOpen) {
    Bell();
    WriteLine("File access error - loading notes from !!!!!!!!.NTZ");
    NoteFileName = kDefaultNoteFileName;
    outcome = ReadIntoWorkspace(NoteFileName, 1, kMaxNoteCount, moved, error_number, &longer);
    if (outcome == LoadOutcome::kCannotOpen) {
      Bell();
      WriteLine("File !!!!!!!!.NTZ not found.  Press ENTER to contiue.");
      WaitForEnter();
      return false;
    }
  }
  // The failure reports name the file that was really opened.
  CurrentFileName = NoteFileName;
  if (outcome != LoadOutcome::kLoaded) {
    ReportLoadFailure(outcome);
    return false;
  }

  // The rest of the file is not in the editor, and TAB would save without it: the user is
  // told before the staff shows.
  if (longer) {
    Bell();
    WriteLine(kTooLongNotice);
    WaitForEnter();
  }

  if (moved == 0) {
    NoteCount = 1;
    Note(1) = 0;  // an empty file is one C of octave 0
  } else {
    NoteCount = static_cast<int>(moved);
  }
  ClampNoteCodes(1, NoteCount);
  return true;
}

}  // namespace

void EditNotes() {
  if (!LoadNotes()) return;
  HideCursor();
  DrawFixedScreen();
  WriteAt(1, 15, NoteFileName);
  Cursor = 1;
  CurrentEditMode = EditMode::Note;
  BlockStart = 0;
  BlockEnd = 0;
  RunCommandLoop();
  // The loop ends on ESC; the text cursor comes back.
  ShowCursor();
}
