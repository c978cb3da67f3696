#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

// Which speaker the user asked for: TUNEMILL_SPEAKER in the environment, or --speaker.
enum class SpeakerKind {
  Auto,    // the sound card, silent without one
  Card,    // the same, by name
  Beeper,  // the machine's own PC speaker, else the sound card
  Off,     // silent; no device is opened
};

// The words the setting takes, in the order the help lists them.
constexpr std::array<std::pair<std::string_view, SpeakerKind>, 4> kSpeakerKindWords = {{
    {"auto", SpeakerKind::Auto},
    {"card", SpeakerKind::Card},
    {"beeper", SpeakerKind::Beeper},
    {"off", SpeakerKind::Off},
}};

// Nothing for a word not in the table.
constexpr std::optional<SpeakerKind> ParseSpeakerKind(std::string_view word) {
  for (const auto& [name, kind] : kSpeakerKindWords) {
    if (name == word) return kind;
  }
  return std::nullopt;
}
static_assert(ParseSpeakerKind("beeper") == SpeakerKind::Beeper && !ParseSpeakerKind("Beeper"));
