#include "sound/pipewire_speaker.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>
#include <thread>

// PipeWire's headers are C: they build their format objects with compound literals.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#pragma GCC diagnostic pop

#include "platform/monotonic_clock.h"
#include "platform/single_producer_queue.h"
#include "sound/quiet_stderr.h"
#include "sound/speaker_run.h"
#include "sound/speaker_synth.h"

namespace {

constexpr double kSamplesPerNs = kSynthRateHz / 1e9;
// The graph's cycle the stream asks for (PipeWire runs its whole graph at the shortest cycle a
// stream asks for): what a key asks for waits at most this long to be made, and is heard a
// cycle later. On a machine with every core busy, PipeWire's graph misses a 5.3 ms cycle now
// and then, a cycle of silence in the music, whatever the client (pw-play too); 10.7 ms it
// keeps. Each cycle wakes the program: 94 wake-ups a second, under 1 % of a core.
constexpr int64_t kCycleFrames = 512;
constexpr const char* kCycle = "512/48000";  // kCycleFrames at the synthesis' rate
// Music is made this much ahead of its time: a playback that wakes that late for a slot, as a
// loaded machine makes it now and then, is still heard on time.
constexpr int64_t kMusicSlackNs = 46'000'000;
// The longest cycle the graph may run at while another stream asks for one (PipeWire's own
// default limit), for what a call must be there before.
constexpr int64_t kLongestCycleNs = 2048 * 1'000'000'000LL / kSynthRateHz;
// A stream with nothing to play rests after this long, so that the graph no longer wakes the
// program every cycle; the next call wakes it again.
constexpr int64_t kRestAfterNs = 2'000'000'000;
// The longest a closing speaker waits for its last call to be heard.
constexpr int64_t kMostDrainNs = 250'000'000;
// Connecting and being linked to a sink takes tens of milliseconds where PipeWire plays; one
// that has no sink to link the stream to is given up.
constexpr int64_t kMostOpenNs = 2'000'000'000;
// The graph's first cycles with a new stream come unevenly (the second one two cycles after the
// first): the music's time starts once this many have come, or this long after the stream
// began to play, whichever is first.
constexpr int64_t kSteadyCycles = 4;
constexpr int64_t kMostSteadyingNs = 100'000'000;

struct Call {
  int64_t at_ns;  // on the monotonic clock
  bool now;       // made for kSoundNow: it answers a key
  bool off;
  uint16_t freq_hz;
};

// Where the user asked SDL for another driver (PulseAudio's protocol, the disk, ALSA itself),
// that one serves.
bool PipeWireWanted() {
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  return driver == nullptr || *driver == '\0' || std::string_view(driver) == "pipewire";
}

}  // namespace

struct PipeWireSpeaker::Device {
  pw_thread_loop* loop = nullptr;
  pw_context* context = nullptr;
  pw_core* core = nullptr;
  pw_stream* stream = nullptr;
  spa_hook listener{};
  std::atomic<pw_stream_state> state{PW_STREAM_STATE_CONNECTING};
  // Whether the graph asks the stream for samples. It rests (on the loop's thread, with the
  // loop locked) once the stream's thread has had nothing to play for a while; a call made
  // while it rests wakes it (on the program's thread, the loop locked).
  std::atomic<bool> active{true};
  std::atomic<int64_t> busy_at_ns{0};  // the latest cycle with something to play
  spa_source* rest_timer = nullptr;

  // Handed over by the program's thread; the synthesis and the run belong to the stream's.
  SingleProducerQueue<Call, 1024> calls;
  SpeakerSynth synth;
  SpeakerRun run;

