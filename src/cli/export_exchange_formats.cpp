#include <sys/stat.h>

#include <algorithm>
#include <span>
#include <string>

#include "cli/export_formats.h"
#include "cli/inputs.h"
#include "cli/output_file.h"
#include "cli/report.h"
#include "exchange/note_groups.h"
#include "exchange/tune_format.h"
#include "platform/dos_file.h"
#include "shell/workspace.h"

// The formats other music programs read: a note file of up to 62515 slots, loaded and
// clamped as the sheet-music listing loads it.

namespace {

// The notes at positions 1.. of the editing layout; false after reporting a failure. A tune
// of rests alone is refused: MIDI, PLAY strings and the players of the others hold no tune
// without a note, and a file that nothing reads back is no export.
bool LoadNotes(const ExportRequest& request, std::span<const uint8_t>& notes) {
  int note_count = 0;
  if (!LoadEditingLayout(request.notes_name, note_count)) return false;
  notes = std::span<const uint8_t>(&Workspace[1], static_cast<size_t>(note_count));
  if (std::none_of(notes.begin(), notes.end(),
                   [](uint8_t code) { return code <= kHighestAudibleCode; })) {
    ReportFileError(request.notes_name,
                    "the note file holds rests alone: there is no tune to write");
    return false;
  }
  return true;
}

// Executable wherever it is readable, as chmod +x makes it, before it is in place. Only a
// regular file: standard output or a device such as /dev/null keeps its mode.
void MakeExecutable(DosFile& file) {
  struct stat info {};
  int fd = file.Descriptor();
  if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    ::fchmod(fd, (info.st_mode & 07777) | (info.st_mode & 0444) >> 2);
  }
}

}  // namespace

int ExportTune(const TuneWriter& writer, const ExportRequest& request) {
  TuneWriteOptions options{request.notes_name, request.tune_name, request.pin, request.basic};
  options.beat = request.beat;
  // The title first: the notes take the same positions of the Workspace.
  if (writer.takes_title && !request.title_name.empty()) {
    if (!LoadTitle(request.title_name)) return kExitFailure;
    options.title_cells.assign(reinterpret_cast<const char*>(&Workspace[1]), kTitleScreenSize);
  }
  std::span<const uint8_t> notes;
  if (!LoadNotes(request, notes)) return kExitFailure;
  const TuneWritten written = writer.write(notes, options);
  for (const std::string& notice : written.notices) ReportNotice(request.notes_name, notice);
  const bool executable = writer.executable && request.output_name != "-";
  return WriteOutput(request.output_name, [&written, executable](DosFile& file) {
    if (executable) MakeExecutable(file);
    return file.WriteText(written.bytes);
  });
}
