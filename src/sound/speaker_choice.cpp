/*
 * Turns the caller's choice, or else the environment's, into an open speaker. Silence and the
 * beeper are settled before Open returns, while the sound card opens on its own thread, with card_
 * standing in for the answer sounds_ cannot give yet. Notices go to stderr at once and are kept
 * for RepeatNotice.
 */
#include "sound/speaker_choice.h"

#include <cstdio>
#include <cstdlib>

#include "sound/beeper_device.h"
#include "sound/sdl_speaker.h"
#include "sound/silent_speaker.h"

namespace {

constexpr const char* kSettingName = "TUNEMILL_SPEAKER";
constexpr const char* kDeviceSettingName = "TUNEMILL_BEEPER_DEVICE";

}  // namespace

ChosenSpeaker ChosenSpeaker::Open(std::optional<SpeakerKind> asked, int console_fd,
                                  const std::filesystem::path& system_root) {
  ChosenSpeaker chosen;
  const char* setting = std::getenv(kSettingName);
  // The caller's choice wins over the environment, and an empty setting counts as unset.
  if (!asked && setting != nullptr && *setting != '\0') {
    asked = ParseSpeakerKind(setting);
    if (!asked) {
      chosen.Notify(std::string(kSettingName) + "=" + setting +
                    " is none of auto, card, beeper, off; taken as auto");
    }
  }
  chosen.OpenKind(asked.value_or(SpeakerKind::Auto), console_fd, system_root);
  return chosen;
}

void ChosenSpeaker::OpenKind(SpeakerKind kind, int console_fd,
                             const std::filesystem::path& system_root) {
  if (kind == SpeakerKind::Off) {
    silence_asked_ = true;
    speaker_ = std::make_unique<SilentSpeaker>();
    return;
  }
  if (kind == SpeakerKind::Beeper) {
    const char* named = std::getenv(kDeviceSettingName);
    BeeperOpening opening = named != nullptr && *named != '\0'
                                ? OpenNamedBeeper(named)
                                : FindBeeper(system_root, console_fd, RealBeeperProbe());
    if (opening.beeper) {
      speaker_ = std::move(opening.beeper);
      sounds_ = true;
      return;
    }
    // Opened in place rather than aside, because the notice below must say whether the card
    // sounds.
    UseSoundCard();
    Notify("no beeper: " + opening.failure +
           (sounds_ ? "; playing through the sound card" : "; no sound card either: silent"));
    return;
  }
  OpenSoundCardAside();
}

// Without a sound device the program runs the same, silently.
void ChosenSpeaker::UseSoundCard() {
  speaker_ = OpenSoundCard();
  sounds_ = speaker_ != nullptr;
  if (!sounds_) speaker_ = std::make_unique<SilentSpeaker>();
}

// Nothing to say about the sound card, so it opens beside the start-up: looking for a device
// takes ALSA about 90 ms on a machine without one.
void ChosenSpeaker::OpenSoundCardAside() {
  auto card = std::make_unique<SoundCardSpeaker>();
  // Taken before the move empties `card`; the object itself stays put, so the pointer holds while
  // speaker_ owns it.
  card_ = card.get();
  speaker_ = std::move(card);
}

std::unique_ptr<Speaker> ChosenSpeaker::Take() {
  // Settled while card_ still points at the card: this waits for the opening, and later Sounds()
  // calls read sounds_. Get() must not follow, as speaker_ is left empty.
  sounds_ = Sounds();
  card_ = nullptr;
  return std::move(speaker_);
}

void ChosenSpeaker::Notify(const std::string& notice) {
  notice_ += "tunemill: " + notice + "\n";
  std::fputs(("tunemill: " + notice + "\n").c_str(), stderr);
}

void ChosenSpeaker::RepeatNotice() const {
  // The card's opening keeps stderr quiet while it lasts.
  if (card_ != nullptr) card_->HasDevice();
  if (!notice_.empty()) std::fputs(notice_.c_str(), stderr);
}
