// Key to sound, through a sound server of the benchmark's own (PulseAudio, PipeWire): the real
// binary runs in a tmux pane on the note editor; the benchmark puts each key into the pane's
// terminal itself (TIOCSTI, as if typed there) and takes the time as it does, and the null
// sink's monitor, recorded with parec, says when the sink played the answer.
//
// The recording's time line comes from the server's own account: a reference click is written
// by a client of the same sink (ClickClient), which asks the server, once the click is its
// last sample, when that sample plays (the stream's latency: what it holds and the sink's
// own). Found in the recording, the click ties a sample there to the monotonic clock; the
// null sink plays on the system clock. A click goes just before each key; how far one click's
// tie moves from the last's is the method's own uncertainty.
//
// What is measured, each from the key to the sample the sink plays:
// - the confirmation tone of "6" (one note right, into another group): its first sound;
// - ENTER, which plays from the cursor: the first note's sound;
// - SPACE during that playback: where the sound ends.
// Arg 0: the server (0 PulseAudio, 1 PipeWire by its own protocol, 2 PipeWire through its
// PulseAudio layer); Arg 1: 1 with a spinning process on every core.
// TUNEMILL_BENCH_BINARY names another build of the program to measure, for a before and after.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pulse/simple.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "busy_cores.h"
#include "platform/monotonic_clock.h"
#include "support/fake_pc.h"
#include "support/heard_tune.h"
#include "support/pulse_server.h"
#include "support/tmux_session.h"

namespace {

constexpr int kRate = 48000;
constexpr int kTrials = 20;
constexpr float kClickLevel = 0.9f;       // far above the speaker's 0.25
constexpr float kSoundThreshold = 0.01f;  // the speaker's sound, against the sink's silence

// The reference client: a stream on the same sink, written steadily 10 ms at a time by a thread
// of its own (a stream that runs dry and starts again reports its latency less well), whose
// clicks the server times. On PulseAudio a short one (5 ms); on PipeWire one long enough (85
// ms) to leave the graph's cycle to the program, as PipeWire runs its whole graph at the
// shortest cycle a stream asks for.
class ClickClient {
 public:
  explicit ClickClient(const PulseServer& server) {
    server.ApplyToThisProcess();
    const pa_sample_spec sample_format{PA_SAMPLE_FLOAT32LE, kRate, 1};
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = (IsPipeWire(server.Kind()) ? 4096 : 240) * sizeof(float);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    int error = 0;
    simple_ = pa_simple_new(nullptr, "tunemill-latency-bench", PA_STREAM_PLAYBACK, nullptr,
                            "reference click", &sample_format, nullptr, &attr, &error);
    if (simple_ != nullptr) writer_ = std::thread([this] { WriteSteadily(); });
    // A stream that runs already: its first writes go out in a burst, and PipeWire links it
    // to the sink a moment after it opens.
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  ~ClickClient() {
    quit_ = true;
    if (writer_.joinable()) writer_.join();
    if (simple_ != nullptr) pa_simple_free(simple_);
  }
  bool Open() const { return simple_ != nullptr; }

  // A click as the last sample of the next block; when the sink plays it, on the monotonic
  // clock: the stream's latency (what it holds and the sink's own) once it is written.
  int64_t Click() {
    clicked_ns_ = 0;
    click_ = true;
    while (clicked_ns_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return clicked_ns_;
  }

 private:
  void WriteSteadily() {
    std::vector<float> block(kRate / 100, 0.0f);
    while (!quit_) {
      const bool click = click_.exchange(false);
      block.back() = click ? kClickLevel : 0.0f;
      int error = 0;
      pa_simple_write(simple_, block.data(), block.size() * sizeof(float), &error);
      if (!click) continue;
      const pa_usec_t latency_us = pa_simple_get_latency(simple_, &error);
      const int64_t now_ns = MonotonicNs();
      clicked_ns_ = now_ns + static_cast<int64_t>(latency_us) * 1000 - 1'000'000'000 / kRate;
    }
  }

  pa_simple* simple_ = nullptr;
  std::thread writer_;
  std::atomic<bool> quit_{false};
  std::atomic<bool> click_{false};
  std::atomic<int64_t> clicked_ns_{0};
};

// Where a recording's samples lie on the monotonic clock.
struct TimeLine {
  double sample_at_zero = 0;  // the recording's sample for monotonic time 0
  double Sample(int64_t ns) const { return sample_at_zero + static_cast<double>(ns) * kRate / 1e9; }
};

// The clicks in the recording, in order.
std::vector<size_t> FindClicks(const std::vector<float>& samples) {
  std::vector<size_t> found;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] > kClickLevel / 2) {
      found.push_back(i);
      i += kRate / 20;
    }
  }
  return found;
}

