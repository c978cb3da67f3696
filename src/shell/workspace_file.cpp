/*
 * Reads files into the Workspace and turns each way of failing into a LoadOutcome.
 * ReadIntoWorkspace moves the raw bytes; LoadEditingNotes adds the clamping and the EndMark that
 * make them a playable sequence. Bounds are the caller's duty: `position` and `count` must stay
 * inside the array.
 */
#include "shell/workspace_file.h"

#include "platform/dos_file.h"
#include "shell/prompts.h"
#include "shell/workspace.h"

LoadOutcome ReadIntoWorkspace(const std::string& name, int position, size_t count, size_t& moved) {
  int error_number = 0;
  return ReadIntoWorkspace(name, position, count, moved, error_number);
}

LoadOutcome ReadIntoWorkspace(const std::string& name, int position, size_t count, size_t& moved,
                              int& error_number, bool* longer) {
  // The results are reset first, so a failed open leaves no values from an earlier call.
  moved = 0;
  error_number = 0;
  if (longer != nullptr) *longer = false;
  DosFile file;
  LoadOutcome outcome = LoadOutcome::kLoaded;
  if (!file.OpenRead(name)) {
    outcome = LoadOutcome::kCannotOpen;
  } else if (!file.Read(&Workspace[position], count, moved)) {
    outcome = LoadOutcome::kReadError;
  } else if (longer != nullptr && moved == count) {
    // One byte past the limit: a pipe tells its length no other way.
    uint8_t next = 0;
    size_t next_moved = 0;
    if (!file.Read(&next, 1, next_moved)) outcome = LoadOutcome::kReadError;
    *longer = next_moved != 0;
  }
  // Close is checked only after a good read, so that its result cannot replace an earlier failure.
  if (outcome == LoadOutcome::kLoaded && !file.Close()) outcome = LoadOutcome::kCloseError;
  // Taken after the close, so that a failing close can supply the reason as well.
  error_number = file.ErrorNumber();
  return outcome;
}

LoadOutcome LoadEditingNotes(const std::string& name, int& note_count, int& error_number,
                             bool* longer) {
  note_count = 0;
  size_t moved = 0;
  LoadOutcome outcome = ReadIntoWorkspace(name, 1, kWorkspaceSize, moved, error_number, longer);
  if (outcome != LoadOutcome::kLoaded) return outcome;
  if (moved == 0) return LoadOutcome::kTooShort;
  // The whole area is clamped, not just the bytes read, and before the EndMark of 144 goes in.
  ClampNoteCodes(1, kWorkspaceSize);
  note_count = static_cast<int>(moved);
  // 62515 notes put the mark at 62516, the spare last element.
  Workspace[note_count + 1] = kEndMark;
  return LoadOutcome::kLoaded;
}

void ReportLoadFailure(LoadOutcome outcome) {
  ReportFailure(outcome == LoadOutcome::kCloseError ? Failure::kWrite : Failure::kRead);
}
