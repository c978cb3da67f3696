#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "cli/output_file.h"
#include "cli/report.h"
#include "cli/subcommand.h"
#include "cli/validators.h"
#include "exchange/abc_reader.h"
#include "exchange/midi_file.h"
#include "exchange/midi_notes.h"
#include "exchange/play_reader.h"
#include "exchange/rtttl_reader.h"
#include "exchange/text_tune.h"
#include "platform/dos_file.h"
#include "shell/workspace.h"

// `tunemill import IN -o NOTES.NTZ`: a Standard MIDI File reduced to one voice, or a tune
// written as text (RTTTL, or the PLAY strings of BASIC).

namespace {

struct ImportRequest {
  std::string midi_name;  // IN, whatever its format, as messages name it
  std::string path;       // IN as given: "-" is the standard input
  std::string output_name;
  MidiImportOptions options;
  std::string from;              // --from; empty: told by the content, else by the name
  TuneReadOptions text_options;  // --tune, --voice, --legato, --cut for the text formats
};

constexpr std::string_view kMidi = "midi";

// The formats written as text. Each is one line: its name for --from, its reader in
// exchange/ (both nullptr: PLAY strings, whose reader counts the slots itself; `read_tune`
// a reader that makes the note file itself), how its content is told without --from
// (nullptr: only by --from or the name), whether a file holds several tunes for --tune to
// choose from, and the file name endings that name it.
struct TextFormat {
  std::string_view name;
  TextTuneReader read;
  TuneRead (*read_tune)(std::string_view bytes, const TuneReadOptions& options);
  bool (*looks_like)(std::string_view text);
  bool has_tunes;
  std::initializer_list<std::string_view> endings;
};
// ABC before RTTTL: "X:1" and an "L:1/8" on the next line would begin an RTTTL tune.
const TextFormat kTextFormats[] = {
    {"abc", nullptr, ReadAbc, LooksLikeAbc, true, {".abc"}},
    {"rtttl", ReadRtttl, nullptr, LooksLikeRtttl, true, {".rtttl", ".rtx"}},
    {"play", nullptr, nullptr, nullptr, false, {".bas"}},
};
constexpr std::string_view kMidiEndings[] = {".mid", ".midi", ".kar"};

// More than any tune or collection written as text needs: 62515 slots of RTTTL notes are
// under 500 kB, and 2000 tunes of a collection about as much.
constexpr size_t kMaxTextBytes = size_t{16} << 20;

// The whole file, read to its end: a pipe has no size to go by. False after reporting a
// failure.
bool ReadWholeFile(const std::string& path, const std::string& name, std::string& bytes,
                   bool may_be_text) {
  constexpr size_t kBlockSize = 64 * 1024;
  DosFile file;
  if (!file.OpenRead(path == "-" ? std::string("/dev/stdin") : DiskFileName(path))) {
    ReportFileError(name, file.ErrorNumber());
    return false;
  }
  bytes.clear();
  bool read = true;
  size_t moved = kBlockSize;
  // A read moves less than asked only at the end. What does not begin as a MIDI file is not
  // read further than a text could go: the reader says why it is refused, and /dev/zero is
  // not read forever.
  while (read && moved == kBlockSize &&
         (bytes.empty() || bytes.starts_with("MThd") ||
          (may_be_text && bytes.size() <= kMaxTextBytes))) {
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

int ImportMidiFile(const ImportRequest& request, const std::string& bytes) {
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

const TextFormat* FindTextFormat(std::string_view name) {
  for (const TextFormat& format : kTextFormats) {
    if (format.name == name) return &format;
  }
  return nullptr;
}

// The format by the file's first bytes: "" when they do not tell.
std::string_view FormatOfContent(std::string_view bytes) {
  if (bytes.starts_with("MThd")) return kMidi;
  for (const TextFormat& format : kTextFormats) {
    if (format.looks_like != nullptr && format.looks_like(bytes)) return format.name;
  }
  return "";
}

bool EndsWith(std::string_view name, std::string_view ending) {
  return name.size() >= ending.size() &&
         std::equal(ending.begin(), ending.end(), name.end() - ending.size(), [](char a, char b) {
           return a == std::tolower(static_cast<unsigned char>(b));
         });
}

// The format by the file's name: "" when it does not tell.
std::string_view FormatOfName(std::string_view name) {
  for (std::string_view ending : kMidiEndings) {
    if (EndsWith(name, ending)) return kMidi;
  }
  for (const TextFormat& format : kTextFormats) {
    for (std::string_view ending : format.endings) {
      if (EndsWith(name, ending)) return format.name;
    }
  }
  return "";
}

// A fault in a text: at FILE:LINE:COLUMN, or at FILE alone when it is the whole file's.
int ReportTextProblem(const std::string& name, int line, int column, const std::string& reason) {
  if (line == 0) return ReportFileError(name, reason);
  return ReportFileError(name + ":" + std::to_string(line) + ":" + std::to_string(column), reason);
}

int ImportTextFile(const ImportRequest& request, const TextFormat& format, std::string_view text) {
  const std::string& name = request.midi_name;
  TuneRead read;
  if (format.read_tune != nullptr) {
    read = format.read_tune(text, request.text_options);
  } else {
    TextProblem problem;
    std::optional<std::vector<TextNote>> notes =
        format.read(text, request.text_options.tune, problem);
    if (!notes) return ReportTextProblem(name, problem.line, problem.column, problem.reason);
    read = TuneReadOf(std::move(*notes), request.text_options, kWorkspaceSize);
  }
  if (!read.ok)
    return ReportTextProblem(name, read.fault.line, read.fault.column, read.fault.reason);
  for (const std::string& notice : read.notices) ReportNotice(name, notice);
  return WriteNotes(request.output_name, read.notes);
}

int ImportPlayFile(const ImportRequest& request, std::string_view text) {
  const std::string& name = request.midi_name;
  PlayImport tune = ImportPlayStrings(text);
  if (!tune.error.empty()) return ReportTextProblem(name, tune.line, tune.column, tune.error);
  if (tune.lost_count != 0) {
    ReportNotice(name, std::to_string(tune.lost_count) +
                           (tune.lost_count == 1 ? " note was" : " notes were") +
                           " too short to fill a slot (1/32 s) of their own and left out");
  }
  return WriteNotes(request.output_name, tune.notes);
}

int RunImport(const ImportRequest& request, const CLI::App& command) {
  std::string bytes;
  if (!ReadWholeFile(request.path, request.midi_name, bytes, request.from != kMidi)) {
    return kExitFailure;
  }
  std::string_view from = request.from.empty() ? FormatOfContent(bytes) : request.from;
  if (from.empty()) from = FormatOfName(request.path);
  if (from.empty()) {
    return ReportUsageError(command, request.midi_name +
                                         ": neither MIDI, ABC nor RTTTL by its content or "
                                         "name; name its format with --from midi, abc, rtttl "
                                         "or play");
  }
  const TextFormat* format = FindTextFormat(from);
  for (const char* option : {"--track", "--channel", "--transpose"}) {
    if (format != nullptr && command.count(option) > 0) {
      return ReportUsageError(
          command, std::string(option) + " is for MIDI files, and " + request.midi_name + " is " +
                       (request.from.empty() ? "read as " : "") + std::string(format->name));
    }
  }
  if (!request.text_options.tune.empty() && (format == nullptr || !format->has_tunes)) {
    return ReportUsageError(command, "--tune chooses among the tunes of an RTTTL or ABC file");
  }
  if (command.count("--voice") > 0 && (format == nullptr || format->name != "abc")) {
    return ReportUsageError(command, "--voice chooses among the voices of an ABC tune");
  }
  if (format == nullptr) return ImportMidiFile(request, bytes);
  if (format->read == nullptr && format->read_tune == nullptr && command.count("--legato") > 0) {
    return ReportUsageError(command, "--legato is for MIDI, ABC and RTTTL files, and " +
                                         request.midi_name +
                                         " is read as PLAY strings, whose ML joins notes");
  }
  if (format->read == nullptr && format->read_tune == nullptr && command.count("--cut") > 0) {
    return ReportUsageError(command, "--cut is for MIDI and RTTTL files, and " + request.midi_name +
                                         " is read as PLAY strings");
  }
  if (bytes.size() > kMaxTextBytes) {
    return ReportFileError(request.midi_name,
                           "more than 16 MiB, too long for a tune written as text");
  }
  if (format->read == nullptr && format->read_tune == nullptr) {
    return ImportPlayFile(request, bytes);
  }
  return ImportTextFile(request, *format, bytes);
}

}  // namespace

Subcommand AddImportCommand(CLI::App& program, const GlobalOptions&) {
  auto request = std::make_shared<ImportRequest>();
  CLI::App* command = program.add_subcommand(
      "import",
      "Turn a MIDI file (format 0 or 1), an ABC tune, an RTTTL tune or PLAY strings into a note "
      "file of one voice");
  SetUsage(*command,
           "tunemill import IN.mid -o NOTES.NTZ [--track N] [--channel N] "
           "[--transpose SEMITONES] [--cut]\n"
           "       tunemill import IN.abc -o NOTES.NTZ [--tune N|TITLE] [--voice N] [--legato] "
           "[--cut]\n"
           "       tunemill import IN.rtttl -o NOTES.NTZ [--tune N|NAME] [--legato] [--cut]\n"
           "       tunemill import IN -o NOTES.NTZ --from play\n"
           "       tunemill import IN -o NOTES.NTZ --from midi|abc|rtttl|play [OPTIONS]");
  AddInputFile(*command, "IN", request->midi_name,
               "The MIDI, ABC, RTTTL or PLAY file; - for standard input");
  AddOutputFile(*command, request->output_name, "The note file to write", "NOTES.NTZ");
  std::vector<std::string> formats = {std::string(kMidi)};
  for (const TextFormat& format : kTextFormats) formats.emplace_back(format.name);
  command
      ->add_option("--from", request->from,
                   "The format of IN: midi, abc, rtttl or play (BASIC's PLAY strings, raw or as "
                   "the PLAY \"...\" statements of a program); by default a file that begins "
                   "with MThd is MIDI, a text with an X: line and a K: line ABC, and a text of "
                   "three ':'-separated sections RTTTL; where the content does not tell, the "
                   "name's ending: .mid .midi .kar, .abc, .rtttl .rtx, .bas")
      ->type_name("FORMAT")
      ->check(CLI::IsMember(formats));
  command
      ->add_option("--tune", request->text_options.tune,
                   "RTTTL and ABC: the tune of a file of several to take, by its number (from "
                   "1 in RTTTL, X: in ABC) or its name (T: in ABC); by default the first")
      ->type_name("N|NAME")
      ->check(NotEmpty());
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
  command
      ->add_option("--voice", request->text_options.voice,
                   "ABC: the voice (V:) to take, numbered from 1 in the order the voices first "
                   "hold notes; by default the first")
      ->type_name("N")
      ->transform(Decimal())
      ->check(CLI::Range(1, 1000));
  command->add_flag("--legato", request->text_options.legato,
                    "Join a note to the note of the same pitch right after it, as one long "
                    "note, instead of ending it a slot early so that it is heard again");
  command->add_flag("--cut", request->options.cut,
                    "Keep the first 62515 slots of a longer tune instead of failing");
  command->footer(
      "At each 1/32 s slot the note file holds the highest note sounding at the slot's middle "
      "on the chosen tracks and channels, or the rest code 143. Notes out of the note codes' "
      "range are moved by whole octaves into it.\n"
      "RTTTL is read as it circulates: the dot before or after the octave, any case, blanks "
      "and line breaks, d=4, o=6 and b=63 where the defaults leave them out; a4 is A 440 "
      "(code 57), p a rest.\n"
      "ABC is read as ABC 2.1 writes one voice: a chord gives its highest note, repeats and "
      "endings are played out, grace notes, decorations, chord symbols and lyrics are left "
      "out.\n"
      "RTTTL and ABC: a note followed at once by the same pitch ends a slot early, a rest of "
      "one slot, so that the speaker strikes it again; --legato joins them instead.\n"
      "PLAY strings start at T120 O4 L4 MN as in BASIC, O3 starting with middle C; MN keeps "
      "the last 1/8 of each note silent and MS the last 1/4, pauses are the rest code 143.\n");
  return {command, [request, command] {
            request->text_options.cut = request->options.cut;
            request->path = request->midi_name;
            if (request->path == "-") request->midi_name = "standard input";
            return RunImport(*request, *command);
          }};
}
