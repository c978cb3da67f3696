/*
 * Reports whether a beeper can be opened by really opening one, then words the result; the opened
 * beeper is released on return.
 */
#include "sound/beeper_check.h"

#include <cstdlib>

HostCheck CheckBeeper(const std::filesystem::path& root, int console_fd, const BeeperProbe& probe) {
  HostCheck check{.name = "beeper"};
  const char* named = std::getenv("TUNEMILL_BEEPER_DEVICE");
  // A variable set to an empty string counts as unset and leads to the search.
  const bool by_name = named != nullptr && *named != '\0';
  BeeperOpening opening = by_name ? OpenNamedBeeper(named) : FindBeeper(root, console_fd, probe);
  if (!opening.beeper) {
    check.detail = "no beeper: " + opening.failure;
    return check;
  }
  check.ok = true;
  check.detail = by_name ? std::string("found: ") + named + ", named by TUNEMILL_BEEPER_DEVICE"
                         : "found; tunemill --speaker beeper plays through it";
  return check;
}
