#include "shell/load_for_output.h"

#include <algorithm>

#include "platform/console.h"
#include "shell/prompts.h"
#include "shell/workspace.h"
#include "shell/workspace_file.h"

namespace {

// Reads into the Workspace; a failure is reported and gives false.
bool ReadInto(const std::string& name, int position, size_t count, size_t& moved) {
  LoadOutcome outcome = ReadIntoWorkspace(name, position, count, moved);
  if (outcome == LoadOutcome::kLoaded) return true;
  ReportLoadFailure(outcome);
  return false;
}

}  // namespace

int LoadForOutput() {
  ClearScreen();
  WriteLine("Type in filename of title screen (e.g. c:\\tunmil\\lied.scn)");
  std::string title_name = ReadFileName();
  size_t moved = 0;
  if (!ReadInto(title_name, 1, kTitleScreenSize, moved)) return 0;
  if (moved < kTitleScreenSize) {
    ReportFailure(Failure::kRead);
    return 0;
  }
  for (int position = 1; position <= kTitleScreenSize; ++position) {
    uint8_t& cell = Workspace[position];
    if (cell == 7 || cell == 8 || cell == 10 || cell == 13) cell = ' ';
  }
  std::copy(CreditLine.begin(), CreditLine.end(), &Workspace[kCreditLinePosition]);
  Workspace[kTitleTextEndPosition] = 0;
  Workspace[kNoteAreaStart - 1] = kEndMark;

  WriteLine("Type in filename of note file (e.g. c:\\tunmil\\lied.ntz)");
  std::string note_name = ReadFileName();
  if (!ReadInto(note_name, kNoteAreaStart, kMaxOutputNotes, moved)) return 0;
  if (moved == 0) {
    ReportFailure(Failure::kRead);
    return 0;
  }
  ClampNoteCodes(kNoteAreaStart, kWorkspaceSize);
  int note_count = static_cast<int>(moved);
  Workspace[kNoteAreaStart + note_count] = kEndMark;
  return note_count;
}
