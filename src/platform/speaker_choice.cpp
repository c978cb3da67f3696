#include "platform/speaker_choice.h"

#include <cstdio>
#include <cstdlib>

#include "platform/beeper_device.h"

namespace {

constexpr const char* kSettingName = "TUNEMILL_SPEAKER";
constexpr const char* kDeviceSettingName = "TUNEMILL_BEEPER_DEVICE";

}  // namespace

std::optional<SpeakerKind> ParseSpeakerKind(std::string_view word) {
  if (word == "auto") return SpeakerKind::Auto;
  if (word == "card") return SpeakerKind::Card;
  if (word == "beeper") return SpeakerKind::Beeper;
  if (word == "off") return SpeakerKind::Off;
  return std::nullopt;
}

ChosenSpeaker ChosenSpeaker::Open(const char* setting, int console_fd) {
  ChosenSpeaker chosen;
  std::optional<SpeakerKind> kind = SpeakerKind::Auto;
  if (setting != nullptr && *setting != '\0') kind = ParseSpeakerKind(setting);
  if (!kind) {
    chosen.Notify(std::string(kSettingName) + "=" + setting +
                  " is none of auto, card, beeper, off; taken as auto");
  }
  chosen.OpenKind(kind.value_or(SpeakerKind::Auto), console_fd);
  return chosen;
}

ChosenSpeaker ChosenSpeaker::Open(SpeakerKind kind, int console_fd) {
  ChosenSpeaker chosen;
  chosen.OpenKind(kind, console_fd);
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
    Notify("no beeper: " + opening.failure + "; playing through the sound card");
  }
  sound_card_ = SdlSpeaker::Open();
}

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
