/*
 * Declares the export command in two stages that share one ExportRequest. While CLI11 parses, each
 * option's value is checked on its own and stored; then a callback checks the arguments against
 * the chosen format, which decides what inputs and options it needs or refuses. Mistakes in either
 * stage leave the parse as CLI11 errors, before the returned run function loads or writes
 * anything. That function looks the format up again by name and passes on the filled request.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cli/export_formats.h"
#include "cli/subcommand.h"
#include "cli/validators.h"
#include "exchange/arduino_sketch.h"
#include "exchange/tune_format.h"

namespace {

// The pointer leads into the table behind ExportFormats(), not to a copy. Callers dereference it
// unchecked, which holds because FORMAT is required and IsMember admits just the names in that
// same table.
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
  // kOptional meets neither test, so arduino passes with or without --title. With kRequired and
  // nothing given, sheet fails as "export sheet needs a note file".
  if (input == ExportInput::kRequired && !given) {
    throw CLI::ValidationError("export " + format_name + " needs " + std::string(needed));
  }
  if (input == ExportInput::kNone && given) {
    throw CLI::ValidationError("export " + format_name + " takes no " + std::string(refused));
  }
}

bool TakesOption(const ExportFormat& format, std::string_view option) {
  std::span<const std::string_view> options = OwnOptions(format);
  return std::find(options.begin(), options.end(), option) != options.end();
}

// N/D: the meter of the bars, such as 3/4 or 6/8.
CLI::Validator MeterText(Meter& meter) {
  // A CLI11 validator answers with an empty string when the text is good and with the message
  // otherwise. This one also stores the parsed meter through the reference, so the Meter must
  // outlive the parse.
  return CLI::Validator(
      [&meter](std::string& value) {
        const size_t slash = value.find('/');
        // 0 stands for anything but one or two digits, and both ranges below exclude it. The
        // length limit also keeps stoi from overflowing. In "3/4/4" the part after the first slash
        // is "4/4", which gives 0, so the text is refused.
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

std::string Help(std::string_view option) { return std::string(TuneOptionHelp(option)); }

std::string FormatList() {
  std::string list = "Formats:\n";
  for (const ExportFormat& format : ExportFormats()) {
    std::string name(format.name);
    // Pads to ten columns: "midi" gets six spaces, "musicxml" two. The max keeps a longer name
    // from being cut.
    name.resize(std::max<size_t>(name.size(), 10), ' ');
    list += "  " + name + std::string(format.summary) + "\n";
  }
  return list;
}

}  // namespace

Subcommand AddExportCommand(CLI::App& program, const GlobalOptions&) {
  // Shared, since the options write through these during the parse, after this function has
  // returned; the lambdas below hold copies that keep both objects alive.
  auto request = std::make_shared<ExportRequest>();
  auto format_name = std::make_shared<std::string>();
  CLI::App* command = program.add_subcommand(
      "export",
      "Write a note file as the menus D to J do, or as MIDI, MusicXML, ABC, a beep script, RTTTL, "
      "PLAY strings or an Arduino sketch");
  SetUsage(
      *command,
      "tunemill export FORMAT --title TITLE.SCN NOTES.NTZ -o OUT\n"
      "       tunemill export sheet|beep NOTES.NTZ -o OUT\n"
      "       tunemill export musicxml NOTES.NTZ -o OUT [--tempo BPM] [--meter N/D] [--exact]\n"
      "       tunemill export abc NOTES.NTZ -o OUT [--name TITLE] [--tempo BPM] [--meter N/D] "
      "[--exact]\n"
      "       tunemill export midi NOTES.NTZ -o OUT [--tempo BPM] [--meter N/D] [--exact] "
      "[--quantize]\n"
      "       tunemill export rtttl NOTES.NTZ -o OUT [--name NAME] [--tempo BPM] [--meter N/D] "
      "[--exact] [--quantize]\n"
      "       tunemill export play NOTES.NTZ -o OUT [--basic] [--tempo BPM] [--meter N/D] "
      "[--exact] [--quantize]\n"
      "       tunemill export arduino NOTES.NTZ -o OUT.ino [--pin N] [--title TITLE.SCN]\n"
      "       tunemill export staff --pages N -o OUT");

  std::vector<std::string> names;
  for (const ExportFormat& format : ExportFormats()) names.emplace_back(format.name);
  command->add_option("FORMAT", *format_name, "What to write (see Formats below)")
      ->required()
      ->check(CLI::IsMember(names));
  // Not marked required, as staff reads no note file; the callback asks for it by format.
  command->add_option("NOTES.NTZ", request->notes_name, "The note file")->check(NotEmpty());
  command->add_option("--title", request->title_name, "The title screen file")
      ->type_name("TITLE.SCN")
      ->check(NotEmpty());
  AddOutputFile(*command, request->output_name, "The file to write");
  // transform puts Decimal ahead of the Range check, so the range sees the text Decimal leaves.
  command->add_option("--pages", request->pages, "Pages of staff paper, 1 to 32767")
      ->type_name("N")
      ->transform(Decimal())
      ->check(CLI::Range(1, 32767));
  command->add_option("--pin", request->pin, Help("--pin"))
      ->type_name("N")
      ->transform(Decimal())
      ->check(CLI::Range(0, kHighestSpeakerPin));
  command->add_option("--name", request->tune_name, Help("--name"))
      ->type_name("NAME")
      ->check(NotEmpty());
  command->add_flag("--basic", request->basic, Help("--basic"));
  auto meter = std::make_shared<Meter>();
  command->add_option("--tempo", request->beat.tempo_bpm, Help("--tempo"))
      ->type_name("BPM")
      ->transform(Decimal())
      ->check(CLI::Range(20, 480));
  // CLI11 runs the check before the option's function, so MeterText has already filled *meter when
  // it is copied here. Capturing the shared pointer also keeps alive the Meter that the validator
  // refers to.
  command
      ->add_option_function<std::string>(
          "--meter", [request, meter](const std::string&) { request->beat.meter = *meter; },
          Help("--meter"))
      ->type_name("N/D")
      ->check(MeterText(*meter));
  command->add_flag("--exact", request->beat.exact, Help("--exact"));
  command->add_flag("--quantize", request->beat.quantize, Help("--quantize"));
  std::string footer = FormatList();
  for (const TuneWriter& writer : TuneWriters()) {
    if (!writer.about.empty()) footer += "\n" + std::string(writer.about);
  }
  command->footer(footer);

  command->callback([command, request, format_name] {
    const ExportFormat& format = *FindFormat(*format_name);
    // Counts, not values, tell whether an option was given: a --tempo equal to the default still
    // conflicts.
    if (request->beat.exact && (command->count("--tempo") > 0 || command->count("--meter") > 0 ||
                                request->beat.quantize)) {
      throw CLI::ValidationError(
          "--exact writes slot-exact: it takes no --tempo, --meter or --quantize");
    }
    CheckInput(format, format.title, command->count("--title") > 0, "--title TITLE.SCN", "--title");
    CheckInput(format, format.notes, command->count("NOTES.NTZ") > 0, "a note file", "note file");
    CheckInput(format, format.pages, command->count("--pages") > 0, "--pages N", "--pages");
    // The options that only some formats take: those of the exchange's table that export has.
    for (const TuneOption& option : TuneOptions()) {
      const std::string name(option.name);
      // count throws for a name the command does not define, so the null test must come first.
      if (command->get_option_no_throw(name) != nullptr && command->count(name) > 0 &&
          !TakesOption(format, option.name)) {
        throw CLI::ValidationError("export " + std::string(format.name) + " takes no " + name);
      }
    }
    // A name is checked by the writer that takes it: an RTTTL name and an ABC title differ.
    if (format.writer != nullptr && format.writer->name_problem != nullptr &&
        command->count("--name") > 0) {
      // The name is in place by now, as CLI11 stores the options' values before it runs the
      // command's callback.
      const std::string problem = format.writer->name_problem(request->tune_name);
      if (!problem.empty()) throw CLI::ValidationError("--name: " + problem);
    }
  });
  return {command,
          [request, format_name] { return RunExport(*FindFormat(*format_name), *request); }};
}
