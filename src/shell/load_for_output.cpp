/*
 * Builds the output layout in the shared Workspace, title part first and notes after it.
 * LoadForOutput prompts for both names and stops at the first failed load, returning 0. The two
 * loaders do the reading and can be called without prompts.
 */
#include "shell/load_for_output.h"

#include <algorithm>

#include "platform/console.h"
#include "shell/prompts.h"
#include "shell/workspace.h"

LoadOutcome LoadTitleForOutput(const std::string& name, int& error_number) {
  size_t moved = 0;
  LoadOutcome outcome = ReadIntoWorkspace(name, 1, kTitleScreenSize, moved, error_number);
  if (outcome != LoadOutcome::kLoaded) return outcome;
  // A shorter file would leave bytes of an earlier load in the title area, so it is refused before
  // anything is patched.
  if (moved < kTitleScreenSize) return LoadOutcome::kTooShort;
  for (int position = 1; position <= kTitleScreenSize; ++position) {
    uint8_t& cell = Workspace[position];
    if (cell == 7 || cell == 8 || cell == 10 || cell == 13) cell = ' ';
  }
  // The 79 characters fill positions 1921..1999, directly below the 0 at 2000.
  std::copy(CreditLine.begin(), CreditLine.end(), &Workspace[kCreditLinePosition]);
  Workspace[kTitleTextEndPosition] = 0;
  Workspace[kNoteAreaStart - 1] = kEndMark;
  return LoadOutcome::kLoaded;
}

LoadOutcome LoadNotesForOutput(const std::string& name, int& note_count, int& error_number,
                               bool* longer) {
  note_count = 0;
  size_t moved = 0;
  LoadOutcome outcome =
      ReadIntoWorkspace(name, kNoteAreaStart, kMaxOutputNotes, moved, error_number, longer);
  if (outcome != LoadOutcome::kLoaded) return outcome;
  if (moved == 0) return LoadOutcome::kTooShort;
  // Clamping must come before the EndMark is stored: 144 is above 143 and would itself be turned
  // into a rest.
  ClampNoteCodes(kNoteAreaStart, kWorkspaceSize);
  note_count = static_cast<int>(moved);
  // With the full 60514 notes this is position 62516, the last element of the array.
  Workspace[kNoteAreaStart + note_count] = kEndMark;
  return LoadOutcome::kLoaded;
}

int LoadForOutput() {
  ClearScreen();
  WriteLine("Type in filename of title screen (e.g. c:\\tunmil\\lied.scn)");
  std::string title_name = ReadFileName();
  int error_number = 0;
  LoadOutcome outcome = LoadTitleForOutput(title_name, error_number);
  if (outcome != LoadOutcome::kLoaded) {
    ReportLoadFailure(outcome);
    return 0;
  }

  WriteLine("Type in filename of note file (e.g. c:\\tunmil\\lied.ntz)");
  std::string note_name = ReadFileName();
  int note_count = 0;
  outcome = LoadNotesForOutput(note_name, note_count, error_number);
  if (outcome != LoadOutcome::kLoaded) {
    ReportLoadFailure(outcome);
    return 0;
  }
  return note_count;
}
