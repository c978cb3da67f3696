#include <memory>
#include <string>
#include <vector>

#include "cli/output_file.h"
#include "cli/report.h"
#include "cli/subcommand.h"
#include "cli/validators.h"
#include "exchange/midi_file.h"
#include "exchange/midi_notes.h"
#include "platform/dos_file.h"

// `tunemill import IN.mid -o NOTES.NTZ`: a Standard MIDI File reduced to one voice.

namespace {

struct ImportRequest {
  std::string midi_name;
  std::string output_name;
  MidiImportOptions options;
};

// The whole file, read to its end: a pipe has no size to go by. False after reporting a
// failure.
bool ReadWholeFile(const std::string& name, std::string& bytes) {
  constexpr size_t kBlockSize = 64 * 1024;
  DosFile file;
  if (!file.OpenRead(DiskFileName(name))) {
    ReportFileError(name, file.ErrorNumber());
    return false;
  }
  bytes.clear();
  bool read = true;
  size_t moved = kBlockSize;
  // A read moves less than asked only at the end. What does not begin as a MIDI file is not
  // read further: the parser says why it is refused, and /dev/zero is not read forever.
  while (read && moved == kBlockSize && (bytes.empty() || bytes.starts_with("MThd"))) {
    size_t at = bytes.size();
    bytes.resize(at + kBlockSize);
    read = file.Read(reinterpret_cast<uint8_t*>(bytes.data() + at), kBlockSize, moved);
    bytes.resize(at + moved);
  }
  int error_number = file.ErrorNumber();
  if (!file.Close() || !read) {
    ReportFileError(name, read ? file.ErrorNumber() : error_number);
    return false;
  }
  return true;
}

int RunImport(const ImportRequest& request) {
  std::string bytes;
  if (!ReadWholeFile(request.midi_name, bytes)) return kExitFailure;
  MidiSong song;
  std::string problem = ParseMidiFile(bytes, song);
  if (!problem.empty()) return ReportFileError(request.midi_name, problem);
  MidiImport tune = ImportMidi(song, request.options);
  if (!tune.error.empty()) return ReportFileError(request.midi_name, tune.error);
  if (tune.moved_count != 0) {
    ReportNotice(request.midi_name, std::to_string(tune.moved_count) +
                                        (tune.moved_count == 1 ? " note" : " notes") +
                                        " moved by whole octaves into the audible range");
  }
  return WriteOutput(request.output_name, [&tune](DosFile& file) {
    size_t moved = 0;
    return file.Write(tune.notes.data(), tune.notes.size(), moved) && moved == tune.notes.size();
  });
}

}  // namespace

Subcommand AddImportCommand(CLI::App& program, const GlobalOptions&) {
  auto request = std::make_shared<ImportRequest>();
  CLI::App* command = program.add_subcommand(
      "import", "Turn a MIDI file (format 0 or 1) into a note file of one voice");
  SetUsage(*command,
           "tunemill import IN.mid -o NOTES.NTZ [--track N] [--channel N] "
           "[--transpose SEMITONES] [--cut]");
  AddInputFile(*command, "IN.mid", request->midi_name, "The MIDI file");
  AddOutputFile(*command, request->output_name, "The note file to write", "NOTES.NTZ");
  command
      ->add_option("--track", request->options.tracks,
                   "Take the notes of this track only, counted from 1 (may be repeated)")
      ->type_name("N")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->transform(Decimal())
      ->check(CLI::Range(1, 65535));
  command
      ->add_option("--channel", request->options.channels,
                   "Take the notes of this channel only, 1 to 16 (may be repeated); "
                   "by default every channel but 10, the drums")
      ->type_name("N")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->transform(Decimal())
      ->check(CLI::Range(1, 16));
  command
      ->add_option("--transpose", request->options.transpose_semitones,
                   "Move every note by this many semitones, -127 to 127")
      ->type_name("SEMITONES")
      ->transform(Decimal())
      ->check(CLI::Range(-127, 127));
  command->add_flag("--cut", request->options.cut,
                    "Keep the first 62515 slots of a longer tune instead of failing");
  command->footer(
      "At each 1/32 s slot the note file holds the highest note sounding at the slot's middle "
      "on the chosen tracks and channels, or the rest code 143. Notes out of the note codes' "
      "range are moved by whole octaves into it.\n");
  return {command, [request] { return RunImport(*request); }};
}
