#include "shell/workspace_file.h"

#include "platform/dos_file.h"
#include "shell/prompts.h"
#include "shell/workspace.h"

LoadOutcome ReadIntoWorkspace(const std::string& name, int position, size_t count, size_t& moved) {
  moved = 0;
  DosFile file;
  if (!file.OpenRead(name)) return LoadOutcome::kCannotOpen;
  if (!file.Read(&Workspace[position], count, moved)) return LoadOutcome::kReadError;
  return file.Close() ? LoadOutcome::kLoaded : LoadOutcome::kCloseError;
}

void ReportLoadFailure(LoadOutcome outcome) {
  ReportFailure(outcome == LoadOutcome::kCloseError ? Failure::kWrite : Failure::kRead);
}
