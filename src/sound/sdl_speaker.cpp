#include "sound/sdl_speaker.h"

#include <SDL.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <thread>

#include "platform/monotonic_clock.h"
#include "platform/single_producer_queue.h"
#include "sound/device_clock.h"
#include "sound/quiet_stderr.h"
#include "sound/speaker_synth.h"

namespace {

// 5 ms a callback; the disk and dummy drivers pace themselves in whole milliseconds, and this
// size keeps them at the real rate.
constexpr int kCallbackFrames = 240;
constexpr double kSamplesPerNs = kSynthRateHz / 1e9;
// The longest a closing speaker waits for its last call to be heard.
constexpr int64_t kMostDrainNs = 250'000'000;
// Music, a run of calls stamped with the times they are meant for from a stamped tone on,
// sounds this much later than a call for now: the program may wake that late for a slot, as a
// loaded machine makes it now and then, and still be heard on time. A call for now (a key's
// own tone) keeps the short latency, and so does a stamped off that ends it; a call for now
// drops what music was queued to sound after it: SPACE silences the music at once.
constexpr int64_t kMusicAheadNs = 32'000'000;
// SDL asks a sound server for a buffer of one block (5 ms); a loaded machine holds the audio
// thread or the server up longer than that now and then, and the server then plays silence
// inside a tone (twenty 10 s runs with every core spinning: none broke with 40 ms, one with
// 20 ms; doc/benchmarks.md). It costs a key's tone that much latency. libpulse (PulseAudio,
// PipeWire's pulse server) takes the buffer from this setting, unless the user has set it.
constexpr const char* kServerLatencyMs = "40";
// The audio thread's realtime priority, where the system grants one: below the sound
// server's own threads (PulseAudio takes 5, PipeWire more), above any ordinary work.
constexpr int kAudioThreadPriority = 4;

struct Call {
  int64_t at_ns;  // since the device was opened
  bool now;       // made for kSoundNow
  bool music;     // sounds kMusicAheadNs later
  bool off;
  uint16_t freq_hz;
};

// The audio thread renders a block in microseconds and must not wait behind the machine's
// other work: realtime scheduling where the system allows it (root, an rtprio limit), else
// what SDL gave it. Threads it starts would not inherit it.
void RaiseThisThread() {
  sched_param param{};
  param.sched_priority = kAudioThreadPriority;
  sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &param);
}

void SDLCALL IgnoreLog(void*, int, SDL_LogPriority, const char*) {}

// SDL serves nobody else in this program: once audio is gone, all of it goes.
void QuitSdlAudio() {
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

// SDL keeps data of its own for each thread that calls it (its error text) and frees it only
// for the threads it made; Open may run on a thread of the caller's, which then gives it back.
class ThreadDataGivenBack {
 public:
  ThreadDataGivenBack() = default;
  ~ThreadDataGivenBack() { SDL_TLSCleanup(); }
  ThreadDataGivenBack(const ThreadDataGivenBack&) = delete;
  ThreadDataGivenBack& operator=(const ThreadDataGivenBack&) = delete;
};

}  // namespace

struct SdlSpeaker::Device {
  SDL_AudioDeviceID id = 0;
  int64_t origin_ns = 0;
  int latency_samples = 3 * kCallbackFrames;
  int block_samples = kCallbackFrames;
  // What the sound server was asked to hold: closing the device drops it unheard.
  int64_t server_buffer_ns = 0;
  SingleProducerQueue<Call, 1024> calls;
  std::atomic<int64_t> dropped{0};

  // The audio thread's own.
  bool raised = false;
  SpeakerSynth synth;
  std::array<SpeakerEvent, 64> block_events{};
  // Follows the device's own clock, which the disk driver's sleeps make wander.
  DeviceClock device_clock;
  double last_at = 0;

  std::atomic<int64_t> rendered{0};
  std::atomic<int64_t> late{0};
  std::atomic<int64_t> worst_call_to_render_ns{0};
  std::atomic<SdlSpeaker::Trace*> trace{nullptr};

