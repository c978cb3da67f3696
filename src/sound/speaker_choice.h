#pragma once

// sound/: the host's speakers: the speaker model, the sound card (a sound server by libpulse,
// else SDL2) and the beeper. It may include platform/ and the system's, libpulse's and SDL's
// headers; nothing of the program.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/devices.h"
#include "sound/sound_card_speaker.h"
#include "sound/speaker_kind.h"

// The speaker the program plays on: the machine's beeper, the sound card, or silence.
class ChosenSpeaker {
 public:
  // `asked` comes from --speaker, which has checked the word; without it TUNEMILL_SPEAKER
  // chooses. An unknown value there, or a beeper that cannot be used, is reported on stderr
  // at once, so the interactive program opens this before the screen is taken over.
  // `console_fd` is the terminal the program runs on, whose KIOCSOUND is the beeper on a
  // Linux virtual console. The beeper is looked for under `system_root`'s dev and sys.
  static ChosenSpeaker Open(std::optional<SpeakerKind> asked, int console_fd,
                            const std::filesystem::path& system_root = "/");

  Speaker& Get() { return *speaker_; }
  // False when nothing is heard: no device could be opened, or `off` was asked for. Waits
  // for a sound card still opening.
  bool Sounds() const { return card_ != nullptr ? card_->HasDevice() : sounds_; }
  bool SilenceAsked() const { return silence_asked_; }
  // Hands the speaker over to a caller that keeps it alone (the command line's play).
  std::unique_ptr<Speaker> Take();

  // Says again what was said at the start, when the screen has given the terminal back: it
  // hid the first.
  void RepeatNotice() const;

 private:
  ChosenSpeaker() = default;
  void OpenKind(SpeakerKind kind, int console_fd, const std::filesystem::path& system_root);
  void UseSoundCard();
  void OpenSoundCardAside();
  void Notify(const std::string& notice);

  std::unique_ptr<Speaker> speaker_;
  SoundCardSpeaker* card_ = nullptr;  // speaker_, while it is a card opened aside
  bool sounds_ = false;
  bool silence_asked_ = false;
  std::string notice_;
};
