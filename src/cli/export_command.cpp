#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cli/export_formats.h"
#include "cli/subcommand.h"
#include "cli/validators.h"
#include "exchange/arduino_sketch.h"
#include "exchange/rtttl_writer.h"

namespace {

const ExportFormat* FindFormat(const std::string& name) {
  for (const ExportFormat& format : ExportFormats()) {
    if (format.name == name) return &format;
  }
  return nullptr;
}

// A format that needs an input the command line lacks, or is given one it does not read.
void CheckInput(const ExportFormat& format, ExportInput input, bool given, std::string_view needed,
                std::string_view refused) {
  std::string format_name(format.name);
  if (input == ExportInput::kRequired && !given) {
    throw CLI::ValidationError("export " + format_name + " needs " + std::string(needed));
  }
  if (input == ExportInput::kNone && given) {
    throw CLI::ValidationError("export " + format_name + " takes no " + std::string(refused));
  }
}

// The options that only some formats take, each listed in their own_options.
constexpr std::string_view kOwnOptions[] = {"--name",  "--pin",   "--basic",   "--tempo",
                                            "--meter", "--exact", "--quantize"};

bool TakesOption(const ExportFormat& format, std::string_view option) {
  std::string_view options = format.own_options;
  while (!options.empty()) {
    const size_t space = std::min(options.find(' '), options.size());
    if (options.substr(0, space) == option) return true;
    options.remove_prefix(std::min(space + 1, options.size()));
  }
  return false;
}

// N/D: the meter of the bars, such as 3/4 or 6/8.
CLI::Validator MeterText(Meter& meter) {
  return CLI::Validator(
      [&meter](std::string& value) {
        const size_t slash = value.find('/');
        auto number = [](std::string_view digits) {
          if (digits.empty() || digits.size() > 2 ||
              digits.find_first_not_of("0123456789") != std::string_view::npos) {
            return 0;
          }
          return std::stoi(std::string(digits));
        };
        if (slash != std::string::npos) {
          const int beats = number(std::string_view(value).substr(0, slash));
          const int beat_type = number(std::string_view(value).substr(slash + 1));
          if (beats >= 1 && beats <= 16 &&
              (beat_type == 2 || beat_type == 4 || beat_type == 8 || beat_type == 16)) {
            meter = {beats, beat_type};
            return std::string();
          }
        }
        return "'" + value + "' is not a meter: N/D, N from 1 to 16 beats of 1/D, D 2, 4, 8 or 16";
      },
      "", "Meter");
}

std::string FormatList() {
  std::string list = "Formats:\n";
  for (const ExportFormat& format : ExportFormats()) {
    std::string name(format.name);
    name.resize(std::max<size_t>(name.size(), 10), ' ');
    list += "  " + name + std::string(format.summary) + "\n";
  }
  return list;
}

}  // namespace

