/*
 * Picks one output when the program starts and hands it out through Get, falling back step by step
 * to silence, so callers always have a speaker. Notices are printed at once and also collected, so
 * that they can be repeated later.
 */
#include "platform/speaker_choice.h"

#include <cstdio>
#include <cstdlib>

#include "platform/beeper_device.h"

namespace {

constexpr const char* kSettingName = "TUNEMILL_SPEAKER";
constexpr const char* kDeviceSettingName = "TUNEMILL_BEEPER_DEVICE";

}  // namespace

ChosenSpeaker ChosenSpeaker::Open(std::optional<SpeakerKind> asked, int console_fd) {
  ChosenSpeaker chosen;
  const char* setting = std::getenv(kSettingName);
  // The environment is read only when the caller asked for nothing; an empty value counts as
  // unset.
  if (!asked && setting != nullptr && *setting != '\0') {
    asked = ParseSpeakerKind(setting);
    if (!asked) {
      chosen.Notify(std::string(kSettingName) + "=" + setting +
                    " is none of auto, card, beeper, off; taken as auto");
    }
  }
  chosen.OpenKind(asked.value_or(SpeakerKind::Auto), console_fd);
  return chosen;
}

void ChosenSpeaker::OpenKind(SpeakerKind kind, int console_fd) {
  if (kind == SpeakerKind::Off) return;
  if (kind == SpeakerKind::Beeper) {
    const char* named = std::getenv(kDeviceSettingName);
    BeeperOpening opening = named != nullptr && *named != '\0'
                                ? OpenNamedBeeper(named)
                                : FindBeeper("/dev/input", console_fd, RealBeeperProbe());
    if (opening.beeper) {
      beeper_ = std::move(opening.beeper);
      return;
    }
    // Opened before the notice, whose wording depends on whether this worked.
    sound_card_ = SdlSpeaker::Open();
    Notify("no beeper: " + opening.failure +
           (sound_card_ ? "; playing through the sound card" : "; no sound card either: silent"));
    return;
  }
  // Auto and the card kind both end here; a failure gives no notice, and Get returns the silent
  // speaker.
  sound_card_ = SdlSpeaker::Open();
}

// The reference points into this object or what it owns, so it must not outlive it.
Speaker& ChosenSpeaker::Get() {
  if (beeper_) return *beeper_;
  if (sound_card_) return *sound_card_;
  return silent_;
}

void ChosenSpeaker::Notify(const std::string& notice) {
  notice_ += "tunemill: " + notice + "\n";
  std::fputs(("tunemill: " + notice + "\n").c_str(), stderr);
}

void ChosenSpeaker::RepeatNotice() const {
  if (!notice_.empty()) std::fputs(notice_.c_str(), stderr);
}
