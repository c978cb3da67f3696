#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/devices.h"
#include "sound/speaker_calls.h"

// The speaker heard through the sound card, by SDL's audio subsystem. Each call carries its
// time on the monotonic clock (the time of the call for kSoundNow) and is queued for the
// audio callback, which renders it a fixed latency later, at the sample its time says,
// whatever the size of the device's buffers. Music (stamped calls from a stamped tone on) has
// a slot's time more latency than a call for now (a key's tone), which drops what music was
// queued to sound after it. The calls never wait for the audio thread.
class SdlSpeaker : public Speaker {
 public:
  // Nothing when no audio device can be opened; nothing is printed then either, so the
  // program runs on, silently. SDL's own SDL_AUDIODRIVER setting chooses the driver. Without
  // `ask_for_server_buffer` the environment is left alone: a caller on another thread, where
  // no sound server answered before, has no buffer to ask for.
  static std::unique_ptr<SdlSpeaker> Open(bool ask_for_server_buffer = true);
  // Sets the buffer the sound server is asked for in the environment, where libpulse reads
  // it, unless the user has set it. Open does it too; a caller that opens on another thread
  // does it first, while no other thread reads the environment.
  static void AskForServerBuffer();
  // Lets the calls made so far be heard to their end before the device closes.
  ~SdlSpeaker() override;
  SdlSpeaker(const SdlSpeaker&) = delete;
  SdlSpeaker& operator=(const SdlSpeaker&) = delete;

  void Tone(uint16_t freq_hz, int64_t at_ns) override;
  void Off(int64_t at_ns) override;
  int64_t LatencyNs() const override;

  // What the audio thread has seen so far, for measurements.
  struct Stats {
    int64_t calls_rendered;
    int64_t calls_late;              // rendered after the sample their stamp asked for
    int64_t calls_dropped;           // the queue was full
    double latency_ms;               // from a call for now to its sample, as scheduled
    double music_latency_ms;         // from a music call's time to its sample
    double worst_call_to_render_ms;  // from a call to the callback writing its sample
  };
  Stats ReadStats() const;

  // What the audio thread did, callback by callback and call by call, for measurements. The
  // caller sizes the lists; the audio thread fills them up to that size and never grows them.
  struct Trace {
    struct Callback {
      int64_t at_ns;     // on the monotonic clock, as the callback began
      int64_t position;  // the samples rendered before it
    };
    struct Placed {
      int64_t call_ns;  // the time the call was made for
      double sample;    // where it was rendered, in samples
      int64_t callback;
    };
    std::vector<Callback> callbacks;
    std::vector<Placed> placed;
    size_t callback_count = 0;
    size_t placed_count = 0;
  };
  // From the next callback on; nullptr stops it, after which the trace is the caller's again.
  void TraceInto(Trace* trace);

 private:
  struct Device;

  explicit SdlSpeaker(std::unique_ptr<Device> device);
  void Queue(bool off, uint16_t freq_hz, int64_t at_ns);

  std::unique_ptr<Device> device_;
  SpeakerCalls calls_;
};
