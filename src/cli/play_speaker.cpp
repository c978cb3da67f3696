#include "cli/play_speaker.h"

#include "platform/sdl_speaker.h"

std::unique_ptr<Speaker> OpenPlaySpeaker(const GlobalOptions&, std::string& error) {
  std::unique_ptr<SdlSpeaker> sound_card = SdlSpeaker::Open();
  if (!sound_card) error = "no sound device could be opened";
  return sound_card;
}
