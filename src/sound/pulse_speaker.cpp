#include "sound/pulse_speaker.h"

#include <pulse/pulseaudio.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>
#include <thread>

#include "platform/monotonic_clock.h"
#include "platform/single_producer_queue.h"
#include "sound/speaker_run.h"
#include "sound/speaker_synth.h"

namespace {

constexpr double kSamplesPerNs = kSynthRateHz / 1e9;
constexpr size_t kFrameBytes = sizeof(float);
// What answers a key: it starts empty, so its first sound comes at once whatever its buffer,
// and the tone's end is handed over with it. The buffer is the server's cycle while the stream
// is open (PipeWire runs its whole graph at the shortest cycle a stream asks for): 10 ms
// requests, which a loaded machine keeps; 5 ms ones it missed now and then, a cycle of silence
// in the music.
constexpr uint32_t kKeyBufferFrames = 1920;
constexpr uint32_t kKeyRequestFrames = 480;
// Music: the server holds 30 to 60 ms of it, asking for 30 ms at a time (a loaded machine holds
// the audio thread or the server up for 20 ms now and then; doc/benchmarks.md), unless
// PULSE_LATENCY_MSEC sets the buffer. Each request wakes the audio thread: fewer of them keep
// the process under 1 % of a core while it plays.
constexpr int64_t kMusicBufferMs = 60;
constexpr int64_t kMusicRequestShare = 2;
// Music is made this much further ahead than the server holds and asks for: a playback that
// wakes that late for a slot, as a loaded machine makes it now and then, is still heard on time.
constexpr int64_t kMusicSlackNs = 46'000'000;
// The longest a closing speaker waits for its last call to be heard.
constexpr int64_t kMostDrainNs = 250'000'000;
// Connecting to a server that is there takes milliseconds; one that hangs is given up.
constexpr int64_t kMostConnectNs = 3'000'000'000;
// The audio thread's realtime priority, where the system grants one: below the sound
// server's own threads (PulseAudio takes 5, PipeWire more), above any ordinary work.
constexpr int kAudioThreadPriority = 4;

struct Call {
  int64_t at_ns;  // on the monotonic clock
  bool now;       // made for kSoundNow: it answers a key
  bool music;
  bool off;
  uint16_t freq_hz;
};

int64_t MusicBufferMs() {
  const char* setting = std::getenv("PULSE_LATENCY_MSEC");
  if (setting == nullptr || *setting == '\0') return kMusicBufferMs;
  return std::clamp<int64_t>(std::atoll(setting), 1, 2000);
}

// Where the user asked SDL for another driver (the disk, ALSA itself), SDL serves.
bool ServerWanted() {
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  if (driver == nullptr || *driver == '\0') return true;
  const std::string_view name(driver);
  return name == "pulseaudio" || name == "pulse" || name == "pipewire";
}

// One stream and what it plays: its own synthesis, and the calls given to it. It is written
// only while it sounds, over a run (SpeakerRun).
struct Lane {
  pa_stream* stream = nullptr;
  SpeakerSynth synth;
  SpeakerRun run;
  // Whether it runs, for the program's thread: a music call for a stream that runs waits for
  // the stream's next request, and need not wake the audio thread.
  std::atomic<bool> running_seen{false};
  std::array<float, 2048> samples{};

  // The music's stream is corked while it rests, so that it holds nothing back and weighs on
  // nothing. The keys' stream stays open: uncorking it takes PipeWire up to 190 ms on a
  // loaded machine.
  bool rests_corked = false;
  bool corked = false;

  void Cork(bool cork) {
    if (!rests_corked || corked == cork) return;
    corked = cork;
    if (pa_operation* corking = pa_stream_cork(stream, cork ? 1 : 0, nullptr, nullptr)) {
      pa_operation_unref(corking);
    }
  }
  // The run has ended. A call queued while the program saw the stream running is taken after
  // this.
  void Stopped() {
    running_seen.store(false, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
  }
};

void RaiseThisThread() {
  sched_param param{};
  param.sched_priority = kAudioThreadPriority;
  sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &param);
}

}  // namespace

