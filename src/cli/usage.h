#pragma once

#include <CLI/CLI.hpp>
#include <string>

// The usage lines of the program and its subcommands, and the usage errors that show them.
// Kept apart from the command line's parsing so that the subcommands, which set their own
// usage, and the command line, which adds them, do not call each other.

// The usage line(s) shown at the top of the command's --help and after a usage error,
// without the leading "Usage: ".
void SetUsage(CLI::App& command, std::string usage);
// A usage error found only once the command runs, such as an input whose format it cannot
// tell: the message and the command's usage on standard error, as for CLI11's own. Gives
// the exit status 2.
int ReportUsageError(const CLI::App& command, const std::string& message);

// CLI11's help with our own usage lines, which name the files the way the man page does.
class UsageFormatter : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App* app, std::string name) const override;
};
