#pragma once

#include <cstdint>
#include <memory>

#include "platform/devices.h"
#include "sound/speaker_calls.h"

// The speaker heard through PipeWire's own protocol, by libpipewire, where PipeWire runs (most
// desktops today). One stream, which the graph asks for one cycle of samples at a time (10.7
// ms) on a realtime thread of the program's own: what a key asks for is in the next cycle, and
// music, handed over ahead of its time (LeadNs), is made on that thread whatever the program's
// own thread is doing. Through PipeWire's PulseAudio layer a stream's samples pass through the
// layer's ordinary thread, which a busy machine holds up now and then for a cycle of silence.
class PipeWireSpeaker : public Speaker {
 public:
  // Nothing when PipeWire does not answer or has no sink to play on, or SDL_AUDIODRIVER asks
  // for another driver; nothing is printed then either.
  static std::unique_ptr<PipeWireSpeaker> Open();
  // Lets the calls made so far be heard to their end before the stream closes.
  ~PipeWireSpeaker() override;
  PipeWireSpeaker(const PipeWireSpeaker&) = delete;
  PipeWireSpeaker& operator=(const PipeWireSpeaker&) = delete;

  void Tone(uint16_t freq_hz, int64_t at_ns) override;
  void Off(int64_t at_ns) override;
  int64_t LeadNs() const override;
  int64_t LatencyNs() const override;

  // What the stream's thread has seen so far, for measurements.
  struct Stats {
    int64_t calls_rendered;
    int64_t calls_late;     // rendered after the sample their time asked for
    int64_t calls_dropped;  // the queue was full
    int64_t cycles;         // the graph's requests for samples
    int64_t missed;         // a request found no buffer to fill
  };
  Stats ReadStats() const;
  // The graph's cycle, as the stream last saw it.
  int64_t CycleNs() const;

 private:
  struct Device;

  explicit PipeWireSpeaker(std::unique_ptr<Device> device);
  void Queue(bool off, uint16_t freq_hz, int64_t at_ns);

  std::unique_ptr<Device> device_;
  SpeakerCalls calls_;
};
