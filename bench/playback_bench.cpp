// Playback as the note editor runs it, heard through SDL's disk driver: how far each tone
// change heard lies from its scheduled time, how long the whole lasts against 320 x 31 ms, and
// the CPU the process spends meanwhile (the polling of the driver's file included). Arg 1 runs
// it with a spinning process on every core, for the 11 s it takes.
//
// The disk driver is a device without a clock of its own: it writes a block, sleeps, and runs
// a few per cent slower than real time, and every late wake-up of its thread moves the rest
// of its time line on. The speaker's trace gives the time of each of its callbacks, and so
// the device's own time line; the figures are apart: (a) the device's pacing, (b) where the
// speaker put each call against that time line, beside what the device's wander forces on
// any mapping, (c) how late the program woke; then the tone changes found in the file, heard
// on the device's time line, on that time line smoothed over a second, and on a steady
// device at the driver's average rate (what a sound card's crystal would give).

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "noteedit/editor_state.h"
#include "noteedit/playback.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "platform/monotonic_clock.h"
#include "sound/sdl_speaker.h"
#include "sound/speaker_synth.h"
#include "shell/workspace.h"
#include "support/audio_analysis.h"

namespace {

constexpr int kSlots = 320;
constexpr double kSlotSeconds = 0.031;

// The real clock, keeping how late its sleeps wake up.
class WatchedClock : public MonotonicClock {
 public:
  void SleepUntilNs(int64_t deadline_ns) override {
    MonotonicClock::SleepUntilNs(deadline_ns);
    late_s.push_back((NowNs() - deadline_ns) / 1e9);
  }
  std::vector<double> late_s;
};

class NoKeys : public Keyboard {
 public:
  bool KeyWaiting() override { return false; }
  uint8_t ReadKey() override { return 0; }
};

struct Group {
  int first_slot;
  uint8_t code;
};

// Groups of 1 to 4 slots over four tones a third or more apart, so that every change shows in
// the spacing of the zero crossings; high ones, so that a half period is short.
std::vector<Group> Music() {
  constexpr uint8_t kCodes[] = {79, 84, 88, 91};  // 1568, 2093, 2637, 3136 Hz
  std::vector<Group> groups;
  uint32_t seed = 2024;
  size_t last = 0;
  for (int slot = 0; slot < kSlots;) {
    seed = seed * 1103515245 + 12345;
    size_t code = (last + 1 + (seed >> 16) % 3) % 4;
    groups.push_back({slot, kCodes[code]});
    last = code;
    slot += 1 + static_cast<int>((seed >> 24) % 4);
  }
  return groups;
}

double HalfPeriodSamples(uint8_t code) {
  return kSynthRateHz / HeardPitchHz(TimerDivisor(FrequencyTable[code])) / 2;
}

// utime + stime of this process, every thread, in seconds.
double ProcessCpuSeconds() {
  std::ifstream in("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fields after the command name in parentheses, from the third on.
  std::string rest = stat.substr(stat.rfind(')') + 2);
  std::vector<std::string> fields;
  size_t from = 0;
  while (from < rest.size()) {
    size_t to = rest.find(' ', from);
    if (to == std::string::npos) to = rest.size();
    fields.push_back(rest.substr(from, to - from));
    from = to + 1;
  }
  const double ticks = std::stod(fields[11]) + std::stod(fields[12]);  // fields 14 and 15
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A spinning process on every core while it lives.
class BusyCores {
 public:
  BusyCores() {
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    for (long i = 0; i < cores; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        std::atomic<uint64_t> spins{0};
        for (;;) spins.fetch_add(1, std::memory_order_relaxed);
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~BusyCores() {
    for (pid_t pid : pids_) kill(pid, SIGKILL);
    for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }

 private:
  std::vector<pid_t> pids_;
};

// The least-squares line through points added one at a time.
struct LineFit {
  void Add(double x, double y) {
    n += 1;
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  double Slope() const { return (n * sxy - sx * sy) / (n * sxx - sx * sx); }
  double Intercept() const { return (sy - Slope() * sx) / n; }

  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
};

// The device's own time line, from the callbacks it made: sample p_b was rendered at T_b,
// and the samples of a block are taken to follow evenly until the next callback. The disk
// driver writes a block and then sleeps, so this is the only time line it has.
class DeviceTimeLine {
 public:
  explicit DeviceTimeLine(std::vector<SdlSpeaker::Trace::Callback> callbacks)
      : callbacks_(std::move(callbacks)) {
    LineFit line;
    for (const auto& callback : callbacks_) {
      line.Add(static_cast<double>(callback.position), callback.at_ns / 1e9);
    }
    seconds_per_sample_ = line.Slope();
    line_origin_s_ = line.Intercept();
  }
  // When sample `n` was rendered, in seconds on the clock.
  double TimeOf(double n) const {
    auto next = std::upper_bound(
        callbacks_.begin(), callbacks_.end(), n,
        [](double value, const SdlSpeaker::Trace::Callback& c) { return value < c.position; });
    if (next == callbacks_.begin()) ++next;
    if (next == callbacks_.end()) --next;
    const auto& b = *(next - 1);
    const double t0 = b.at_ns / 1e9;
    const double t1 = next->at_ns / 1e9;
    return t0 + (n - b.position) / (next->position - b.position) * (t1 - t0);
  }
  // The same through the callbacks within half a second either side, fitted by a line: the
  // device's time line with its jitter smoothed away, as the speaker follows it.
  double SmoothedTimeOf(double n) const {
    const double window = 0.5 * kSynthRateHz;
    LineFit line;
    for (const auto& callback : callbacks_) {
      const double x = callback.position - n;
      if (std::abs(x) <= window) line.Add(x, callback.at_ns / 1e9);
    }
    return line.Intercept();
  }
  // A device that runs at this one's average rate and never wanders: a sound card's crystal.
  double SteadyTimeOf(double n) const { return line_origin_s_ + n * seconds_per_sample_; }
  double RateHz() const { return 1 / seconds_per_sample_; }
  const std::vector<SdlSpeaker::Trace::Callback>& callbacks() const { return callbacks_; }

 private:
  std::vector<SdlSpeaker::Trace::Callback> callbacks_;
  double seconds_per_sample_ = 0;
  double line_origin_s_ = 0;
};

double Quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

// Each value less the median, made absolute.
std::vector<double> FromMedian(const std::vector<double>& values) {
  const double median = Quantile(values, 0.5);
  std::vector<double> errors;
  for (double value : values) errors.push_back(std::abs(value - median));
  return errors;
}

void Report(benchmark::State& state, const std::string& name, const std::vector<double>& errors_s) {
  state.counters[name + "_median_ms"] = Quantile(errors_s, 0.5) * 1e3;
  state.counters[name + "_worst_ms"] = Quantile(errors_s, 1) * 1e3;
  state.counters[name + "_over_2ms"] = static_cast<double>(
      std::count_if(errors_s.begin(), errors_s.end(), [](double e) { return e > 2e-3; }));
}

void BM_PlaybackHeard(benchmark::State& state) {
  const std::string path = "/tmp/tunemill-playback-bench-" + std::to_string(getpid()) + ".raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  std::unique_ptr<BusyCores> busy;
  if (state.range(0) == 1) busy = std::make_unique<BusyCores>();

  const std::vector<Group> groups = Music();
  for (size_t g = 0; g < groups.size(); ++g) {
    const int end = g + 1 < groups.size() ? groups[g + 1].first_slot : kSlots;
    for (int slot = groups[g].first_slot; slot < end; ++slot) Note(slot + 1) = groups[g].code;
  }
  NoKeys keys;
  WatchedClock clock;
  Pc& pc = Machine();
  pc.keyboard = &keys;
  pc.clock = &clock;

  int64_t late_calls = 0;
  double played_s = 0;
  double cpu_s = 0;
  double start_s = 0;
  double latency_s = 0;
  SdlSpeaker::Trace trace;
  trace.callbacks.resize(8192);
  trace.placed.resize(1024);
  clock.late_s.reserve(1024);
  for (auto _ : state) {
    std::unique_ptr<SdlSpeaker> speaker = SdlSpeaker::Open();
    if (!speaker) {
      state.SkipWithError("the disk driver did not open");
      return;
    }
    speaker->TraceInto(&trace);
    latency_s = speaker->LatencyNs() / 1e9 + 240.0 / kSynthRateHz;
    pc.speaker = speaker.get();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double cpu_before = ProcessCpuSeconds();
    start_s = MonotonicNs() / 1e9;
    PlayNotes(1, kSlots, [](int) {
      KeyPressed();
      return true;
    });
    played_s = MonotonicNs() / 1e9 - start_s;
    cpu_s = ProcessCpuSeconds() - cpu_before;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pc.speaker = nullptr;
    speaker->TraceInto(nullptr);
    late_calls = speaker->ReadStats().calls_late;
  }
  busy.reset();
  pc.keyboard = nullptr;
  pc.clock = nullptr;

  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));

  trace.callbacks.resize(trace.callback_count);
  trace.placed.resize(trace.placed_count);
  // The first callbacks come while the device starts; its time line is taken from the
  // playback's.
  const DeviceTimeLine device(trace.callbacks);

  // (a) The device's own pacing: each callback's spacing beyond a block's length, and how far
  // its time line walks from a straight line, over the whole run and within any one second.
  std::vector<double> spacing_excess_s;
  std::vector<double> wander_s;
  const auto& callbacks = device.callbacks();
  for (size_t b = 0; b < callbacks.size(); ++b) {
    if (b > 0) {
      spacing_excess_s.push_back(
          (callbacks[b].at_ns - callbacks[b - 1].at_ns) / 1e9 -
          static_cast<double>(callbacks[b].position - callbacks[b - 1].position) / kSynthRateHz);
    }
    wander_s.push_back(callbacks[b].at_ns / 1e9 - device.SteadyTimeOf(callbacks[b].position));
  }
  const size_t per_second = static_cast<size_t>(kSynthRateHz / 240);
  double wander_in_a_second_s = 0;
  for (size_t b = 0; b + per_second < wander_s.size(); ++b) {
    for (size_t c = b + 1; c <= b + per_second; ++c) {
      wander_in_a_second_s = std::max(wander_in_a_second_s, std::abs(wander_s[c] - wander_s[b]));
    }
  }
  state.counters["dev_rate_hz"] = device.RateHz();
  state.counters["dev_gap_median_ms"] = Quantile(spacing_excess_s, 0.5) * 1e3;
  state.counters["dev_gap_worst_ms"] = Quantile(spacing_excess_s, 1) * 1e3;
  state.counters["dev_wander_ms"] = (Quantile(wander_s, 1) - Quantile(wander_s, 0)) * 1e3;
  state.counters["dev_wander_1s_ms"] = wander_in_a_second_s * 1e3;

  // (b) The mapping: where each call was rendered against where the device's time line says
  // the sample of its time plus the latency lies.
  std::vector<double> mapping_s;
  std::vector<double> mapping_steady_s;
  for (const auto& placed : trace.placed) {
    const double wanted_s = placed.call_ns / 1e9 + latency_s;
    mapping_s.push_back(device.TimeOf(placed.sample) - wanted_s);
    mapping_steady_s.push_back(device.SteadyTimeOf(placed.sample) - wanted_s);
  }
  Report(state, "map", FromMedian(mapping_s));
  // What the device's wander forces: a mapping that knew at each callback exactly where the
  // device stood, and nothing of its future, puts the call's sample at its time from the last
  // callback before it; when the device then sleeps longer than a block, the samples after
  // it come late, and a time that falls in the overrun is heard at the next callback.
  std::vector<double> forced_s;
  for (const auto& placed : trace.placed) {
    const double wanted_s = placed.call_ns / 1e9 + latency_s;
    auto next = std::upper_bound(
        callbacks.begin(), callbacks.end(), wanted_s,
        [](double t, const SdlSpeaker::Trace::Callback& c) { return t < c.at_ns / 1e9; });
    if (next == callbacks.begin() || next == callbacks.end()) continue;
    const auto& last = *(next - 1);
    const double sample =
        std::min(static_cast<double>(last.position) + (wanted_s - last.at_ns / 1e9) * kSynthRateHz,
                 static_cast<double>(next->position));
    forced_s.push_back(device.TimeOf(sample) - wanted_s);
  }
  Report(state, "map_forced", FromMedian(forced_s));
  Report(state, "map_steady", FromMedian(mapping_steady_s));

  // (c) The program's wake-ups.
  state.counters["wake_median_ms"] = Quantile(clock.late_s, 0.5) * 1e3;
  state.counters["wake_p99_ms"] = Quantile(clock.late_s, 0.99) * 1e3;
  state.counters["wake_worst_ms"] = Quantile(clock.late_s, 1) * 1e3;

  // The tone changes in the file, heard on each of the device's time lines.
  size_t onset = 0;
  while (onset < samples.size() && std::abs(samples[onset]) < 1e-3) ++onset;
  const std::vector<double> crossings =
      audio_analysis::Crossings(std::span<const float>(samples).subspan(onset), 0);
  std::vector<double> half_periods;
  for (const Group& g : groups) half_periods.push_back(HalfPeriodSamples(g.code));
  std::vector<double> changes = audio_analysis::ToneChanges(crossings, half_periods, 0.4);
  if (changes.size() + 1 != groups.size()) {
    state.SkipWithError(("found " + std::to_string(changes.size()) + " changes of " +
                         std::to_string(groups.size() - 1))
                            .c_str());
    return;
  }
  // Change k is into group k + 1. Heard minus scheduled, in seconds on the clock, up to the
  // constant latency: the median is taken as that.
  std::vector<double> heard_s, smoothed_s, steady_s, file_s;
  for (size_t k = 0; k < changes.size(); ++k) {
    const double n = static_cast<double>(onset) + changes[k];
    const double scheduled_s = start_s + groups[k + 1].first_slot * kSlotSeconds;
    heard_s.push_back(device.TimeOf(n) - scheduled_s);
    smoothed_s.push_back(device.SmoothedTimeOf(n) - scheduled_s);
    steady_s.push_back(device.SteadyTimeOf(n) - scheduled_s);
    file_s.push_back(n / kSynthRateHz - (scheduled_s - start_s));
  }
  state.counters["changes"] = static_cast<double>(changes.size());
  Report(state, "heard", FromMedian(heard_s));
  Report(state, "smoothed", FromMedian(smoothed_s));
  Report(state, "steady", FromMedian(steady_s));
  state.counters["latency_ms"] = Quantile(heard_s, 0.5) * 1e3;
  const double scheduled_span_s = (groups.back().first_slot - groups[1].first_slot) * kSlotSeconds;
  // From the first change to the last: how far the tempo drifts, on the device's time line
  // and in the file played at its nominal 48 kHz.
  state.counters["span_error_pct"] = (heard_s.back() - heard_s.front()) / scheduled_span_s * 100;
  state.counters["file_span_error_pct"] = (file_s.back() - file_s.front()) / scheduled_span_s * 100;
  // The program's own loop, from the first tone to the off.
  state.counters["whole_error_pct"] = (played_s / (kSlots * kSlotSeconds) - 1) * 100;
  state.counters["late_calls"] = static_cast<double>(late_calls);
  state.counters["cpu_pct"] = cpu_s / played_s * 100;
}
BENCHMARK(BM_PlaybackHeard)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