  static void SDLCALL Callback(void* user, Uint8* stream, int length) {
    static_cast<Device*>(user)->Fill(
        std::span<float>(reinterpret_cast<float*>(stream), length / sizeof(float)));
  }

  // Where a call is meant to sound, in the device's samples.
  double Target(const Call& call) const {
    const int64_t ahead_ns = call.music ? kMusicAheadNs : 0;
    return device_clock.SampleAt(static_cast<double>(call.at_ns + ahead_ns) * kSamplesPerNs) +
           latency_samples;
  }

  // Whether a call for now made after the music call at the front, and meant to sound
  // before it, takes over from it.
  bool Overtaken(const Call& front, double front_at) const {
    if (!front.music) return false;
    for (size_t i = 1; i < 64; ++i) {
      const Call* later = calls.At(i);
      if (later == nullptr) return false;
      if (later->now) return Target(*later) < front_at;
    }
    return false;
  }

  void Fill(std::span<float> out) {
    if (!raised) {
      RaiseThisThread();
      raised = true;
    }
    const int64_t now_ns = MonotonicNs() - origin_ns;
    const double position = static_cast<double>(synth.RenderedSamples());
    const double clock = static_cast<double>(now_ns) * kSamplesPerNs;
    device_clock.Observe(position, clock);
    // A call left for this callback can fall a little before it when the mapping moves; only
    // more than that is late.
    const double allowance = std::abs(device_clock.LastMoveSamples()) + 1;
    SdlSpeaker::Trace* const tracing = trace.load(std::memory_order_acquire);
    if (tracing != nullptr && tracing->callback_count < tracing->callbacks.size()) {
      tracing->callbacks[tracing->callback_count++] = {now_ns + origin_ns, synth.RenderedSamples()};
    }

    const double end = position + static_cast<double>(out.size());
    size_t count = 0;
    while (count < block_events.size()) {
      const Call* call = calls.Front();
      if (call == nullptr) break;
      double at = Target(*call);
      if (Overtaken(*call, at)) {
        calls.Pop();
        continue;
      }
      if (at < position) {
        if (position - at > allowance) late.fetch_add(1, std::memory_order_relaxed);
        at = position;
      }
      at = std::max(at, last_at);  // never before a call made earlier
      if (at >= end) break;
      const SynthTime at_time =
          std::min(static_cast<SynthTime>(at * kUnitsPerSample), SampleTime(end) - 1);
      block_events[count++] = {
          at_time, call->off ? SpeakerEvent::Kind::kOff : SpeakerEvent::Kind::kTone, call->freq_hz};
      const int64_t to_render_ns =
          now_ns - call->at_ns + static_cast<int64_t>((at - position) / kSamplesPerNs);
      if (to_render_ns > worst_call_to_render_ns.load(std::memory_order_relaxed)) {
        worst_call_to_render_ns.store(to_render_ns, std::memory_order_relaxed);
      }
      rendered.fetch_add(1, std::memory_order_relaxed);
      if (tracing != nullptr && tracing->placed_count < tracing->placed.size()) {
        tracing->placed[tracing->placed_count++] = {
            call->at_ns + origin_ns, at, static_cast<int64_t>(tracing->callback_count) - 1};
      }
      last_at = at;
      calls.Pop();
    }
    synth.Render(std::span<const SpeakerEvent>(block_events.data(), count), out);
  }
};

void SdlSpeaker::AskForServerBuffer() { setenv("PULSE_LATENCY_MSEC", kServerLatencyMs, 0); }

