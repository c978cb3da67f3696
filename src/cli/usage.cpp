/*
 * Keeps the usage text of each command in one map, keyed by the address of its CLI::App, for both
 * the help and the usage errors. A command without an entry gets CLI11's generated usage in its
 * help and no usage lines after an error.
 */
#include "cli/usage.h"

#include <cstdio>
#include <map>
#include <utility>

#include "cli/report.h"

namespace {

std::map<const CLI::App*, std::string>& UsageTexts() {
  // Built on the first call, so it exists before the first SetUsage stores into it.
  static std::map<const CLI::App*, std::string> texts;
  return texts;
}

// "Usage: " and the command's lines, or nothing when it has none.
std::string UsageOf(const CLI::App& command) {
  auto found = UsageTexts().find(&command);
  return found != UsageTexts().end() ? "Usage: " + found->second + "\n" : std::string();
}

}  // namespace

void SetUsage(CLI::App& command, std::string usage) { UsageTexts()[&command] = std::move(usage); }

int ReportUsageError(const CLI::App& command, const std::string& message) {
  std::fprintf(stderr, "tunemill: %s\n%s", message.c_str(), UsageOf(command).c_str());
  return kExitUsage;
}

std::string UsageFormatter::make_usage(const CLI::App* app, std::string name) const {
  std::string usage = UsageOf(*app);
  return usage.empty() ? CLI::Formatter::make_usage(app, name) : usage;
}
