#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/beeper_speaker.h"
#include "platform/sdl_speaker.h"
#include "platform/silent_speaker.h"
#include "platform/speaker_kind.h"

// The speaker the program plays on, opened before the screen is taken over.
class ChosenSpeaker {
 public:
  // `asked` comes from --speaker, which has checked the word; without it TUNEMILL_SPEAKER
  // chooses. An unknown value there, or a beeper that cannot be used, is reported on stderr
  // at once. `console_fd` is the terminal the program runs on, whose KIOCSOUND is the beeper
  // on a Linux virtual console.
  static ChosenSpeaker Open(std::optional<SpeakerKind> asked, int console_fd);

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
