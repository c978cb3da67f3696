/*
 * Prompt and failure-report helpers, linked by CurrentFileName: ReadFileName stores the name there
 * and ReportFailure prints it, so a later prompt replaces the name a report would show.
 */
#include "shell/prompts.h"

#include "platform/console.h"

std::string CurrentFileName;

void WriteAt(int column, int row, std::string_view text) {
  GoTo(column, row);
  Write(text);
}

std::string ReadFileName(std::string_view default_name) {
  std::string name = ReadLine(kFileNameLength);
  if (name.empty()) name = default_name;
  CurrentFileName = name;
  return name;
}

void ReportFailure(Failure failure) {
  Bell();
  WriteLine(failure == Failure::kRead ? "Error reading" : "Error writing");
  WriteLine(CurrentFileName);
  WriteLine("Press ENTER to continue.");
  WaitForEnter();
}
