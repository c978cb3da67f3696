#include <sys/stat.h>

#include <filesystem>
#include <span>
#include <string>

#include "cli/export_formats.h"
#include "cli/inputs.h"
#include "cli/output_file.h"
#include "cli/report.h"
#include "exchange/beep_script.h"
#include "exchange/midi_notes.h"
#include "exchange/musicxml.h"
#include "exchange/play_strings.h"
#include "platform/dos_file.h"
#include "shell/workspace.h"

// The formats other music programs read: a note file of up to 62515 slots, loaded and
// clamped as the sheet-music listing loads it.

namespace {

// The notes at positions 1.. of the editing layout; false after reporting a failure.
bool LoadNotes(const ExportRequest& request, std::span<const uint8_t>& notes) {
  int note_count = 0;
  if (!LoadEditingLayout(request.notes_name, note_count)) return false;
  notes = std::span<const uint8_t>(&Workspace[1], static_cast<size_t>(note_count));
  return true;
}

// The note file's name without its folder: the title of the tune in the other program.
std::string TuneName(const ExportRequest& request) {
  return std::filesystem::path(request.notes_name).filename().string();
}

void ReportDropped(const ExportRequest& request, int dropped_count, const char* what) {
  if (dropped_count == 0) return;
  ReportNotice(request.notes_name, std::to_string(dropped_count) +
                                       (dropped_count == 1 ? " group " : " groups ") + what +
                                       " written as silence");
}

int WriteText(const ExportRequest& request, const std::string& text) {
  return WriteOutput(request.output_name, [&text](DosFile& file) { return file.WriteText(text); });
}

}  // namespace

int ExportMidiFile(const ExportRequest& request) {
  std::span<const uint8_t> notes;
  if (!LoadNotes(request, notes)) return kExitFailure;
  MidiExport midi = ExportMidi(notes, TuneName(request));
  ReportDropped(request, midi.dropped_count, "above MIDI note 127 (code 115)");
  return WriteText(request, midi.bytes);
}

int ExportMusicXmlFile(const ExportRequest& request) {
  std::span<const uint8_t> notes;
  if (!LoadNotes(request, notes)) return kExitFailure;
  MusicXmlExport score = ExportMusicXml(notes, TuneName(request));
  ReportDropped(request, score.dropped_count, "above octave 9, which MusicXML cannot spell,");
  return WriteText(request, score.text);
}

int ExportBeepScript(const ExportRequest& request) {
  std::span<const uint8_t> notes;
  if (!LoadNotes(request, notes)) return kExitFailure;
  const std::string script = BeepScript(notes, TuneName(request));
  const bool to_file = request.output_name != "-";
  return WriteOutput(request.output_name, [&script, to_file](DosFile& file) {
    // Executable wherever it is readable, as chmod +x makes it, before it is in place. Only
    // a regular file: standard output or a device such as /dev/null keeps its mode.
    struct stat info {};
    int fd = file.Descriptor();
    if (to_file && fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
      ::fchmod(fd, (info.st_mode & 07777) | (info.st_mode & 0444) >> 2);
    }
    return file.WriteText(script);
  });
}

int ExportPlayFile(const ExportRequest& request) {
  std::span<const uint8_t> notes;
  if (!LoadNotes(request, notes)) return kExitFailure;
  PlayExport play = ExportPlayStrings(notes);
  ReportDropped(request, play.dropped_count, "outside PLAY's octaves O0 to O6 (codes 12 to 95)");
  return WriteText(request, request.basic ? PlayBasicProgram(play.strings, TuneName(request))
                                          : PlayStringsText(play.strings));
}
