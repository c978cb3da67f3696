#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/report.h"
#include "cli/subcommand.h"
#include "cli/usage.h"
#include "platform/exit_guard.h"
#include "platform/machine.h"

namespace {

constexpr const char* kVersionText = "tunemill (TUNEMILL) " TUNEMILL_VERSION;

// The command the arguments had reached when the error was found.
const CLI::App& DeepestCommand(const CLI::App& program) {
  const CLI::App* command = &program;
  while (!command->get_subcommands().empty()) command = command->get_subcommands().front();
  return *command;
}

void AddGlobalOptions(CLI::App& program, GlobalOptions& globals) {
  std::vector<std::string> words;
  for (const auto& [word, kind] : kSpeakerKindWords) words.emplace_back(word);
  program
      .add_option_function<std::string>(
          "--speaker",
          [&globals](const std::string& word) { globals.speaker = ParseSpeakerKind(word); },
          "What plays the music: auto (the sound card, silent without one), card, beeper (the "
          "machine's own PC speaker) or off; overrides TUNEMILL_SPEAKER. Given alone, it "
          "starts the interactive program")
      ->type_name("KIND")
      ->check(CLI::IsMember(words))
      // As in GNU tools, the last one given counts: an alias can be overridden.
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// An option that the command does not know, if one was left over first: what follows "--"
// are no options, whatever they look like.
std::optional<std::string> UnknownOption(const CLI::App& command) {
  std::vector<std::string> extras = command.remaining();
  if (extras.empty() || extras.front() == "--" || extras.front() == "-" ||
      !extras.front().starts_with('-')) {
    return std::nullopt;
  }
  return extras.front();
}

}  // namespace

namespace {

int RunCommand(int argc, char** argv);

}  // namespace

int RunCommandLine(int argc, char** argv) {
  const int status = RunCommand(argc, argv);
  // What a command leaves in the buffer is written only now, and a full disk shows only
  // here: that is a failure too, as in GNU tools.
  if (std::fflush(stdout) != 0) {
    ReportFileError("standard output", errno);
    return kExitFailure;
  }
  return status;
}

namespace {

int RunCommand(int argc, char** argv) {
  // Names on the command line are the system's own, and its FIFOs wait for their peer.
  Machine().cp437_file_names = false;
  Machine().fifos_wait_for_peer = true;

  CLI::App program(
      "Compose music for the PC speaker: with no arguments, the interactive "
      "program; with a command, its work from the command line.",
      "tunemill");
  program.formatter(std::make_shared<UsageFormatter>());
  SetUsage(program,
           "tunemill\n"
           "       tunemill COMMAND [OPTIONS] [ARGS]\n"
           "       tunemill --help | --version");
  program.set_version_flag("--version", kVersionText, "Show the version and exit");

  // A global option is defined here, into a member of GlobalOptions, before the subcommands
  // are added; it is given before the command's name.
  GlobalOptions globals;
  AddGlobalOptions(program, globals);

  // One line per subcommand, each in a file of its own (cli/<name>_command.cpp).
  // clang-format off
  std::vector<Subcommand> subcommands = {
      AddExportCommand(program, globals),
      AddPlayCommand(program, globals),
      AddRenderCommand(program, globals),
      AddInfoCommand(program, globals),
      AddImportCommand(program, globals),
      AddDoctorCommand(program, globals),
  };
  // clang-format on

  // Set only now, as subcommands take these over from the program when they are added.
  program.footer("Run 'tunemill COMMAND --help' for the options of a command.\n");
  // An unknown command and an unknown option before the command are reported here, in
  // words a user knows, rather than as CLI11's "a subcommand is required".
  std::string unknown_command;
  program.add_option("COMMAND", unknown_command)->group("");
  program.allow_extras();

  errno = 0;
  try {
    program.parse(argc, argv);
  } catch (const CLI::Success& done) {
    // CLI11 flushes --version and --help itself, so a failed write shows only as the
    // stream's error, and errno still holds its reason.
    const int status = program.exit(done);
    if (std::ferror(stdout) || std::cout.fail()) {
      return ReportFileError("standard output", errno != 0 ? errno : EIO);
    }
    return status;
  } catch (const CLI::ParseError& error) {
    // CLI11 checks what is missing before what is too much; the unknown option is the
    // mistake to name, as what seems missing is often the option's misspelt name.
    // An option before the command comes first, whatever the command then lacks.
    for (const CLI::App* command : {&std::as_const(program), &DeepestCommand(program)}) {
      if (std::optional<std::string> option = UnknownOption(*command)) {
        return ReportUsageError(*command, "unrecognized option '" + *option + "'");
      }
    }
    return ReportUsageError(DeepestCommand(program), error.what());
  }
  if (std::optional<std::string> option = UnknownOption(program)) {
    return ReportUsageError(program, "unrecognized option '" + *option + "'");
  }
  if (!unknown_command.empty()) {
    return ReportUsageError(program, "unknown command '" + unknown_command + "'");
  }
  // Ctrl-C or a kill while a command writes must not leave its temporary file behind.
  InstallExitSignalHandlers();
  for (const Subcommand& subcommand : subcommands) {
    if (subcommand.app->parsed()) return subcommand.run();
  }
  return ReportUsageError(program, "a command is required");
}

}  // namespace

std::optional<GlobalOptions> InteractiveOptions(int argc, char** argv) {
  GlobalOptions globals;
  if (argc <= 1) return globals;
  // Anything this does not take whole (a command, --help, a mistake) is left to
  // RunCommandLine, which says what is wrong with it.
  CLI::App program;
  AddGlobalOptions(program, globals);
  try {
    program.parse(argc, argv);
  } catch (const CLI::Error&) {
    return std::nullopt;
  }
  return globals;
}