double Median(std::vector<double> values) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Max(const std::vector<double>& values) {
  return values.empty() ? NAN : *std::max_element(values.begin(), values.end());
}

// From `from` on: the first sample that sounds.
std::optional<double> FirstSound(const std::vector<float>& samples, double from) {
  for (size_t i = static_cast<size_t>(std::max(0.0, from)); i < samples.size(); ++i) {
    if (std::abs(samples[i]) > kSoundThreshold) return static_cast<double>(i);
  }
  return std::nullopt;
}

// From `from` on: where the sound ends, the first sample after which 10 ms stay silent.
std::optional<double> SoundEnd(const std::vector<float>& samples, double from) {
  size_t quiet_from = static_cast<size_t>(std::max(0.0, from));
  for (size_t i = quiet_from; i < samples.size(); ++i) {
    if (std::abs(samples[i]) > kSoundThreshold) quiet_from = i + 1;
    if (i + 1 - quiet_from >= static_cast<size_t>(kRate / 100))
      return static_cast<double>(quiet_from);
  }
  return std::nullopt;
}

// Puts a key into the terminal as if typed there; the time it did.
class PaneKeys {
 public:
  explicit PaneKeys(const std::string& tty) : fd_(open(tty.c_str(), O_RDWR | O_NOCTTY)) {}
  ~PaneKeys() {
    if (fd_ >= 0) close(fd_);
  }
  bool Open() const { return fd_ >= 0; }
  int64_t Type(char key) {
    const int64_t at = MonotonicNs();
    if (ioctl(fd_, TIOCSTI, &key) != 0) return -1;
    return at;
  }

 private:
  int fd_;
};

struct KeyMoment {
  enum class What { kTone, kStart, kStop } what;
  int64_t at_ns;
};

