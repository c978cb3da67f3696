/*
 * Loads titles and notes for the subcommands and turns each failed outcome into a message and a
 * false result. The loaders get the name as DiskFileName gives it, while messages show it as the
 * user typed it. LoadOutputLayout builds on LoadTitle and stops there if the title fails, so one
 * failure is reported and not two.
 */
#include "cli/inputs.h"

#include <string>

#include "cli/report.h"
#include "shell/load_for_output.h"
#include "shell/workspace_file.h"

namespace {

// 1920 bytes are 24 rows of 80 cells.
constexpr std::string_view kShortTitle = "not a title screen: it has fewer than 1920 bytes";
constexpr std::string_view kEmptyNotes = "empty note file";

// A tune longer than the Workspace takes is cut, and the user is told: the output would
// otherwise be shorter than the tune without a word.
void ReportCut(const std::string& notes_name, bool longer, int kept_count) {
  if (!longer) return;
  ReportNotice(notes_name, "only the first " + std::to_string(kept_count) +
                               " notes are used: the file holds more");
}

}  // namespace

bool LoadTitle(const std::string& title_name) {
  int error_number = 0;
  LoadOutcome outcome = LoadTitleForOutput(DiskFileName(title_name), error_number);
  if (outcome == LoadOutcome::kLoaded) return true;
  ReportLoadError(title_name, outcome, error_number, kShortTitle);
  return false;
}

// note_count is to be relied on only when the result is true.
bool LoadOutputLayout(const std::string& title_name, const std::string& notes_name,
                      int& note_count) {
  if (!LoadTitle(title_name)) return false;
  int error_number = 0;
  bool longer = false;
  LoadOutcome outcome =
      LoadNotesForOutput(DiskFileName(notes_name), note_count, error_number, &longer);
  if (outcome != LoadOutcome::kLoaded) {
    ReportLoadError(notes_name, outcome, error_number, kEmptyNotes);
    return false;
  }
  // A cut tune is still a success: the user gets a notice, and the kept count goes back to the
  // caller.
  ReportCut(notes_name, longer, note_count);
  return true;
}

bool LoadEditingLayout(const std::string& notes_name, int& note_count) {
  int error_number = 0;
  bool longer = false;
  LoadOutcome outcome =
      LoadEditingNotes(DiskFileName(notes_name), note_count, error_number, &longer);
  if (outcome == LoadOutcome::kLoaded) {
    ReportCut(notes_name, longer, note_count);
    return true;
  }
  ReportLoadError(notes_name, outcome, error_number, kEmptyNotes);
  return false;
}
