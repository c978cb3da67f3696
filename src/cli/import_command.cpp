#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cli/output_file.h"
#include "cli/report.h"
#include "cli/subcommand.h"
#include "cli/validators.h"
#include "exchange/one_voice.h"
#include "exchange/text_characters.h"
#include "exchange/tune_format.h"
#include "platform/dos_file.h"

// `tunemill import IN -o NOTES.NTZ`: a Standard MIDI File reduced to one voice, or a tune
// written as text (RTTTL, or the PLAY strings of BASIC).

namespace {

struct ImportRequest {
  std::string input_name;  // IN, whatever its format
  std::string output_name;
  TuneReadOptions options;
  std::string from;            // --from; empty: told by the content
  std::string chords = "top";  // --chords, as the command line spells it
};

std::string Help(std::string_view option) { return std::string(TuneOptionHelp(option)); }

// Words joined as a sentence lists them: "A", "A and B", "A, B and C".
std::string ListOf(const std::vector<std::string_view>& words, std::string_view last_join) {
  std::string list;
  for (size_t at = 0; at < words.size(); ++at) {
    if (at > 0) list += at + 1 == words.size() ? last_join : std::string_view(", ");
    list += words[at];
  }
  return list;
}

bool Takes(const TuneReader& reader, std::string_view option) {
  return std::find(reader.options.begin(), reader.options.end(), option) != reader.options.end();
}

// The most of the file worth reading so far: a reader whose files have no length limit
// reads on only when the content is of its format, so that /dev/zero is not read forever
// while the reader that says why it is refused has what it needs.
size_t ReadLimit(std::string_view from, std::string_view bytes) {
  size_t limit = 0;
  for (const TuneReader& reader : TuneReaders()) {
    if (!from.empty() && reader.name != from) continue;
    const bool by_content = reader.sniff != nullptr && reader.sniff(bytes);
    if (reader.max_bytes != kAnyLength || by_content) limit = std::max(limit, reader.max_bytes);
  }
  return limit;
}

// The whole file, read to its end (a pipe has no size to go by) or past the length that its
// reader takes. False after reporting a failure.
bool ReadWholeFile(const std::string& name, std::string_view from, std::string& bytes) {
  constexpr size_t kBlockSize = 64 * 1024;
  DosFile file;
  if (!file.OpenRead(name == "-" ? std::string("/dev/stdin") : DiskFileName(name))) {
    ReportFileError(name == "-" ? "standard input" : name, file.ErrorNumber());
    return false;
  }
  bytes.clear();
  bool read = true;
  size_t moved = kBlockSize;
  // A read moves less than asked only at the end.
  while (read && moved == kBlockSize && (bytes.empty() || bytes.size() <= ReadLimit(from, bytes))) {
    size_t at = bytes.size();
    bytes.resize(at + kBlockSize);
    read = file.Read(reinterpret_cast<uint8_t*>(bytes.data() + at), kBlockSize, moved);
    bytes.resize(at + moved);
  }
  int error_number = file.ErrorNumber();
  if (!file.Close() || !read) {
    ReportFileError(name == "-" ? "standard input" : name,
                    read ? file.ErrorNumber() : error_number);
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

bool EndsWith(std::string_view name, std::string_view ending) {
  return name.size() >= ending.size() &&
         SameIgnoringCase(name.substr(name.size() - ending.size()), ending);
}

// The reader that --from names, or else the first whose sniffer knows the content, or else
// the one whose files end as the name does.
const TuneReader* ReaderOf(std::string_view from, std::string_view bytes, std::string_view name) {
  if (!from.empty()) return FindTuneReader(from);
  for (const TuneReader& reader : TuneReaders()) {
    if (reader.sniff != nullptr && reader.sniff(bytes)) return &reader;
  }
  for (const TuneReader& reader : TuneReaders()) {
    for (std::string_view ending : reader.name_endings) {
      if (EndsWith(name, ending)) return &reader;
    }
  }
  return nullptr;
}

// Why the content chose no reader, naming the readers that could have been chosen.
std::string UnknownFormat(const std::string& name) {
  std::vector<std::string_view> sniffed;
  std::vector<std::string_view> names;
  for (const TuneReader& reader : TuneReaders()) {
    if (reader.sniff != nullptr) sniffed.push_back(reader.words);
    names.push_back(reader.name);
  }
  return name + ": neither " + ListOf(sniffed, " nor ") +
         " by its content or name; name its format with --from " + ListOf(names, " or ");
}

// Why `option` is refused for the file that `reader` reads; "" when it is not.
std::string RefusedOption(const CLI::App& command, const ImportRequest& request,
                          const TuneReader& reader, const TuneOption& option) {
  const std::string name(option.name);
  if (command.get_option_no_throw(name) == nullptr || command.count(name) == 0 ||
      Takes(reader, option.name)) {
    return "";
  }
  if (!option.purpose.empty()) return name + " " + std::string(option.purpose);
  std::vector<std::string_view> takers;
  for (const TuneReader& other : TuneReaders()) {
    if (Takes(other, option.name)) takers.push_back(other.words);
  }
  const std::string reader_name =
      option.names_reader_by_words
          ? "read as " + std::string(reader.words)
          : (request.from.empty() ? "read as " : "") + std::string(reader.name);
  return name + " is for " + ListOf(takers, " and ") + " files, and " + request.input_name +
         " is " + reader_name;
}

// A fault at FILE:LINE:COLUMN, or at FILE alone when it is the whole file's.
int ReportFault(const std::string& name, const TuneFault& fault) {
  if (fault.line == 0) return ReportFileError(name, fault.reason);
  return ReportFileError(
      name + ":" + std::to_string(fault.line) + ":" + std::to_string(fault.column), fault.reason);
}

// A usage line for each reader, with the options it takes and no others: --from is needed
// only where the content cannot tell the format.
std::string UsageLines(const CLI::App& command) {
  std::string usage;
  for (const TuneReader& reader : TuneReaders()) {
    if (!usage.empty()) usage += "\n       ";
    const std::string from = "--from " + std::string(reader.name);
    usage += "tunemill import IN -o NOTES.NTZ " + (reader.sniff ? "[" + from + "]" : from);
    for (std::string_view name : reader.options) {
      const CLI::Option* option = command.get_option_no_throw(std::string(name));
      // The value's name without the checks that --help adds to it ("N:INT in [1 - 16]").
      const std::string type = option != nullptr ? option->get_type_name() : "";
      const std::string value = type.substr(0, type.find(':'));
      usage += " [" + std::string(name) + (value.empty() ? "" : " " + value) + "]";
    }
  }
  return usage;
}

int RunImport(const ImportRequest& request, const CLI::App& command) {
  std::string bytes;
  if (!ReadWholeFile(request.input_name, request.from, bytes)) return kExitFailure;
  const std::string name = request.input_name == "-" ? "standard input" : request.input_name;
  const TuneReader* reader = ReaderOf(request.from, bytes, name);
  if (reader == nullptr) return ReportUsageError(command, UnknownFormat(name));
  for (const TuneOption& option : TuneOptions()) {
    std::string refusal = RefusedOption(command, request, *reader, option);
    if (!refusal.empty()) return ReportUsageError(command, refusal);
  }
  if (bytes.size() > reader->max_bytes) return ReportFileError(name, reader->too_long);
  if (command.count("--arpeggio-slots") > 0 && request.chords != "arpeggio") {
    return ReportUsageError(command, "--arpeggio-slots is for --chords arpeggio");
  }
  TuneReadOptions options = request.options;
  options.chords = ChordRuleOf(request.chords).value_or(ChordRule::Top);
  TuneRead tune = reader->read(bytes, options);
  if (!tune.ok) return ReportFault(name, tune.fault);
  for (const std::string& notice : tune.notices) ReportNotice(name, notice);
  return WriteNotes(request.output_name, tune.notes);
}

}  // namespace

Subcommand AddImportCommand(CLI::App& program, const GlobalOptions&) {
  auto request = std::make_shared<ImportRequest>();
  CLI::App* command = program.add_subcommand(
      "import",
      "Turn a MIDI file (format 0 or 1), a MusicXML score, an ABC tune, an RTTTL tune or PLAY "
      "strings into a note file of one voice");
  AddInputFile(*command, "IN", request->input_name,
               "The MIDI, MusicXML, ABC, RTTTL or PLAY file; - for standard input");
  AddOutputFile(*command, request->output_name, "The note file to write", "NOTES.NTZ");
  std::vector<std::string> formats;
  for (const TuneReader& reader : TuneReaders()) formats.emplace_back(reader.name);
  command
      ->add_option("--from", request->from,
                   "The format of IN: midi, musicxml, abc, rtttl or play (BASIC's PLAY strings, "
                   "raw or as the PLAY \"...\" statements of a program); by default a file that "
                   "begins with MThd is MIDI, a <score-partwise> or <score-timewise> or a zip of "
                   "one is MusicXML, a text with an X: line and a K: line ABC, and a text of "
                   "three ':'-separated sections RTTTL; where the content does not tell, the "
                   "name's ending: .mid .midi .kar, .musicxml .mxl .xml, .abc, .rtttl .rtx, .bas")
      ->type_name("FORMAT")
      ->check(CLI::IsMember(formats));
  command->add_option("--tune", request->options.tune, Help("--tune"))
      ->type_name("N|NAME")
      ->check(NotEmpty());
  command->add_option("--track", request->options.tracks, Help("--track"))
      ->type_name("N")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->transform(Decimal())
      ->check(CLI::Range(1, 65535));
  command->add_option("--channel", request->options.channels, Help("--channel"))
      ->type_name("N")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->transform(Decimal())
      ->check(CLI::Range(1, 16));
  command->add_option("--transpose", request->options.transpose_semitones, Help("--transpose"))
      ->type_name("SEMITONES")
      ->transform(Decimal())
      ->check(CLI::Range(-127, 127));
  command->add_option("--part", request->options.part, Help("--part"))
      ->type_name("N|NAME")
      ->check(NotEmpty());
  command->add_option("--voice", request->options.voice, Help("--voice"))
      ->type_name("N|all")
      ->check(NotEmpty());
  command->add_option("--chords", request->chords, Help("--chords"))
      ->type_name("RULE")
      ->check(CLI::IsMember(ChordRuleNames()));
  command->add_option("--arpeggio-slots", request->options.arpeggio_slots, Help("--arpeggio-slots"))
      ->type_name("N")
      ->transform(Decimal())
      ->check(CLI::Range(1, 64));
  command->add_flag("--legato", request->options.legato, Help("--legato"));
  command->add_flag("--cut", request->options.cut, Help("--cut"));
  SetUsage(*command, UsageLines(*command));
  std::string about;
  for (const TuneReader& reader : TuneReaders()) about += reader.about;
  command->footer(about);
  return {command, [request, command] { return RunImport(*request, *command); }};
}
