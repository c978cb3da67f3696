#include "platform/console.h"
#include "platform/dos_file.h"
#include "platform/machine.h"
#include "shell/commands.h"
#include "shell/prompts.h"
#include "shell/workspace.h"
#include "timing/capture_loop.h"

namespace {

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

bool SaveRecording(const std::string& name, int slot_count) {
  DosFile file;
  if (!file.CreateReplacing(name)) return false;
  size_t moved = 0;
  // On a failed write the file is left unclosed: its destructor throws the unfinished
  // replacement away and the old file stays as it was.
  if (!file.Write(&Workspace[1], static_cast<size_t>(slot_count), moved) ||
      moved != static_cast<size_t>(slot_count)) {
    return false;
  }
  return file.Close();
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
  // There is no way back to the menu without saving: a failure asks again, with no message.
  for (;;) {
    ClearScreen();
    WriteLine("Type in filename to save \"notes\" to (e.g. c:\\tunmil\\lied.ntz)");
    WriteLine("Press ENTER to save \"notes\" in !!!!!!!!.NTZ");
    if (SaveRecording(ReadFileName(kDefaultNoteFileName), slot_count)) return;
  }
}
