#include "sound/sound_card_speaker.h"

#include "sound/pipewire_speaker.h"
#include "sound/pulse_speaker.h"

std::unique_ptr<Speaker> OpenSoundCard() {
  if (std::unique_ptr<PipeWireSpeaker> graph = PipeWireSpeaker::Open()) return graph;
  if (std::unique_ptr<PulseSpeaker> server = PulseSpeaker::Open()) return server;
  // This may run on the opening thread, where changing the environment would race with the
  // program's thread reading it; and no server answered, so there is no buffer to ask for.
  return SdlSpeaker::Open(false);
}

SoundCardSpeaker::SoundCardSpeaker() { opening_ = std::async(std::launch::async, OpenSoundCard); }

Speaker* SoundCardSpeaker::Device() const {
  // A future is valid until its result is taken.
  if (opening_.valid()) device_ = opening_.get();
  return device_.get();
}

void SoundCardSpeaker::Tone(uint16_t freq_hz, int64_t at_ns) {
  if (Speaker* device = Device()) device->Tone(freq_hz, at_ns);
}

void SoundCardSpeaker::Off(int64_t at_ns) {
  if (Speaker* device = Device()) device->Off(at_ns);
}

int64_t SoundCardSpeaker::LatencyNs() const {
  Speaker* device = Device();
  return device != nullptr ? device->LatencyNs() : 0;
}

int64_t SoundCardSpeaker::LeadNs() const {
  Speaker* device = Device();
  return device != nullptr ? device->LeadNs() : 0;
}