  std::atomic<int64_t> rendered{0};
  std::atomic<int64_t> late{0};
  std::atomic<int64_t> dropped{0};
  std::atomic<int64_t> cycles{0};
  std::atomic<int64_t> missed{0};
  std::atomic<int64_t> cycle_ns{kCycleFrames * 1'000'000'000LL / kSynthRateHz};

  ~Device() {
    if (loop != nullptr) pw_thread_loop_stop(loop);
    if (rest_timer != nullptr) pw_loop_destroy_source(pw_thread_loop_get_loop(loop), rest_timer);
    if (stream != nullptr) {
      spa_hook_remove(&listener);
      pw_stream_destroy(stream);
    }
    if (core != nullptr) pw_core_disconnect(core);
    if (context != nullptr) pw_context_destroy(context);
    if (loop != nullptr) pw_thread_loop_destroy(loop);
  }

  static void OnStateChanged(void* user, pw_stream_state, pw_stream_state state, const char*) {
    auto* device = static_cast<Device*>(user);
    device->state.store(state, std::memory_order_release);
    pw_thread_loop_signal(device->loop, false);
  }

  static void OnProcess(void* user) { static_cast<Device*>(user)->Process(); }

  // The loop's thread, every second: a stream with nothing to play for a while rests. A call
  // queued while it was being put to rest keeps it playing: the program's thread sees either
  // that it rests, and wakes it, or the stream sees the call.
  static void OnRestCheck(void* user, uint64_t) {
    auto* device = static_cast<Device*>(user);
    if (!device->active.load() ||
        MonotonicNs() - device->busy_at_ns.load(std::memory_order_relaxed) < kRestAfterNs) {
      return;
    }
    device->active.store(false);
    if (!device->calls.Empty()) {
      device->active.store(true);
      return;
    }
    pw_stream_set_active(device->stream, false);
  }

  // The program's thread, after queueing a call.
  void WakeIfResting() {
    if (active.load()) return;
    pw_thread_loop_lock(loop);
    if (!active.load()) {
      busy_at_ns.store(MonotonicNs(), std::memory_order_relaxed);
      active.store(true);
      pw_stream_set_active(stream, true);
    }
    pw_thread_loop_unlock(loop);
  }

  void Process() {
    cycles.fetch_add(1, std::memory_order_relaxed);
    pw_buffer* buffer = pw_stream_dequeue_buffer(stream);
    if (buffer == nullptr) {
      missed.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    spa_data& data = buffer->buffer->datas[0];
    if (data.data != nullptr) {
      size_t frames = data.maxsize / sizeof(float);
      if (buffer->requested != 0) frames = std::min<size_t>(frames, buffer->requested);
      cycle_ns.store(static_cast<int64_t>(static_cast<double>(frames) / kSamplesPerNs),
                     std::memory_order_relaxed);
      Render(std::span<float>(static_cast<float*>(data.data), frames));
      data.chunk->offset = 0;
      data.chunk->stride = sizeof(float);
      data.chunk->size = static_cast<uint32_t>(frames * sizeof(float));
    }
    pw_stream_queue_buffer(stream, buffer);
  }

  // Takes the calls made so far. A call for now (a key's own tone, SPACE's silence) drops the
  // music not yet made and begins a run of its own, at once.
  void TakeCalls() {
    while (const Call* call = calls.Front()) {
      if (call->now) run.Drop();
      if (!run.Add({call->at_ns, call->off, call->freq_hz})) {
        dropped.fetch_add(1, std::memory_order_relaxed);
      }
      calls.Pop();
    }
    if (!run.Running() && run.HasPending()) run.Begin(synth.RenderedSamples());
  }

  void Render(std::span<float> out) {
    TakeCalls();
    if (!run.Running()) {
      std::fill(out.begin(), out.end(), 0.0F);
      return;
    }
    busy_at_ns.store(MonotonicNs(), std::memory_order_relaxed);
    const int64_t start = synth.RenderedSamples();
    synth.Render(run.Take(start, start + static_cast<int64_t>(out.size()), late, rendered), out);
    run.EndIfRungDown(synth.RenderedSamples());
  }

  static constexpr pw_stream_events kEvents = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = &Device::OnStateChanged;
    events.process = &Device::OnProcess;
    return events;
  }();
};

std::unique_ptr<PipeWireSpeaker> PipeWireSpeaker::Open() {
  if (!PipeWireWanted()) return nullptr;
  // libpipewire says on stderr why it cannot connect; a missing PipeWire is no error here.
  QuietStderr quiet;
  pw_init(nullptr, nullptr);
  // Its later warnings would land on the screen; PIPEWIRE_DEBUG still asks for them.
  const char* debug = std::getenv("PIPEWIRE_DEBUG");
  if (debug == nullptr || *debug == '\0') pw_log_set_level(SPA_LOG_LEVEL_NONE);
  auto device = std::make_unique<Device>();
  device->loop = pw_thread_loop_new("tunemill-sound", nullptr);
  if (device->loop == nullptr) return nullptr;
  // The configuration of realtime clients: the thread that makes the samples is realtime,
  // where the system grants it (as root, with an rtprio limit, or through RTKit).
  device->context =
      pw_context_new(pw_thread_loop_get_loop(device->loop),
                     pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
  if (device->context == nullptr) return nullptr;
  device->core = pw_context_connect(device->context, nullptr, 0);
  if (device->core == nullptr) return nullptr;
  pw_properties* properties =
      pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback",
                        PW_KEY_MEDIA_ROLE, "Music", PW_KEY_APP_NAME, "TUNEMILL", PW_KEY_NODE_NAME,
                        "TUNEMILL", PW_KEY_NODE_LATENCY, kCycle, nullptr);
  device->stream = pw_stream_new(device->core, "TUNEMILL", properties);
  if (device->stream == nullptr) return nullptr;
  pw_stream_add_listener(device->stream, &device->listener, &Device::kEvents, device.get());
  std::array<uint8_t, 1024> pod_space{};
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(pod_space.data(), pod_space.size());
  spa_audio_info_raw format{};
  format.format = SPA_AUDIO_FORMAT_F32;
  format.rate = kSynthRateHz;
  format.channels = 1;
  format.position[0] = SPA_AUDIO_CHANNEL_MONO;
  const spa_pod* params[] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &format)};
  if (pw_stream_connect(
          device->stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
          static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                       PW_STREAM_FLAG_RT_PROCESS),
          params, 1) < 0) {
    return nullptr;
  }
  device->busy_at_ns.store(MonotonicNs(), std::memory_order_relaxed);
  device->rest_timer =
      pw_loop_add_timer(pw_thread_loop_get_loop(device->loop), &Device::OnRestCheck, device.get());
  if (device->rest_timer == nullptr) return nullptr;
  timespec second{1, 0};
  pw_loop_update_timer(pw_thread_loop_get_loop(device->loop), device->rest_timer, &second, &second,
                       false);
  if (pw_thread_loop_start(device->loop) < 0) return nullptr;
  // Playing once the session manager has linked it to a sink and the graph asks for samples.
  const int64_t limit = MonotonicNs() + kMostOpenNs;
  pw_thread_loop_lock(device->loop);
  pw_stream_state state = device->state.load(std::memory_order_acquire);
  while (state != PW_STREAM_STATE_STREAMING && state != PW_STREAM_STATE_ERROR &&
         state != PW_STREAM_STATE_UNCONNECTED && MonotonicNs() < limit) {
    pw_thread_loop_timed_wait(device->loop, 1);
    state = device->state.load(std::memory_order_acquire);
  }
  pw_thread_loop_unlock(device->loop);
  if (state != PW_STREAM_STATE_STREAMING) return nullptr;
  const int64_t steady_limit = MonotonicNs() + kMostSteadyingNs;
  while (device->cycles.load(std::memory_order_relaxed) < kSteadyCycles &&
         MonotonicNs() < steady_limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::unique_ptr<PipeWireSpeaker>(new PipeWireSpeaker(std::move(device)));
}

