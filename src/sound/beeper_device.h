#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "sound/beeper_speaker.h"

// The questions the search asks of the kernel, so that tests can answer them for a fake
// device tree.
struct BeeperProbe {
  // The EV_SND bits of an open evdev node (EVIOCGBIT); nothing when it is no evdev node.
  std::function<std::optional<uint32_t>(int fd)> sound_bits;
  // Sends KIOCSOUND off to a terminal; false when it is no Linux virtual console or refuses.
  std::function<bool(int fd)> console_off;
};
BeeperProbe RealBeeperProbe();

// A beeper that is ready, or why there is none, in words for the user.
struct BeeperOpening {
  std::unique_ptr<BeeperSpeaker> beeper;
  std::string failure;
};

// Looks for the machine's beeper under `root` (/ but for tests, which build fake /dev and
// /sys trees): under dev/input the evdev node that can sound tones (SND_TONE), the pcspkr
// node first, and that the user may write; else the console on `console_fd`, when that is a
// Linux virtual console. With none, the failure says which case it is and what to do: the
// pcspkr module is not loaded, the user may not write the node, or the machine has no PC
// speaker.
BeeperOpening FindBeeper(const std::filesystem::path& root, int console_fd,
                         const BeeperProbe& probe);

// The evdev node the user named: no search and no test of what it can do, it only has to be
// writable.
BeeperOpening OpenNamedBeeper(const std::filesystem::path& path);
