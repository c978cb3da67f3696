#include "codegen/note_runs.h"

#include "shell/workspace.h"

bool NextNoteRun(int& position, NoteRun& run) {
  // The last position the Workspace has, which only ever holds the EndMark of a full NoteArea.
  constexpr int kLastPosition = kWorkspaceSize + 1;
  if (position > kLastPosition || Workspace[position] == kEndMark) return false;
  int end = position;
  while (end < kLastPosition && Workspace[end + 1] == Workspace[end]) ++end;
  run.code = Workspace[position];
  run.slot_count = end - position + 1;
  position = end + 1;
  return true;
}
