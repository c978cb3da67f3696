#pragma once

#include <optional>

#include "sound/speaker_kind.h"

// Options given before the subcommand's name, seen by every subcommand and by the
// interactive program. A new global option is a member here and its CLI11 definition in
// command_line.cpp.
struct GlobalOptions {
  // --speaker; without it TUNEMILL_SPEAKER chooses.
  std::optional<SpeakerKind> speaker;
};
