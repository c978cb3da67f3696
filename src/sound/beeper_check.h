#pragma once

#include <filesystem>

#include "platform/host_check.h"
#include "sound/beeper_device.h"

// Whether `--speaker beeper` would find the machine's beeper, with the same search and the
// same words: TUNEMILL_BEEPER_DEVICE's node when it names one, else the search under
// `root`'s dev and sys and the console on `console_fd`.
HostCheck CheckBeeper(const std::filesystem::path& root, int console_fd, const BeeperProbe& probe);