struct PulseSpeaker::Device {
  pa_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  Lane keys;
  Lane music;
  int64_t music_buffer_ns = kMusicBufferMs * 1'000'000;
  // How far ahead of what plays the music's stream is written: the buffer and a request, as
  // the server gives them (PipeWire's layer gives more than asked for).
  int64_t music_ahead_ns = music_buffer_ns * 3 / 2;
  SingleProducerQueue<Call, 1024> calls;
  // The program's thread rings this to wake the audio thread: pa_mainloop_wakeup is lost
  // when the loop is not polling at that moment.
  int bell = -1;
  pa_io_event* bell_event = nullptr;
  std::thread thread;
  std::atomic<bool> quit{false};

  std::atomic<int64_t> rendered{0};
  std::atomic<int64_t> late{0};
  std::atomic<int64_t> dropped{0};
  std::atomic<int64_t> underruns{0};
  std::atomic<int64_t> overflows{0};

  ~Device() {
    if (thread.joinable()) {
      quit.store(true, std::memory_order_release);
      Ring();
      thread.join();
    }
    if (bell_event != nullptr) pa_mainloop_get_api(loop)->io_free(bell_event);
    if (bell >= 0) close(bell);
    for (Lane* lane : {&keys, &music}) {
      if (lane->stream != nullptr) {
        pa_stream_disconnect(lane->stream);
        pa_stream_unref(lane->stream);
      }
    }
    if (context != nullptr) {
      pa_context_disconnect(context);
      pa_context_unref(context);
    }
    if (loop != nullptr) pa_mainloop_free(loop);
  }

  // Runs the loop until `done` or the time is up; false if the server went away.
  template <typename Done>
  bool IterateUntil(Done done) {
    const int64_t limit = MonotonicNs() + kMostConnectNs;
    while (!done()) {
      const pa_context_state_t state = pa_context_get_state(context);
      if (!PA_CONTEXT_IS_GOOD(state) || MonotonicNs() > limit) return false;
      if (pa_mainloop_iterate(loop, 1, nullptr) < 0) return false;
    }
    return true;
  }

