#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/report.h"
#include "cli/subcommand.h"
#include "platform/machine.h"

namespace {

constexpr const char* kVersionText = "tunemill (TUNEMILL) " TUNEMILL_VERSION;

std::map<const CLI::App*, std::string>& UsageTexts() {
  static std::map<const CLI::App*, std::string> texts;
  return texts;
}

std::string UsageOf(const CLI::App& command) {
  auto found = UsageTexts().find(&command);
  return found != UsageTexts().end() ? "Usage: " + found->second + "\n" : std::string();
}

// CLI11's help with our own usage lines, which name the files the way the man page does.
class UsageFormatter : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App* app, std::string name) const override {
    std::string usage = UsageOf(*app);
    return usage.empty() ? CLI::Formatter::make_usage(app, name) : usage + "\n";
  }
};

// The command the arguments had reached when the error was found.
const CLI::App& DeepestCommand(const CLI::App& program) {
  const CLI::App* command = &program;
  while (!command->get_subcommands().empty()) command = command->get_subcommands().front();
  return *command;
}

int UsageError(const CLI::App& command, const std::string& message) {
  std::fprintf(stderr, "tunemill: %s\n%s", message.c_str(), UsageOf(command).c_str());
  return kExitUsage;
}

}  // namespace

void SetUsage(CLI::App& command, std::string usage) { UsageTexts()[&command] = std::move(usage); }

int RunCommandLine(int argc, char** argv) {
  // Names on the command line are the system's own.
  Machine().cp437_file_names = false;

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

  GlobalOptions globals;
  // Global options go here, before the subcommands are added.

  std::vector<Subcommand> subcommands = {
      AddExportCommand(program, globals),
      AddPlayCommand(program, globals),
      AddRenderCommand(program, globals),
      AddInfoCommand(program, globals),
      AddImportCommand(program, globals),
  };

  // Set only now, as subcommands take these over from the program when they are added.
  program.footer("Run 'tunemill COMMAND --help' for the options of a command.\n");
  // An unknown command and an unknown option before the command are reported here, in
  // words a user knows, rather than as CLI11's "a subcommand is required".
  std::string unknown_command;
  program.add_option("COMMAND", unknown_command)->group("");
  program.allow_extras();

  try {
    program.parse(argc, argv);
  } catch (const CLI::Success& done) {
    return program.exit(done);
  } catch (const CLI::ParseError& error) {
    return UsageError(DeepestCommand(program), error.what());
  }
  std::vector<std::string> extras = program.remaining();
  bool option_first = !extras.empty() && extras.front().starts_with('-');
  if (option_first) return UsageError(program, "unrecognized option '" + extras.front() + "'");
  if (!unknown_command.empty()) {
    return UsageError(program, "unknown command '" + unknown_command + "'");
  }
  for (const Subcommand& subcommand : subcommands) {
    if (subcommand.app->parsed()) return subcommand.run();
  }
  return UsageError(program, "a command is required");
}
