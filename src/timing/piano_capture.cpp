#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/dos_file.h"
#include "platform/machine.h"
#include "shell/commands.h"
#include "shell/prompts.h"
#include "shell/workspace.h"
#include "timing/capture_loop.h"

namespace {

constexpr std::string_view kLeaveUnsavedLine =
    "Press ENTER to leave \"piano\" mode without saving \"notes\"";

// A slot's end must be told to a millisecond: a clock with coarser steps (a kernel without
// high-resolution timers, at 100 or 250 Hz) cannot place the keys in their slots.
constexpr int64_t kCoarsestClockNs = 1'000'000;

void ReportTooSlow() {
  Bell();
  WriteLine();
  WriteLine("Sorry, your system appears to be too slow to run \"piano\" mode.");
  WriteLine("Please use the \"note\" editor to compose music.");
  WriteLine("Press ENTER to continue.");
  WaitForEnter();
}

// True once the file is written; otherwise `error_number` holds the system's reason.
bool SaveRecording(const std::string& name, int slot_count, int& error_number) {
  DosFile file;
  size_t moved = 0;
  // On a failed write the file is left unclosed: its destructor throws the unfinished
  // replacement away and the old file stays as it was.
  bool saved = file.CreateReplacing(name, DosFile::Replacement::kSameFile) &&
               file.Write(&Workspace[1], static_cast<size_t>(slot_count), moved) &&
               moved == static_cast<size_t>(slot_count) && file.Close();
  error_number = file.ErrorNumber();
  if (!saved && error_number == 0) error_number = EIO;  // a short write without a reason
  return saved;
}

// One line above the prompt: what failed and why, in the words of the system.
void ShowSaveFailure(const std::string& name, int error_number) {
  const std::string reason = std::strerror(error_number);
  const std::string start = "Error writing ";
  const size_t room = 79 - std::min<size_t>(79, start.size() + 2 + reason.size());
  Bell();
  WriteLine(start + name.substr(0, room) + ": " + reason);
}

}  // namespace

void PianoCapture() {
  ClearScreen();
  WriteLine("Press ESC to leave \"piano\" mode [this may occur automatically]");
  Present();

  if (ClockResolutionNs() > kCoarsestClockNs) {
    ReportTooSlow();
    return;
  }
  KeyPort& port = *Machine().key_port;
  port.Start();
  int slot_count = CaptureLoop();
  port.Stop();

  ClampNoteCodes(1, slot_count);
  // The prompt comes back until a file has been written. A failure is told, with the
  // system's reason, above it. Once the default file itself has failed, ENTER alone leaves
  // without saving, so that a place where nothing can be written is never a trap.
  std::string failed_name;
  int error_number = 0;
  bool default_failed = false;
  for (;;) {
    ClearScreen();
    if (error_number != 0) ShowSaveFailure(failed_name, error_number);
    WriteLine("Type in filename to save \"notes\" to (e.g. c:\\tunmil\\lied.ntz)");
    if (default_failed) {
      WriteLine(kLeaveUnsavedLine);
    } else {
      WriteLine("Press ENTER to save \"notes\" in !!!!!!!!.NTZ");
    }
    std::string name = ReadFileName(default_failed ? std::string_view() : kDefaultNoteFileName);
    if (name.empty()) return;  // the recording is given up
    if (SaveRecording(name, slot_count, error_number)) return;
    failed_name = name;
    if (name == kDefaultNoteFileName) default_failed = true;
  }
}
