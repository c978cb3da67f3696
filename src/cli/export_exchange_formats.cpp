#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "cli/export_formats.h"
#include "cli/inputs.h"
#include "cli/output_file.h"
#include "cli/report.h"
#include "exchange/abc_writer.h"
#include "exchange/arduino_sketch.h"
#include "exchange/beep_script.h"
#include "exchange/midi_notes.h"
#include "exchange/musicxml.h"
#include "exchange/play_strings.h"
#include "exchange/rtttl_writer.h"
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

// What the beat did to the tune, when it moved notes to its grid.
void ReportBeat(const ExportRequest& request, const std::string& notice) {
  if (!notice.empty()) ReportNotice(request.notes_name, notice);
}

int WriteText(const ExportRequest& request, const std::string& text) {
  return WriteOutput(request.output_name, [&text](DosFile& file) { return file.WriteText(text); });
}

}  // namespace

int ExportMidiFile(const ExportRequest& request) {
  std::span<const uint8_t> notes;
  if (!LoadNotes(request, notes)) return kExitFailure;
  MidiExport midi = ExportMidi(notes, TuneName(request), request.beat);
  ReportDropped(request, midi.dropped_count, "above MIDI note 127 (code 115)");
  ReportBeat(request, midi.beat_notice);
  return WriteText(request, midi.bytes);
}

int ExportMusicXmlFile(const ExportRequest& request) {
  std::span<const uint8_t> notes;
  if (!LoadNotes(request, notes)) return kExitFailure;
  MusicXmlExport score = ExportMusicXml(notes, TuneName(request), request.beat);
  ReportDropped(request, score.dropped_count, "above octave 9, which MusicXML cannot spell,");
  ReportBeat(request, score.beat_notice);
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

int ExportArduinoFile(const ExportRequest& request) {
  // The title first: the notes take the same positions of the Workspace.
  std::string title_cells;
  if (!request.title_name.empty()) {
    if (!LoadTitle(request.title_name)) return kExitFailure;
    title_cells.assign(reinterpret_cast<const char*>(&Workspace[1]), kTitleScreenSize);
  }
  std::span<const uint8_t> notes;
  if (!LoadNotes(request, notes)) return kExitFailure;
  ArduinoSketch sketch = ExportArduinoSketch(notes, TuneName(request), request.pin, title_cells);
  ReportDropped(request, sketch.dropped_count, "below 31 Hz, which tone() cannot play,");
  if (sketch.table_bytes > kUnoTableBytes) {
    ReportNotice(request.notes_name, "the melody table takes " +
                                         std::to_string(sketch.table_bytes) +
                                         " bytes, more than the " + std::to_string(kUnoTableBytes) +
                                         " that fit beside the sketch in an Arduino Uno's flash");
  }
  return WriteText(request, sketch.text);
}

int ExportRtttlFile(const ExportRequest& request) {
  std::span<const uint8_t> notes;
  if (!LoadNotes(request, notes)) return kExitFailure;
  const std::string name =
      request.tune_name.empty() ? RtttlNameOf(request.notes_name) : request.tune_name;
  RtttlExport tune = ExportRtttl(notes, name, request.beat);
  if (tune.octave_shift != 0) {
    const int octaves = std::abs(tune.octave_shift) / 12;
    ReportNotice(request.notes_name,
                 std::string("moved ") + (tune.octave_shift > 0 ? "up " : "down ") +
                     std::to_string(octaves) + (octaves == 1 ? " octave" : " octaves") +
                     " into octaves 4 to 7, which RTTTL players agree on");
  }
  ReportDropped(request, tune.dropped_count, "still outside octaves 4 to 7");
  ReportBeat(request, tune.beat_notice);
  return WriteText(request, tune.line);
}

int ExportPlayFile(const ExportRequest& request) {
  std::span<const uint8_t> notes;
  if (!LoadNotes(request, notes)) return kExitFailure;
  PlayExport play = ExportPlayStrings(notes, request.beat);
  ReportDropped(request, play.dropped_count, "outside PLAY's octaves O0 to O6 (codes 12 to 95)");
  ReportBeat(request, play.beat_notice);
  return WriteText(request, request.basic ? PlayBasicProgram(play.strings, TuneName(request))
                                          : PlayStringsText(play.strings));
}

int ExportAbcFile(const ExportRequest& request) {
  std::span<const uint8_t> notes;
  if (!LoadNotes(request, notes)) return kExitFailure;
  const std::string title = request.tune_name.empty()
                                ? std::filesystem::path(request.notes_name).stem().string()
                                : request.tune_name;
  AbcExport tune = ExportAbc(notes, title, request.beat);
  ReportBeat(request, tune.beat_notice);
  return WriteText(request, tune.text);
}
