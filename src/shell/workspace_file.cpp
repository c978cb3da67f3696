#include "shell/workspace_file.h"

#include "platform/dos_file.h"
#include "shell/prompts.h"
#include "shell/workspace.h"

LoadOutcome ReadIntoWorkspace(const std::string& name, int position, size_t count, size_t& moved) {
  int error_number = 0;
  return ReadIntoWorkspace(name, position, count, moved, error_number);
}

LoadOutcome ReadIntoWorkspace(const std::string& name, int position, size_t count, size_t& moved,
                              int& error_number) {
  moved = 0;
  error_number = 0;
  DosFile file;
  LoadOutcome outcome = LoadOutcome::kLoaded;
  if (!file.OpenRead(name)) {
    outcome = LoadOutcome::kCannotOpen;
  } else if (!file.Read(&Workspace[position], count, moved)) {
    outcome = LoadOutcome::kReadError;
  } else if (!file.Close()) {
    outcome = LoadOutcome::kCloseError;
  }
  error_number = file.ErrorNumber();
  return outcome;
}

void ReportLoadFailure(LoadOutcome outcome) {
  ReportFailure(outcome == LoadOutcome::kCloseError ? Failure::kWrite : Failure::kRead);
}
