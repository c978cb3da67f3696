// Playback as the note editor runs it, heard through SDL's disk driver: how far each tone
// change heard lies from its scheduled time, how long the whole lasts against 320 x 31 ms, and
// the CPU the process spends meanwhile (the polling of the driver's file included). Arg 1 runs
// it with a spinning process on every core, for the 11 s it takes.
//
// The disk driver is a device without a clock of its own: it writes a block, sleeps, and runs
// a few per cent slower than real time. Its time line is read from the growth of its file
// against the clock, and every change found in the file is put back on the clock through it.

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
#include <vector>

#include "noteedit/editor_state.h"
#include "noteedit/playback.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "platform/monotonic_clock.h"
#include "platform/sdl_speaker.h"
#include "platform/speaker_synth.h"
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
    worst_late_ns = std::max(worst_late_ns, NowNs() - deadline_ns);
  }
  int64_t worst_late_ns = 0;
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

struct Point {
  double t;        // seconds on the clock
  double samples;  // written to the file by then
};

// The disk driver writes 240 samples a callback through a stdio buffer of 4096 bytes, so its
// file grows in steps. A step to b samples came from the write of the block that holds sample
// b - 1, which therefore ended by then: each step seen gives the time at which one block
// boundary was written, to within the polling interval. Between those times the device is
// taken to run evenly; it does not in the long run, since each of its sleeps overshoots by
// its own amount, and the speaker follows it as it would a sound card's clock.
class DeviceTimeLine {
 public:
  DeviceTimeLine(const std::vector<Point>& polls, int block_samples) {
    for (size_t i = 1; i < polls.size(); ++i) {
      if (polls[i].samples == polls[i - 1].samples) continue;
      const double blocks = std::ceil(polls[i].samples / block_samples);
      steps_.push_back({(polls[i - 1].t + polls[i].t) / 2, blocks * block_samples});
    }
  }
  // When sample n was written, in seconds on the clock: the steps within half a second either
  // side, fitted by a line, so that one late callback does not count as the device's time
  // (the speaker follows the device as slowly).
  double TimeOf(double n) const {
    const double window = 0.5 * kSynthRateHz;
    double count = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Point& step : steps_) {
      if (std::abs(step.samples - n) > window) continue;
      const double x = step.samples - n;
      count += 1;
      sx += x;
      sy += step.t;
      sxx += x * x;
      sxy += x * step.t;
    }
    const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
    return (sy - slope * sx) / count;
  }
  double RateHz() const {
    return (steps_.back().samples - steps_.front().samples) / (steps_.back().t - steps_.front().t);
  }

 private:
  std::vector<Point> steps_;
};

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
  std::vector<Point> growth;
  for (auto _ : state) {
    std::unique_ptr<SdlSpeaker> speaker = SdlSpeaker::Open();
    if (!speaker) {
      state.SkipWithError("the disk driver did not open");
      return;
    }
    pc.speaker = speaker.get();
    std::atomic<bool> watching{true};
    std::thread watcher([&] {
      while (watching.load()) {
        std::error_code ignored;
        const double bytes = static_cast<double>(std::filesystem::file_size(path, ignored));
        growth.push_back({MonotonicNs() / 1e9, bytes / sizeof(float)});
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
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
    watching = false;
    watcher.join();
    pc.speaker = nullptr;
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

  const DeviceTimeLine device(growth, 240);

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
  std::vector<double> offsets;
  for (size_t k = 0; k < changes.size(); ++k) {
    const double heard_s = device.TimeOf(static_cast<double>(onset) + changes[k]);
    const double scheduled_s = start_s + groups[k + 1].first_slot * kSlotSeconds;
    offsets.push_back(heard_s - scheduled_s);
  }
  std::vector<double> sorted = offsets;
  std::sort(sorted.begin(), sorted.end());
  const double latency_s = sorted[sorted.size() / 2];
  std::vector<double> errors_s;
  for (double offset : offsets) errors_s.push_back(std::abs(offset - latency_s));
  std::sort(errors_s.begin(), errors_s.end());
  const double drift_s = offsets.back() - offsets.front();
  const double scheduled_span_s = (groups.back().first_slot - groups[1].first_slot) * kSlotSeconds;

  state.counters["changes"] = static_cast<double>(changes.size());
  state.counters["worst_change_ms"] = errors_s.back() * 1e3;
  state.counters["median_change_ms"] = errors_s[errors_s.size() / 2] * 1e3;
  // Changes more than 2 ms from their time.
  state.counters["changes_off"] = static_cast<double>(
      errors_s.end() - std::upper_bound(errors_s.begin(), errors_s.end(), 2e-3));
  state.counters["latency_ms"] = latency_s * 1e3;
  // From the first change to the last: how far the tempo drifts.
  state.counters["span_error_pct"] = drift_s / scheduled_span_s * 100;
  // The program's own loop, from the first tone to the off.
  state.counters["whole_error_pct"] = (played_s / (kSlots * kSlotSeconds) - 1) * 100;
  state.counters["device_rate_hz"] = device.RateHz();
  state.counters["worst_wake_up_ms"] = clock.worst_late_ns / 1e6;
  state.counters["late_calls"] = static_cast<double>(late_calls);
  state.counters["cpu_pct"] = cpu_s / played_s * 100;
}
BENCHMARK(BM_PlaybackHeard)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