  bool OpenStream(Lane& lane, const char* name, uint32_t buffer_frames, uint32_t request_frames) {
    const pa_sample_spec sample_format{PA_SAMPLE_FLOAT32LE, kSynthRateHz, 1};
    lane.stream = pa_stream_new(context, name, &sample_format, nullptr);
    if (lane.stream == nullptr) return false;
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = buffer_frames * kFrameBytes;
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = request_frames * kFrameBytes;
    attr.fragsize = static_cast<uint32_t>(-1);
    pa_stream_set_write_callback(lane.stream, &Device::OnWritable, this);
    pa_stream_set_underflow_callback(lane.stream, &Device::OnUnderflow, this);
    pa_stream_set_overflow_callback(lane.stream, &Device::OnOverflow, this);
    // The buffer is the whole latency, the sink's own included.
    if (pa_stream_connect_playback(
            lane.stream, nullptr, &attr,
            static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY |
                                           (lane.corked ? PA_STREAM_START_CORKED : 0)),
            nullptr, nullptr) < 0) {
      return false;
    }
    return true;
  }

  static bool Ready(const Lane& lane) {
    return pa_stream_get_state(lane.stream) == PA_STREAM_READY;
  }

  Lane* LaneOf(pa_stream* stream) { return stream == keys.stream ? &keys : &music; }

  static void OnWritable(pa_stream* stream, size_t bytes, void* user) {
    auto* device = static_cast<Device*>(user);
    device->TakeCalls();
    Lane* lane = device->LaneOf(stream);
    if (lane->run.Running()) device->Fill(*lane, bytes / kFrameBytes);
  }

  static void OnUnderflow(pa_stream* stream, void* user) {
    auto* device = static_cast<Device*>(user);
    if (device->LaneOf(stream)->run.Running()) {
      device->underruns.fetch_add(1, std::memory_order_relaxed);
    }
  }

  void Ring() const {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(bell, &one, sizeof one);
  }

  static void OnBell(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* user) {
    uint64_t rings = 0;
    [[maybe_unused]] const ssize_t got = read(fd, &rings, sizeof rings);
    static_cast<Device*>(user)->TakeCalls();
  }

  static void OnDrained(pa_stream*, int, void* user) {
    auto* lane = static_cast<Lane*>(user);
    if (!lane->run.Running()) lane->Cork(true);
  }

  static void OnOverflow(pa_stream*, void* user) {
    static_cast<Device*>(user)->overflows.fetch_add(1, std::memory_order_relaxed);
  }

  void Run() {
    RaiseThisThread();
    while (!quit.load(std::memory_order_acquire)) {
      if (pa_mainloop_iterate(loop, 1, nullptr) < 0) break;
      TakeCalls();
    }
  }

  // Hands the calls made so far to their streams, and starts a stream that was silent.
  void TakeCalls() {
    bool any = false;
    while (const Call* call = calls.Front()) {
      // A key's own tone, or SPACE: what the music stream holds is dropped.
      if (call->now) Silence(music);
      Lane& lane = call->music ? music : keys;
      if (!lane.run.Add({call->at_ns, call->off, call->freq_hz})) {
        dropped.fetch_add(1, std::memory_order_relaxed);
      }
      calls.Pop();
      any = true;
    }
    if (!any) return;
    for (Lane* lane : {&keys, &music}) {
      if (lane->run.Running() || !lane->run.HasPending()) continue;
      lane->run.Begin(lane->synth.RenderedSamples());
      lane->running_seen.store(true, std::memory_order_seq_cst);
      // An empty stream plays as soon as its buffer is full: all of it at once.
      const size_t writable = pa_stream_writable_size(lane->stream);
      if (writable != static_cast<size_t>(-1)) Fill(*lane, writable / kFrameBytes);
      // Uncorked once it holds its start, so that the server takes it up from its first sample.
      lane->Cork(false);
    }
  }

  // Drops what a stream holds and brings its synthesis to rest; the server plays it no more.
  void Silence(Lane& lane) {
    const bool running = lane.run.Running();
    lane.run.Drop();
    if (!running) return;
    lane.Stopped();
    if (pa_operation* flushing = pa_stream_flush(lane.stream, nullptr, nullptr)) {
      pa_operation_unref(flushing);
    }
    lane.Cork(true);
    const SpeakerEvent off{SampleTime(lane.synth.RenderedSamples()), SpeakerEvent::Kind::kOff, 0};
    for (int done = 0; done < SpeakerRun::kRingDownFrames;
         done += static_cast<int>(lane.samples.size())) {
      lane.synth.Render(std::span<const SpeakerEvent>(&off, done == 0 ? 1 : 0), lane.samples);
    }
  }

  void Fill(Lane& lane, size_t frames) {
    while (frames > 0 && lane.run.Running()) {
      const size_t count = std::min(frames, lane.samples.size());
      const int64_t start = lane.synth.RenderedSamples();
      lane.synth.Render(lane.run.Take(start, start + static_cast<int64_t>(count), late, rendered),
                        std::span<float>(lane.samples.data(), count));
      // A run's first samples go where the server reads: a stream that ran dry may have read
      // on past what was written (PipeWire's layer does), and would drop them.
      const bool first = lane.run.FirstSample() == start;
      pa_stream_write(lane.stream, lane.samples.data(), count * kFrameBytes, nullptr, 0,
                      first ? PA_SEEK_RELATIVE_ON_READ : PA_SEEK_RELATIVE);
      frames -= count;
      // Rung down after its off, with nothing more to play: the stream rests once what it
      // holds has played.
      if (lane.run.EndIfRungDown(lane.synth.RenderedSamples())) {
        lane.Stopped();
        if (pa_operation* draining = pa_stream_drain(lane.stream, &Device::OnDrained, &lane)) {
          pa_operation_unref(draining);
        }
      }
    }
  }
};