Subcommand AddExportCommand(CLI::App& program, const GlobalOptions&) {
  auto request = std::make_shared<ExportRequest>();
  auto format_name = std::make_shared<std::string>();
  CLI::App* command = program.add_subcommand(
      "export",
      "Write a note file as the menus D to J do, or as MIDI, MusicXML, ABC, a beep script, RTTTL, "
      "PLAY strings or an Arduino sketch");
  SetUsage(*command,
           "tunemill export FORMAT --title TITLE.SCN NOTES.NTZ -o OUT\n"
           "       tunemill export sheet|beep NOTES.NTZ -o OUT\n"
           "       tunemill export musicxml|abc NOTES.NTZ -o OUT [BEAT] [--name TITLE]\n"
           "       tunemill export midi NOTES.NTZ -o OUT [BEAT] [--quantize]\n"
           "       tunemill export rtttl NOTES.NTZ -o OUT [BEAT] [--quantize] [--name NAME]\n"
           "       tunemill export play NOTES.NTZ -o OUT [BEAT] [--quantize] [--basic]\n"
           "       tunemill export arduino NOTES.NTZ -o OUT.ino [--pin N] [--title TITLE.SCN]\n"
           "       tunemill export staff --pages N -o OUT\n"
           "       BEAT: [--tempo BPM] [--meter N/D] | --exact");

  std::vector<std::string> names;
  for (const ExportFormat& format : ExportFormats()) names.emplace_back(format.name);
  command->add_option("FORMAT", *format_name, "What to write (see Formats below)")
      ->required()
      ->check(CLI::IsMember(names));
  command->add_option("NOTES.NTZ", request->notes_name, "The note file")->check(NotEmpty());
  command->add_option("--title", request->title_name, "The title screen file")
      ->type_name("TITLE.SCN")
      ->check(NotEmpty());
  AddOutputFile(*command, request->output_name, "The file to write");
  command->add_option("--pages", request->pages, "Pages of staff paper, 1 to 32767")
      ->type_name("N")
      ->transform(Decimal())
      ->check(CLI::Range(1, 32767));
  command
      ->add_option("--pin", request->pin,
                   "arduino: the pin of the buzzer or speaker, 0 to " +
                       std::to_string(kHighestSpeakerPin) + " (default " +
                       std::to_string(kDefaultSpeakerPin) + ")")
      ->type_name("N")
      ->transform(Decimal())
      ->check(CLI::Range(0, kHighestSpeakerPin));
  command
      ->add_option("--name", request->tune_name,
                   "rtttl: the tune's name, at most 10 letters, digits and spaces; abc: its "
                   "title (by default made from the note file's name)")
      ->type_name("NAME")
      ->check(NotEmpty());
  command->add_flag("--basic", request->basic,
                    "play: a BASIC program of PLAY statements for QBasic, QB64 or PC-BASIC");
  auto meter = std::make_shared<Meter>();
  command
      ->add_option(
          "--tempo", request->beat.tempo_bpm,
          "musicxml, abc, midi, rtttl, play: the tempo in quarter notes a minute, 20 to 480, "
          "instead of the one found")
      ->type_name("BPM")
      ->transform(Decimal())
      ->check(CLI::Range(20, 480));
  command
      ->add_option_function<std::string>(
          "--meter", [request, meter](const std::string&) { request->beat.meter = *meter; },
          "musicxml, abc, midi, rtttl, play: the meter of the bars, such as 3/4 or 6/8, instead of "
          "the "
          "one found")
      ->type_name("N/D")
      ->check(MeterText(*meter));
  command->add_flag(
      "--exact", request->beat.exact,
      "musicxml, abc, midi, rtttl, play: slot-exact, a thirty-second note a slot at 240 a "
      "minute, whatever the tune's beat");
  command->add_flag("--quantize", request->beat.quantize,
                    "midi, rtttl, play: the tune's beat even when it moves notes to its grid");
  command->footer(FormatList() +
                  "\nmusicxml, abc, midi, rtttl, play: written at the tune's beat, its tempo, "
                  "meter and note values as found from where the groups start. Where that beat "
                  "does not give back the same note file, musicxml and abc move notes to its "
                  "nearest grid and say how far; midi, rtttl and play are written slot-exact "
                  "unless --quantize.\n"
                  "\nplay: every string starts with its tempo (slot-exact: T120, so that an L64 "
                  "note is one slot, 1/32 s, and every group is an exact sum of L64 to L1 notes "
                  "and their dotted forms); ML, so that it sounds its whole length; and its "
                  "octave, O3 starting with middle C. Notes outside O0 to O6 become pauses.\n");

  command->callback([command, request, format_name] {
    const ExportFormat& format = *FindFormat(*format_name);
    if (format.name == "rtttl" && !request->tune_name.empty() && !IsRtttlName(request->tune_name)) {
      throw CLI::ValidationError("--name: '" + request->tune_name +
                                 "' is not an RTTTL name: at most " +
                                 std::to_string(kRtttlNameLength) + " letters, digits and spaces");
    }
    if (request->beat.exact && (command->count("--tempo") > 0 || command->count("--meter") > 0 ||
                                request->beat.quantize)) {
      throw CLI::ValidationError(
          "--exact writes slot-exact: it takes no --tempo, --meter or --quantize");
    }
    CheckInput(format, format.title, command->count("--title") > 0, "--title TITLE.SCN", "--title");
    CheckInput(format, format.notes, command->count("NOTES.NTZ") > 0, "a note file", "note file");
    CheckInput(format, format.pages, command->count("--pages") > 0, "--pages N", "--pages");
    for (std::string_view option : kOwnOptions) {
      if (command->count(std::string(option)) > 0 && !TakesOption(format, option)) {
        throw CLI::ValidationError("export " + std::string(format.name) + " takes no " +
                                   std::string(option));
      }
    }
  });
  return {command, [request, format_name] { return FindFormat(*format_name)->run(*request); }};
}