std::unique_ptr<SdlSpeaker> SdlSpeaker::Open(bool ask_for_server_buffer) {
  ThreadDataGivenBack given_back;
  QuietStderr quiet;
  SDL_LogSetOutputFunction(IgnoreLog, nullptr);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "TUNEMILL");
  if (ask_for_server_buffer) AskForServerBuffer();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    QuitSdlAudio();
    return nullptr;
  }
  auto device = std::make_unique<Device>();
  SDL_AudioSpec wanted{};
  wanted.freq = kSynthRateHz;
  wanted.format = AUDIO_F32SYS;
  wanted.channels = 1;
  wanted.samples = kCallbackFrames;
  wanted.callback = &Device::Callback;
  wanted.userdata = device.get();
  SDL_AudioSpec obtained{};
  // No changes allowed: SDL converts to whatever the device wants, and the callback always
  // gets 48 kHz mono blocks of the size asked for.
  device->id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (device->id == 0) {
    QuitSdlAudio();
    return nullptr;
  }
  // Three blocks ahead: a call made just after a callback started is still in time for the
  // next block, even when that one comes early, and a call may come two blocks after its
  // time. A loaded machine wakes a sleeper that late now and then (up to 10 ms seen here).
  device->block_samples = obtained.samples;
  if (const char* buffer_ms = std::getenv("PULSE_LATENCY_MSEC")) {
    device->server_buffer_ns = std::clamp<int64_t>(std::atoll(buffer_ms), 0, 1000) * 1'000'000;
  }
  device->latency_samples = 3 * obtained.samples;
  device->origin_ns = MonotonicNs();
  SDL_PauseAudioDevice(device->id, 0);
  return std::unique_ptr<SdlSpeaker>(new SdlSpeaker(std::move(device)));
}

SdlSpeaker::SdlSpeaker(std::unique_ptr<Device> device) : device_(std::move(device)) {}

SdlSpeaker::~SdlSpeaker() {
  // What was asked for is heard to its end first: the last call sounds a latency after its
  // time, and the block that holds it must reach the device and pass the server's buffer.
  // Seldom more than a tenth of a second.
  const int64_t heard_ns = calls_.LastAtNs() + kMusicAheadNs + device_->server_buffer_ns +
                           static_cast<int64_t>((device_->latency_samples + device_->block_samples +
                                                 SpeakerSynth::kLatencySamples) /
                                                kSamplesPerNs);
  const int64_t now_ns = MonotonicNs();
  if (heard_ns > now_ns) {
    std::this_thread::sleep_for(
        std::chrono::nanoseconds(std::min(heard_ns - now_ns, kMostDrainNs)));
  }
  QuietStderr quiet;
  SDL_CloseAudioDevice(device_->id);
  QuitSdlAudio();
}

void SdlSpeaker::Tone(uint16_t freq_hz, int64_t at_ns) { Queue(false, freq_hz, at_ns); }

void SdlSpeaker::Off(int64_t at_ns) { Queue(true, 0, at_ns); }

int64_t SdlSpeaker::LatencyNs() const {
  // The callback renders a block from its start on, so a call must come a block before its
  // sample: what is left of the latency is how late a call of music may be.
  return kMusicAheadNs +
         static_cast<int64_t>((device_->latency_samples - device_->block_samples) / kSamplesPerNs);
}

void SdlSpeaker::Queue(bool off, uint16_t freq_hz, int64_t at_ns) {
  const StampedCall call = calls_.Stamp(off, at_ns);
  // A full queue means the audio thread has stopped taking calls: dropping one is better
  // than making the program wait for it.
  if (!device_->calls.Push({call.at_ns - device_->origin_ns, call.now, call.music, off, freq_hz})) {
    device_->dropped.fetch_add(1, std::memory_order_relaxed);
  }
}

SdlSpeaker::Stats SdlSpeaker::ReadStats() const {
  return {device_->rendered.load(std::memory_order_relaxed),
          device_->late.load(std::memory_order_relaxed),
          device_->dropped.load(std::memory_order_relaxed),
          (device_->latency_samples + SpeakerSynth::kLatencySamples) * 1000.0 / kSynthRateHz,
          kMusicAheadNs / 1e6 +
              (device_->latency_samples + SpeakerSynth::kLatencySamples) * 1000.0 / kSynthRateHz,
          device_->worst_call_to_render_ns.load(std::memory_order_relaxed) / 1e6};
}

void SdlSpeaker::TraceInto(Trace* trace) {
  // The callback runs with the device locked, so once this has the lock no callback is
  // halfway through the old trace.
  SDL_LockAudioDevice(device_->id);
  device_->trace.store(trace, std::memory_order_release);
  SDL_UnlockAudioDevice(device_->id);
}
