#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/report.h"
#include "cli/subcommand.h"
#include "keyport/key_source_check.h"
#include "platform/machine.h"
#include "platform/printer_check.h"
#include "sound/beeper_check.h"
#include "sound/sound_card_check.h"
#include "terminal/terminal_check.h"

// `tunemill doctor`: why something does not work here. One line a check, "ok" and what was
// found, or "no" with what is wrong and what to do about it; exit 1 when any check is not ok.

namespace {

std::vector<HostCheck> AllChecks() {
  std::vector<HostCheck> checks{CheckSoundCard(),
                                CheckBeeper("/", STDOUT_FILENO, RealBeeperProbe()),
                                CheckKeySource(STDIN_FILENO, STDOUT_FILENO)};
  for (HostCheck& check : CheckTerminal(STDIN_FILENO, STDOUT_FILENO)) {
    checks.push_back(std::move(check));
  }
  checks.push_back(CheckPrinter(Machine().printer_command));
  return checks;
}

std::string LineOf(const HostCheck& check) {
  std::string line = (check.ok ? "ok  " : "no  ") + check.name + ": " + check.detail;
  if (!check.fix.empty()) line += "; " + check.fix;
  return line + "\n";
}

int Doctor() {
  bool all_ok = true;
  for (const HostCheck& check : AllChecks()) {
    all_ok = all_ok && check.ok;
    // Each line as soon as it is known: the sound card's test takes a moment.
    std::fputs(LineOf(check).c_str(), stdout);
    std::fflush(stdout);
  }
  if (std::ferror(stdout) != 0 || std::fflush(stdout) != 0) {
    return ReportFileError("standard output", errno);
  }
  return all_ok ? 0 : kExitFailure;
}

}  // namespace

Subcommand AddDoctorCommand(CLI::App& program, const GlobalOptions&) {
  CLI::App* command = program.add_subcommand(
      "doctor",
      "Check what TUNEMILL needs here (sound card, beeper, exact piano recording, terminal, "
      "printer) and say what to do about what does not work");
  SetUsage(*command, "tunemill doctor");
  command->footer(
      "Each line is \"ok\" and what was found, or \"no\", what is wrong and what to do. Run it "
      "in the terminal you play in: the terminal's checks ask the terminal itself. Exits 0 "
      "when every check is ok, 1 otherwise.\n");
  return {command, [] { return Doctor(); }};
}
