#pragma once

#include <memory>
#include <string>

#include "cli/subcommand.h"
#include "platform/devices.h"

// The speaker `tunemill play` sounds through: the sound card, by SDL. (A global option that
// chooses another speaker picks it here.) Nothing, with the reason in `error`, when it
// cannot be opened.
std::unique_ptr<Speaker> OpenPlaySpeaker(const GlobalOptions& globals, std::string& error);