void BM_KeyToSound(benchmark::State& state) {
  const SoundServerKind kind = kSoundServerRoutes[state.range(0)];
  const bool loaded = state.range(1) == 1;
  PulseServer server(kind);
  if (!server.Running()) {
    state.SkipWithError(server.Error().c_str());
    return;
  }
  TempDir folder;
  // Notes of one slot each, two pitches by turns: every "6" crosses into another group, and
  // a playback sounds without a break.
  std::vector<heard_tune::Group> groups;
  for (int i = 0; i < 3000; ++i) groups.push_back({static_cast<uint8_t>(i % 2 ? 84 : 79), 1});
  WriteWholeFile(folder.Path() / "song.ntz", heard_tune::NoteBytes(groups));

  std::vector<double> tone_ms, start_ms, stop_ms, click_spread_ms;
  for (auto _ : state) {
    const char* other = std::getenv("TUNEMILL_BENCH_BINARY");
    TmuxSession session(server.EnvPrefix() + ShellQuote(other != nullptr ? other : TUNEMILL_BINARY),
                        folder.Path());
    if (!OpenNoteEditor(session, "song.ntz")) {
      state.SkipWithError("the note editor did not open");
      return;
    }
    PaneKeys keys(session.PaneFormat("#{pane_tty}"));
    PulseRecording recording(server);
    ClickClient clicks(server);
    if (!keys.Open() || !recording.Flowing() || !clicks.Open()) {
      state.SkipWithError("no pane terminal, recording or reference client");
      return;
    }
    // Each key has a click of its own just before it: the server's account of when its sink
    // plays can move while streams come and go, and each key is timed by the nearest one.
    std::vector<int64_t> click_ns;
    std::vector<KeyMoment> moments;
    {
      std::unique_ptr<BusyCores> busy;
      if (loaded) busy = std::make_unique<BusyCores>();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      uint32_t seed = 12345;
      // The click has sounded; the key comes out of step with the program's blocks and, for
      // SPACE, anywhere in a slot (it stops the music at the end of the slot it came in).
      auto type_after_click = [&](KeyMoment::What what, char key) {
        click_ns.push_back(clicks.Click());
        seed = seed * 1103515245 + 12345;
        const uint32_t spread_us = what == KeyMoment::What::kStop ? 31000 : 7000;
        std::this_thread::sleep_for(std::chrono::microseconds(15000 + (seed >> 16) % spread_us));
        moments.push_back({what, keys.Type(key)});
      };
      for (int trial = 0; trial < kTrials; ++trial) {
        type_after_click(KeyMoment::What::kTone, '6');
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        type_after_click(KeyMoment::What::kStart, '\r');
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        type_after_click(KeyMoment::What::kStop, ' ');
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<float> samples = recording.Stop();
    session.SendKeys({"Escape"});
    session.WaitFor("Q - Quit TUNEMILL 1.0");
    session.SendKeys({"Q"});
    session.WaitForExit();

    const std::vector<size_t> found = FindClicks(samples);
    if (found.size() != click_ns.size()) {
      state.SkipWithError(("clicks heard: " + std::to_string(found.size()) + " of " +
                           std::to_string(click_ns.size()))
                              .c_str());
      return;
    }
    // Each click says where monotonic time 0 lies in the recording, for the key after it;
    // how far that moves from one click to the next, less the time between them, is the
    // method's own uncertainty.
    for (size_t i = 0; i < moments.size(); ++i) {
      const TimeLine line{static_cast<double>(found[i]) -
                          static_cast<double>(click_ns[i]) * kRate / 1e9};
      if (i > 0) {
        const double previous =
            static_cast<double>(found[i - 1]) - static_cast<double>(click_ns[i - 1]) * kRate / 1e9;
        click_spread_ms.push_back(std::abs(line.sample_at_zero - previous) * 1e3 / kRate);
      }
      const KeyMoment& moment = moments[i];
      const double key_sample = line.Sample(moment.at_ns);
      if (moment.what == KeyMoment::What::kStop) {
        if (std::optional<double> end = SoundEnd(samples, key_sample)) {
          stop_ms.push_back((*end - key_sample) * 1e3 / kRate);
        }
        continue;
      }
      // A tone sounds within the next 200 ms, or not at all; the click lies 15 ms before.
      std::optional<double> sound = FirstSound(samples, key_sample - kRate / 1000);
      if (!sound || *sound > key_sample + kRate / 5) continue;
      (moment.what == KeyMoment::What::kTone ? tone_ms : start_ms)
          .push_back((*sound - key_sample) * 1e3 / kRate);
    }
  }
  state.SetLabel(std::string(SoundServerName(kind)) + (loaded ? ", every core busy" : ", idle"));
  state.counters["tone_median_ms"] = Median(tone_ms);
  state.counters["tone_max_ms"] = Max(tone_ms);
  state.counters["tones"] = static_cast<double>(tone_ms.size());
  state.counters["start_median_ms"] = Median(start_ms);
  state.counters["start_max_ms"] = Max(start_ms);
  state.counters["starts"] = static_cast<double>(start_ms.size());
  state.counters["stop_median_ms"] = Median(stop_ms);
  state.counters["stop_max_ms"] = Max(stop_ms);
  state.counters["stops"] = static_cast<double>(stop_ms.size());
  // How far one click's account moves from the last's: the method's own uncertainty.
  state.counters["clock_move_median_ms"] = Median(click_spread_ms);
  state.counters["clock_move_max_ms"] = Max(click_spread_ms);
}
BENCHMARK(BM_KeyToSound)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
