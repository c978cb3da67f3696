#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>

#include "cli/global_options.h"
// Every subcommand sets its usage lines, and some report usage errors of their own.
#include "cli/usage.h"

// How the subcommands hook into the command line. Each lives in a file of its own with one
// Add...Command function that defines its CLI::App below the program's and gives what it does
// once its arguments are parsed. Checks that CLI11 cannot express go into the subcommand's
// callback and throw CLI::ValidationError, so that they are reported like CLI11's own
// usage errors.

struct Subcommand {
  CLI::App* app = nullptr;
  // Runs once the arguments are parsed and checked; gives the exit status, 0 or 1.
  std::function<int()> run;
};

Subcommand AddExportCommand(CLI::App& program, const GlobalOptions& globals);
Subcommand AddInfoCommand(CLI::App& program, const GlobalOptions& globals);
Subcommand AddPlayCommand(CLI::App& program, const GlobalOptions& globals);
Subcommand AddRenderCommand(CLI::App& program, const GlobalOptions& globals);
Subcommand AddImportCommand(CLI::App& program, const GlobalOptions& globals);
Subcommand AddDoctorCommand(CLI::App& program, const GlobalOptions& globals);
