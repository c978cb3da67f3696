#pragma once

#include <cstdint>
#include <memory>

#include "platform/devices.h"
#include "sound/speaker_calls.h"

// The speaker heard through a sound server's PulseAudio protocol (PulseAudio itself, or
// PipeWire's PulseAudio layer, which most desktops run), by libpulse. Two streams, which the
// server mixes: one for what answers a key (its tone, and the silence of SPACE) and a long one
// for music, which a busy machine must not break. Each is written only while it
// sounds: a stream that starts empty plays what it is given at once, so a key's tone and a
// playback's first note are heard within the server's own latency, and the music's buffer is
// filled from its first note by calls made ahead of their time (LeadNs). A call for now drops
// what the music stream holds. While nothing sounds, nothing is written and nothing wakes.
class PulseSpeaker : public Speaker {
 public:
  // Nothing when no server answers (none running, or SDL_AUDIODRIVER asks for another
  // driver); nothing is printed then either.
  static std::unique_ptr<PulseSpeaker> Open();
  // Lets the calls made so far be heard to their end before the streams close.
  ~PulseSpeaker() override;
  PulseSpeaker(const PulseSpeaker&) = delete;
  PulseSpeaker& operator=(const PulseSpeaker&) = delete;

  void Tone(uint16_t freq_hz, int64_t at_ns) override;
  void Off(int64_t at_ns) override;
  int64_t LeadNs() const override;
  int64_t LatencyNs() const override;

  // What the audio thread has seen so far, for measurements.
  struct Stats {
    int64_t calls_rendered;
    int64_t calls_late;     // rendered after the sample their time asked for
    int64_t calls_dropped;  // the queue was full
    int64_t underruns;      // a stream ran dry while it sounded
    int64_t overflows;      // more was written than a stream holds
  };
  Stats ReadStats() const;

 private:
  struct Device;

  explicit PulseSpeaker(std::unique_ptr<Device> device);
  void Queue(bool off, uint16_t freq_hz, int64_t at_ns);

  std::unique_ptr<Device> device_;
  SpeakerCalls calls_;
};