PipeWireSpeaker::PipeWireSpeaker(std::unique_ptr<Device> device) : device_(std::move(device)) {}

PipeWireSpeaker::~PipeWireSpeaker() {
  // What was asked for is heard to its end first: the last call, and the cycles behind it.
  calls_.WaitUntilHeard(2 * device_->cycle_ns.load() +
                            static_cast<int64_t>(SpeakerRun::kRingDownFrames / kSamplesPerNs),
                        kMostDrainNs);
}

void PipeWireSpeaker::Tone(uint16_t freq_hz, int64_t at_ns) { Queue(false, freq_hz, at_ns); }

void PipeWireSpeaker::Off(int64_t at_ns) { Queue(true, 0, at_ns); }

int64_t PipeWireSpeaker::LeadNs() const { return kLongestCycleNs + kMusicSlackNs; }

int64_t PipeWireSpeaker::LatencyNs() const {
  // A music call must be there before the cycle that holds it is made.
  return kMusicSlackNs;
}

void PipeWireSpeaker::Queue(bool off, uint16_t freq_hz, int64_t at_ns) {
  const StampedCall call = calls_.Stamp(off, at_ns);
  // A full queue means the stream's thread has stopped taking calls: dropping one is better
  // than making the program wait for it.
  if (!device_->calls.Push({call.at_ns, call.now, off, freq_hz})) {
    device_->dropped.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  // The call is seen before the stream is asked whether it rests (OnRestCheck).
  std::atomic_thread_fence(std::memory_order_seq_cst);
  device_->WakeIfResting();
}

PipeWireSpeaker::Stats PipeWireSpeaker::ReadStats() const {
  return {device_->rendered.load(std::memory_order_relaxed),
          device_->late.load(std::memory_order_relaxed),
          device_->dropped.load(std::memory_order_relaxed),
          device_->cycles.load(std::memory_order_relaxed),
          device_->missed.load(std::memory_order_relaxed)};
}

int64_t PipeWireSpeaker::CycleNs() const {
  return device_->cycle_ns.load(std::memory_order_relaxed);
}
