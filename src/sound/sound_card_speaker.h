#pragma once

#include <cstdint>
#include <future>
#include <memory>

#include "platform/devices.h"
#include "sound/sdl_speaker.h"

// The sound card's speaker, opened on a thread of its own while the program starts, since
// looking for a device can take a tenth of a second (ALSA without a card does): PipeWire's
// (PipeWireSpeaker) where it plays, else a PulseAudio server's (PulseSpeaker) where one
// answers, else SDL's (SdlSpeaker).
// The first call waits for the opening to end, so nothing is lost; with no device the speaker
// is silent. While it opens, stderr goes nowhere (SdlSpeaker quiets the sound libraries).
class SoundCardSpeaker : public Speaker {
 public:
  SoundCardSpeaker();

  void Tone(uint16_t freq_hz, int64_t at_ns) override;
  void Off(int64_t at_ns) override;
  int64_t LatencyNs() const override;
  int64_t LeadNs() const override;
  // Waits for the opening to end: whether there is a device.
  bool HasDevice() const { return Device() != nullptr; }

 private:
  // The device, once opened; nullptr when there is none.
  Speaker* Device() const;

  mutable std::future<std::unique_ptr<Speaker>> opening_;
  mutable std::unique_ptr<Speaker> device_;
};

// PipeWire's speaker, else a PulseAudio server's (unless SDL_AUDIODRIVER names another
// driver), else SDL's; nothing without any device.
std::unique_ptr<Speaker> OpenSoundCard();
