#include "sound/sound_card_speaker.h"

SoundCardSpeaker::SoundCardSpeaker() {
  // Changing the environment while another thread reads it is a race: here, before the
  // opening thread starts, the program's own thread does it.
  SdlSpeaker::AskForServerBuffer();
  opening_ = std::async(std::launch::async, SdlSpeaker::Open);
}

SdlSpeaker* SoundCardSpeaker::Device() const {
  // A future is valid until its result is taken.
  if (opening_.valid()) device_ = opening_.get();
  return device_.get();
}

void SoundCardSpeaker::Tone(uint16_t freq_hz, int64_t at_ns) {
  if (SdlSpeaker* device = Device()) device->Tone(freq_hz, at_ns);
}

void SoundCardSpeaker::Off(int64_t at_ns) {
  if (SdlSpeaker* device = Device()) device->Off(at_ns);
}

int64_t SoundCardSpeaker::LatencyNs() const {
  SdlSpeaker* device = Device();
  return device != nullptr ? device->LatencyNs() : 0;
}