std::unique_ptr<PulseSpeaker> PulseSpeaker::Open() {
  if (!ServerWanted()) return nullptr;
  auto device = std::make_unique<Device>();
  device->music_buffer_ns = MusicBufferMs() * 1'000'000;
  device->loop = pa_mainloop_new();
  if (device->loop == nullptr) return nullptr;
  pa_proplist* properties = pa_proplist_new();
  pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "TUNEMILL");
  pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "music");
  device->context =
      pa_context_new_with_proplist(pa_mainloop_get_api(device->loop), "TUNEMILL", properties);
  pa_proplist_free(properties);
  if (device->context == nullptr ||
      pa_context_connect(device->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    return nullptr;
  }
  if (!device->IterateUntil(
          [&] { return pa_context_get_state(device->context) == PA_CONTEXT_READY; })) {
    return nullptr;
  }
  const auto music_frames = static_cast<uint32_t>(device->music_buffer_ns * kSamplesPerNs);
  device->music.rests_corked = true;
  device->music.corked = true;
  if (!device->OpenStream(device->keys, "keys", kKeyBufferFrames, kKeyRequestFrames) ||
      !device->OpenStream(device->music, "music", music_frames,
                          static_cast<uint32_t>(music_frames / kMusicRequestShare))) {
    return nullptr;
  }
  if (!device->IterateUntil(
          [&] { return Device::Ready(device->keys) && Device::Ready(device->music); })) {
    return nullptr;
  }
  if (const pa_buffer_attr* got = pa_stream_get_buffer_attr(device->music.stream)) {
    device->music_ahead_ns =
        static_cast<int64_t>((got->tlength + got->minreq) / kFrameBytes / kSamplesPerNs);
  }
  device->bell = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (device->bell < 0) return nullptr;
  device->bell_event = pa_mainloop_get_api(device->loop)
                           ->io_new(pa_mainloop_get_api(device->loop), device->bell,
                                    PA_IO_EVENT_INPUT, &Device::OnBell, device.get());
  Device* running = device.get();
  device->thread = std::thread([running] { running->Run(); });
  return std::unique_ptr<PulseSpeaker>(new PulseSpeaker(std::move(device)));
}

PulseSpeaker::PulseSpeaker(std::unique_ptr<Device> device) : device_(std::move(device)) {}

PulseSpeaker::~PulseSpeaker() {
  // What was asked for is heard to its end first: the last call, and the buffer behind it.
  calls_.WaitUntilHeard(
      device_->music_ahead_ns + static_cast<int64_t>(SpeakerRun::kRingDownFrames / kSamplesPerNs),
      kMostDrainNs);
}

void PulseSpeaker::Tone(uint16_t freq_hz, int64_t at_ns) { Queue(false, freq_hz, at_ns); }

void PulseSpeaker::Off(int64_t at_ns) { Queue(true, 0, at_ns); }

int64_t PulseSpeaker::LeadNs() const { return device_->music_ahead_ns + kMusicSlackNs; }

int64_t PulseSpeaker::LatencyNs() const {
  // A music call must be there before the server asks for the block that holds it.
  return kMusicSlackNs;
}

void PulseSpeaker::Queue(bool off, uint16_t freq_hz, int64_t at_ns) {
  const StampedCall call = calls_.Stamp(off, at_ns);
  // A full queue means the audio thread has stopped taking calls: dropping one is better
  // than making the program wait for it.
  if (!device_->calls.Push({call.at_ns, call.now, call.music, off, freq_hz})) {
    device_->dropped.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (call.now || !call.music || !device_->music.running_seen.load(std::memory_order_seq_cst)) {
    device_->Ring();
  }
}

PulseSpeaker::Stats PulseSpeaker::ReadStats() const {
  return {device_->rendered.load(std::memory_order_relaxed),
          device_->late.load(std::memory_order_relaxed),
          device_->dropped.load(std::memory_order_relaxed),
          device_->underruns.load(std::memory_order_relaxed),
          device_->overflows.load(std::memory_order_relaxed)};
}
