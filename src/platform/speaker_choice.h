#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/beeper_speaker.h"
#include "platform/sdl_speaker.h"
#include "platform/silent_speaker.h"

// Which speaker the user asked for: TUNEMILL_SPEAKER in the environment, or --speaker.
enum class SpeakerKind {
  Auto,    // the sound card, silent without one
  Card,    // the same, by name
  Beeper,  // the machine's own PC speaker, else the sound card
  Off,     // silent; no device is opened
};

// The words the setting takes, "auto", "card", "beeper", "off"; nothing for any other.
std::optional<SpeakerKind> ParseSpeakerKind(std::string_view word);

// The speaker the program plays on, opened before the screen is taken over.
class ChosenSpeaker {
 public:
  // `setting` is TUNEMILL_SPEAKER's value (nullptr when unset). An unknown value, or a
  // beeper that cannot be used, is reported on stderr at once; `console_fd` is the terminal
  // the program runs on, whose KIOCSOUND is the beeper on a Linux virtual console.
  static ChosenSpeaker Open(const char* setting, int console_fd);
  // Opens `kind` as asked on the command line, which has checked the word.
  static ChosenSpeaker Open(SpeakerKind kind, int console_fd);

  Speaker& Get();
  // Says again what was said at the start, when the screen has given the terminal back: it
  // hid the first.
  void RepeatNotice() const;

 private:
  ChosenSpeaker() = default;
  void OpenKind(SpeakerKind kind, int console_fd);
  void Notify(const std::string& notice);

  std::unique_ptr<BeeperSpeaker> beeper_;
  std::unique_ptr<SdlSpeaker> sound_card_;
  SilentSpeaker silent_;
  std::string notice_;
};
