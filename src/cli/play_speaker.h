#pragma once

#include <memory>
#include <string>

#include "cli/subcommand.h"
#include "platform/devices.h"

// The speaker `tunemill play` sounds through, as --speaker or TUNEMILL_SPEAKER choose: the
// sound card by default, the machine's beeper, or silence (off). Nothing, with the reason in
// `error`, when no device can be opened and silence was not asked for.
std::unique_ptr<Speaker> OpenPlaySpeaker(const GlobalOptions& globals, std::string& error);
