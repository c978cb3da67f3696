#include <memory>
#include <string>
#include <vector>

#include "cli/output_file.h"
#include "cli/report.h"
#include "cli/subcommand.h"
#include "cli/validators.h"
#include "exchange/midi_file.h"
#include "exchange/midi_notes.h"
#include "exchange/play_reader.h"
#include "platform/dos_file.h"

// `tunemill import IN -o NOTES.NTZ`: a Standard MIDI File reduced to one voice, or the
// PLAY strings of BASIC (--from play).

namespace {

struct ImportRequest {
  std::string midi_name;
  std::string output_name;
  MidiImportOptions options;
  std::string from = "midi";
};

// PLAY strings of a whole tune take some hundred kilobytes; a file far beyond that is not
// read to its end.
constexpr size_t kPlayFileMaxBytes = 16 * 1024 * 1024;

// The whole file, read to its end: a pipe has no size to go by. False after reporting a
// failure.
bool ReadWholeFile(const std::string& name, bool midi, std::string& bytes) {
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
  // read further, nor PLAY strings past their limit: the reader says why it is refused, and
  // /dev/zero is not read forever.
  auto wanted = [&] {
    return midi ? bytes.empty() || bytes.starts_with("MThd") : bytes.size() <= kPlayFileMaxBytes;
  };
  while (read && moved == kBlockSize && wanted()) {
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

int WriteNotes(const std::string& name, const std::vector<uint8_t>& notes) {
  return WriteOutput(name, [&notes](DosFile& file) {
    size_t moved = 0;
    return file.Write(notes.data(), notes.size(), moved) && moved == notes.size();
  });
}

int RunPlayImport(const ImportRequest& request) {
  std::string text;
  if (!ReadWholeFile(request.midi_name, false, text)) return kExitFailure;
  if (text.size() > kPlayFileMaxBytes) {
    return ReportFileError(request.midi_name, "too big for PLAY strings (more than 16 MiB)");
  }
  PlayImport tune = ImportPlayStrings(text);
  if (!tune.error.empty()) {
    std::string where = request.midi_name;
    if (tune.line != 0) {
      where += ":" + std::to_string(tune.line) + ":" + std::to_string(tune.column);
    }
    return ReportFileError(where, tune.error);
  }
  if (tune.lost_count != 0) {
    ReportNotice(request.midi_name,
                 std::to_string(tune.lost_count) +
                     (tune.lost_count == 1 ? " note was" : " notes were") +
                     " too short to fill a slot (1/32 s) of their own and left out");
  }
  return WriteNotes(request.output_name, tune.notes);
}

int RunImport(const ImportRequest& request) {
  if (request.from == "play") return RunPlayImport(request);
  std::string bytes;
  if (!ReadWholeFile(request.midi_name, true, bytes)) return kExitFailure;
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
  return WriteNotes(request.output_name, tune.notes);
}

}  // namespace

Subcommand AddImportCommand(CLI::App& program, const GlobalOptions&) {
  auto request = std::make_shared<ImportRequest>();
  CLI::App* command = program.add_subcommand(
      "import", "Turn a MIDI file (format 0 or 1) or PLAY strings into a note file of one voice");
  SetUsage(*command,
           "tunemill import IN.mid -o NOTES.NTZ [--track N] [--channel N] "
           "[--transpose SEMITONES] [--cut]\n"
           "       tunemill import IN -o NOTES.NTZ --from play");
  AddInputFile(*command, "IN", request->midi_name, "The file to read");
  command
      ->add_option("--from", request->from,
                   "What IN holds: midi (the default) or play, BASIC's PLAY strings, raw or as "
                   "the PLAY \"...\" statements of a program")
      ->type_name("FORMAT")
      ->check(CLI::IsMember({"midi", "play"}));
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
      "range are moved by whole octaves into it.\n\n"
      "PLAY strings start at T120 O4 L4 MN as in BASIC, O3 starting with middle C; MN keeps "
      "the last 1/8 of each note silent and MS the last 1/4, pauses are the rest code 143.\n");
  command->callback([command, request] {
    if (request->from == "midi") return;
    for (const char* option : {"--track", "--channel", "--transpose", "--cut"}) {
      if (command->count(option) > 0) {
        throw CLI::ValidationError(std::string(option) + " is for MIDI files only");
      }
    }
  });
  return {command, [request] { return RunImport(*request); }};
}
