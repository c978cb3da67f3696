#include <memory>
#include <string>
#include <vector>

#include "cli/output_file.h"
#include "cli/report.h"
#include "cli/subcommand.h"
#include "cli/validators.h"
#include "exchange/midi_file.h"
#include "exchange/midi_notes.h"
#include "exchange/musicxml_reader.h"
#include "exchange/one_voice.h"
#include "exchange/play_reader.h"
#include "exchange/rtttl_reader.h"
#include "exchange/text_tune.h"
#include "platform/dos_file.h"
#include "shell/workspace.h"

// `tunemill import IN -o NOTES.NTZ`: a Standard MIDI File reduced to one voice, or a tune
// written as text (RTTTL, or the PLAY strings of BASIC).

namespace {

struct ImportRequest {
  std::string midi_name;  // IN, whatever its format
  std::string output_name;
  MidiImportOptions options;
  std::string from;   // --from; empty: told by the content
  std::string tune;   // --tune; empty: the first
  std::string part;   // --part; empty: the first of pitched notes
  std::string voice;  // --voice; empty: the part's first
  std::string chords = "top";
  int arpeggio_slots = 1;
  bool legato = false;
};

constexpr std::string_view kMidi = "midi";
constexpr std::string_view kMusicXml = "musicxml";

struct ChordRuleName {
  std::string_view name;
  ChordRule rule;
};
constexpr ChordRuleName kChordRules[] = {
    {"top", ChordRule::Top},
    {"bottom", ChordRule::Bottom},
    {"newest", ChordRule::Newest},
    {"arpeggio", ChordRule::Arpeggio},
};

ChordRule ChordRuleOf(std::string_view name) {
  for (const ChordRuleName& rule : kChordRules) {
    if (rule.name == name) return rule.rule;
  }
  return ChordRule::Top;
}

// The formats written as text. Each is one line: its name for --from, its reader in
// exchange/ (nullptr: PLAY strings, whose reader counts the slots itself), how its content is
// told without --from (nullptr: only by --from), and whether a file holds several tunes for
// --tune to choose from.
struct TextFormat {
  std::string_view name;
  TextTuneReader read;
  bool (*looks_like)(std::string_view text);
  bool has_tunes;
};
constexpr TextFormat kTextFormats[] = {
    {"rtttl", ReadRtttl, LooksLikeRtttl, true},
    {"play", nullptr, nullptr, false},
};

// More than any tune or collection written as text needs: 62515 slots of RTTTL notes are
// under 500 kB, and 2000 tunes of a collection about as much.
constexpr size_t kMaxTextBytes = size_t{16} << 20;
// A score is read further: the MusicXML reader refuses what is larger than it takes.
constexpr size_t kMaxScoreBytes = (size_t{64} << 20) + 1;

bool MayBeScore(std::string_view bytes) {
  return bytes.starts_with("PK") || bytes.starts_with("<") || bytes.starts_with("\xEF\xBB\xBF<");
}

// The whole file, read to its end: a pipe has no size to go by. False after reporting a
// failure.
bool ReadWholeFile(const std::string& name, std::string& bytes, bool may_be_text) {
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
  // read further than a text could go: the reader says why it is refused, and /dev/zero is
  // not read forever.
  while (read && moved == kBlockSize &&
         (bytes.empty() || bytes.starts_with("MThd") ||
          (may_be_text && bytes.size() <= kMaxTextBytes) ||
          (MayBeScore(bytes) && bytes.size() <= kMaxScoreBytes))) {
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
  for (const std::string& line : tune.notices) ReportNotice(request.midi_name, line);
  return WriteNotes(request.output_name, tune.notes);
}

// A fault in a text: at FILE:LINE:COLUMN, or at FILE alone when it is the whole file's.
int ReportTextProblem(const std::string& name, int line, int column, const std::string& reason) {
  if (line == 0) return ReportFileError(name, reason);
  return ReportFileError(name + ":" + std::to_string(line) + ":" + std::to_string(column), reason);
}

int ImportMusicXmlFile(const ImportRequest& request, const std::string& bytes) {
  TuneReadOptions options;
  options.part = request.part;
  options.voice = request.voice;
  options.transpose_semitones = request.options.transpose_semitones;
  options.cut = request.options.cut;
  options.chords = ChordRuleOf(request.chords);
  options.arpeggio_slots = request.arpeggio_slots;
  options.legato = request.legato;
  TuneRead tune = ReadMusicXml(bytes, options);
  const std::string& name = request.midi_name;
  if (!tune.ok)
    return ReportTextProblem(name, tune.fault.line, tune.fault.column, tune.fault.reason);
  for (const std::string& line : tune.notices) ReportNotice(name, line);
  return WriteNotes(request.output_name, tune.notes);
}

const TextFormat* FindTextFormat(std::string_view name) {
  for (const TextFormat& format : kTextFormats) {
    if (format.name == name) return &format;
  }
  return nullptr;
}

// The format by the file's first bytes, else by its name: "" when neither tells.
std::string_view FormatOfContent(std::string_view bytes, std::string_view name) {
  if (bytes.starts_with("MThd")) return kMidi;
  if (LooksLikeMusicXml(bytes)) return kMusicXml;
  for (std::string_view extension : {".musicxml", ".mxl", ".xml"}) {
    if (name.ends_with(extension)) return kMusicXml;
  }
  for (const TextFormat& format : kTextFormats) {
    if (format.looks_like != nullptr && format.looks_like(bytes)) return format.name;
  }
  return "";
}

int ImportTextFile(const ImportRequest& request, const TextFormat& format, std::string_view text) {
  const std::string& name = request.midi_name;
  TextProblem problem;
  std::optional<std::vector<TextNote>> notes = format.read(text, request.tune, problem);
  if (!notes) return ReportTextProblem(name, problem.line, problem.column, problem.reason);
  int64_t lost_slot_count = 0;
  const std::vector<uint8_t> slots = NoteFileOf(*notes, kWorkspaceSize, lost_slot_count);
  if (lost_slot_count > 0 && !request.options.cut) {
    return ReportFileError(name, "the tune is " + std::to_string(kWorkspaceSize + lost_slot_count) +
                                     " slots long, more than the " +
                                     std::to_string(kWorkspaceSize) +
                                     " of a note file (--cut keeps the first)");
  }
  return WriteNotes(request.output_name, slots);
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
  if (!ReadWholeFile(request.midi_name, bytes, request.from != kMidi)) return kExitFailure;
  std::string_view from =
      request.from.empty() ? FormatOfContent(bytes, request.midi_name) : request.from;
  if (from.empty()) {
    return ReportUsageError(command, request.midi_name +
                                         ": neither MIDI, MusicXML nor RTTTL by its content; "
                                         "name its format with --from midi, musicxml, rtttl or "
                                         "play");
  }
  const std::string read_as = (request.from.empty() ? "read as " : "") + std::string(from);
  for (const char* option : {"--part", "--voice"}) {
    if (from != kMusicXml && command.count(option) > 0) {
      return ReportUsageError(command, std::string(option) + " is for MusicXML scores, and " +
                                           request.midi_name + " is " + read_as);
    }
  }
  for (const char* option : {"--chords", "--arpeggio-slots", "--legato"}) {
    if (from != kMusicXml && from != kMidi && command.count(option) > 0) {
      return ReportUsageError(command, std::string(option) +
                                           " is for MIDI files and MusicXML scores, and " +
                                           request.midi_name + " is " + read_as);
    }
  }
  if (command.count("--arpeggio-slots") > 0 && request.chords != "arpeggio") {
    return ReportUsageError(command, "--arpeggio-slots is for --chords arpeggio");
  }
  if (from == kMusicXml) {
    for (const char* option : {"--track", "--channel", "--tune"}) {
      if (command.count(option) > 0) {
        return ReportUsageError(command, std::string(option) + " is not for MusicXML scores, and " +
                                             request.midi_name + " is " + read_as +
                                             ": --part and --voice choose the notes");
      }
    }
    return ImportMusicXmlFile(request, bytes);
  }
  const TextFormat* format = FindTextFormat(from);
  for (const char* option : {"--track", "--channel", "--transpose"}) {
    if (format != nullptr && command.count(option) > 0) {
      return ReportUsageError(
          command, std::string(option) + " is for MIDI files, and " + request.midi_name + " is " +
                       (request.from.empty() ? "read as " : "") + std::string(format->name));
    }
  }
  if (!request.tune.empty() && (format == nullptr || !format->has_tunes)) {
    return ReportUsageError(command, "--tune chooses among the tunes of an RTTTL file");
  }
  if (format == nullptr) {
    ImportRequest midi = request;
    midi.options.one_voice = {ChordRuleOf(request.chords), request.arpeggio_slots, request.legato};
    return ImportMidiFile(midi, bytes);
  }
  if (format->read == nullptr && command.count("--cut") > 0) {
    return ReportUsageError(command, "--cut is for MIDI and RTTTL files, and " + request.midi_name +
                                         " is read as PLAY strings");
  }
  if (bytes.size() > kMaxTextBytes) {
    return ReportFileError(request.midi_name,
                           "more than 16 MiB, too long for a tune written as text");
  }
  if (format->read == nullptr) return ImportPlayFile(request, bytes);
  return ImportTextFile(request, *format, bytes);
}

}  // namespace

Subcommand AddImportCommand(CLI::App& program, const GlobalOptions&) {
  auto request = std::make_shared<ImportRequest>();
  CLI::App* command = program.add_subcommand(
      "import",
      "Turn a MIDI file (format 0 or 1), a MusicXML score, an RTTTL tune or PLAY strings into a "
      "note file of one voice");
  SetUsage(*command,
           "tunemill import IN.mid -o NOTES.NTZ [--track N] [--channel N] "
           "[--transpose SEMITONES] [--cut]\n"
           "       tunemill import SCORE.musicxml|SCORE.mxl -o NOTES.NTZ [--part N|NAME] "
           "[--voice N|all]\n"
           "       tunemill import IN.mid|SCORE -o NOTES.NTZ [--chords top|bottom|newest|arpeggio] "
           "[--arpeggio-slots N] [--legato]\n"
           "       tunemill import IN.rtttl -o NOTES.NTZ [--tune N|NAME] [--cut]\n"
           "       tunemill import IN -o NOTES.NTZ --from play\n"
           "       tunemill import IN -o NOTES.NTZ --from midi|rtttl|play [OPTIONS]");
  AddInputFile(*command, "IN", request->midi_name, "The MIDI, MusicXML, RTTTL or PLAY file");
  AddOutputFile(*command, request->output_name, "The note file to write", "NOTES.NTZ");
  std::vector<std::string> formats = {std::string(kMidi), std::string(kMusicXml)};
  for (const TextFormat& format : kTextFormats) formats.emplace_back(format.name);
  command
      ->add_option("--from", request->from,
                   "The format of IN: midi, musicxml (text or .mxl), rtttl or play (BASIC's PLAY "
                   "strings, raw or as the PLAY \"...\" statements of a program); by default a "
                   "file that begins with MThd is MIDI, a <score-partwise> or <score-timewise> "
                   "or a zip of one is MusicXML (so is a file named .musicxml, .mxl or .xml), "
                   "and a text of three ':'-separated sections is RTTTL")
      ->type_name("FORMAT")
      ->check(CLI::IsMember(formats));
  command
      ->add_option("--tune", request->tune,
                   "RTTTL: the tune of a file of several (one a line) to take, by its number "
                   "from 1 or its name; by default the first")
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
      ->add_option("--part", request->part,
                   "MusicXML: the part to take, by its number from 1 or its name; by default the "
                   "first part with pitched notes (percussion is never read)")
      ->type_name("N|NAME")
      ->check(NotEmpty());
  command
      ->add_option("--voice", request->voice,
                   "MusicXML: the voice of the part to take, by its number, or all of them; by "
                   "default the part's first voice")
      ->type_name("N|all")
      ->check(NotEmpty());
  command
      ->add_option("--chords", request->chords,
                   "MIDI, MusicXML: what sounds where several notes do: top (the highest, the "
                   "default), bottom (the lowest), newest (the note that began last) or arpeggio "
                   "(the notes in turn, lowest first)")
      ->type_name("RULE")
      ->check(CLI::IsMember({"top", "bottom", "newest", "arpeggio"}));
  command
      ->add_option("--arpeggio-slots", request->arpeggio_slots,
                   "With --chords arpeggio: how many 1/32 s slots each note sounds in turn, 1 to "
                   "64; by default 1")
      ->type_name("N")
      ->transform(Decimal())
      ->check(CLI::Range(1, 64));
  command->add_flag(
      "--legato", request->legato,
      "MIDI, MusicXML: join a note to the same pitch that follows at once, instead of "
      "ending it a slot early so that it is heard again");
  command->add_flag("--cut", request->options.cut,
                    "Keep the first 62515 slots of a longer tune instead of failing");
  command->footer(
      "At each 1/32 s slot the note file holds the note sounding at the slot's middle that "
      "--chords chooses, on the chosen tracks and channels or of the chosen part and voice, or "
      "the rest code 143. A note followed at once by the same pitch ends a slot early, unless "
      "--legato. Notes out of the note codes' range are moved by whole octaves into it.\n"
      "MusicXML is played as written out: ties joined, repeats, endings, D.C., D.S., Fine and "
      "To Coda taken, tempo from the score (120 a quarter until the first mark), transposing "
      "instruments at their sounding pitch; grace and cue notes are left out.\n"
      "RTTTL is read as it circulates: the dot before or after the octave, any case, blanks "
      "and line breaks, d=4, o=6 and b=63 where the defaults leave them out; a4 is A 440 "
      "(code 57), p a rest.\n"
      "PLAY strings start at T120 O4 L4 MN as in BASIC, O3 starting with middle C; MN keeps "
      "the last 1/8 of each note silent and MS the last 1/4, pauses are the rest code 143.\n");
  return {command, [request, command] { return RunImport(*request, *command); }};
}
