// Playback as the note editor runs it, heard through a sound server of the benchmark's own
// (PulseAudio, and PipeWire through its PulseAudio layer): a null sink, which runs on the system
// clock as steadily as a sound card's crystal, and its monitor recorded with parec. The recording
// is set against the same calls rendered offline at exactly their times: each tone's start against
// its schedule, each tone's length, the tempo, and whether any tone broke (a silence inside it, an
// underrun) or went missing. Also how late the program woke for its slots and the CPU the process
// spent.
//
// The speaker is opened and the music starts at once, as `tunemill play` does: the first
// second is as even as the rest.
//
// BM_PlaybackHeard/S/B: one 10 s tune through server S (0 PulseAudio, 1 PipeWire by its own
// protocol, 2 PipeWire through its PulseAudio layer), idle (B 0) and with a spinning process on
// every core (B 1). BM_PlaybackUnderLoad/S/N: twenty runs of a 10 s tune with every core
// spinning, the music's server buffer N ms (PULSE_LATENCY_MSEC; PipeWire's own protocol has
// no buffer to set).

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "busy_cores.h"
#include "noteedit/editor_state.h"
#include "noteedit/playback.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "platform/monotonic_clock.h"
#include "shell/slot_length.h"
#include "shell/workspace.h"
#include "sound/pipewire_speaker.h"
#include "sound/pulse_speaker.h"
#include "sound/sound_card_speaker.h"
#include "support/heard_tune.h"
#include "support/pulse_server.h"

namespace {

constexpr int kSlots = 320;  // 9.92 s
// The buffer the speaker asks the sound server for, for music.
constexpr int kServerBufferMs = 60;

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

// The CPU time of this process, every thread, in seconds: to the nanosecond, where the
// kernel's tick counts of /proc/self/stat move in steps of a tenth of a percent of a 10 s run.
double ProcessCpuSeconds() {
  timespec spent{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spent);
  return static_cast<double>(spent.tv_sec) + static_cast<double>(spent.tv_nsec) / 1e9;
}

double Quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

struct Run {
  heard_tune::Heard heard;
  std::vector<double> late_s;
  double cpu_pct = 0;
  double whole_error_pct = 0;
  int64_t late_calls = 0;
  int64_t underruns = 0;
};

// Plays the tune once through the server as the note editor does, and hears it.
Run PlayOnce(const PulseServer& server, const std::vector<heard_tune::Group>& groups) {
  const std::string bytes = heard_tune::NoteBytes(groups);
  for (size_t i = 0; i < bytes.size(); ++i)
    Note(static_cast<int>(i) + 1) = static_cast<uint8_t>(bytes[i]);
  NoKeys keys;
  WatchedClock clock;
  clock.late_s.reserve(bytes.size() + 16);
  Pc& pc = Machine();
  pc.keyboard = &keys;
  pc.clock = &clock;
  Run run;
  PulseRecording recording(server);
  // The speaker the program itself would choose here.
  std::unique_ptr<Speaker> speaker = OpenSoundCard();
  auto* pulse = dynamic_cast<PulseSpeaker*>(speaker.get());
  auto* graph = dynamic_cast<PipeWireSpeaker*>(speaker.get());
  const bool expected = server.Kind() == SoundServerKind::kPipeWire ? graph != nullptr
                                                                     : pulse != nullptr;
  if (!recording.Flowing() || !expected) return run;
  pc.speaker = speaker.get();
  const double cpu_before = ProcessCpuSeconds();
  const int64_t start_ns = MonotonicNs();
  PlayNotes(1, static_cast<int>(bytes.size()), [](int) {
    KeyPressed();
    return true;
  });
  const double played_s = (MonotonicNs() - start_ns) / 1e9;
  run.cpu_pct = (ProcessCpuSeconds() - cpu_before) / played_s * 100;
  run.whole_error_pct =
      (played_s / (static_cast<double>(bytes.size()) * kPlaybackSlot.Seconds()) - 1) * 100;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  pc.speaker = nullptr;
  if (pulse != nullptr) {
    const PulseSpeaker::Stats stats = pulse->ReadStats();
    run.late_calls = stats.calls_late;
    run.underruns = stats.underruns + stats.overflows;
  } else {
    const PipeWireSpeaker::Stats stats = graph->ReadStats();
    run.late_calls = stats.calls_late;
    run.underruns = stats.missed;
  }
  speaker.reset();
  pc.keyboard = nullptr;
  pc.clock = nullptr;
  const std::vector<float> samples = recording.Stop();
  run.heard = heard_tune::Hear(samples, groups);
  run.late_s = std::move(clock.late_s);
  return run;
}

void ReportRun(benchmark::State& state, const Run& run) {
  const heard_tune::Heard& heard = run.heard;
  state.counters["tones"] = static_cast<double>(heard.stretches_expected);
  state.counters["tones_heard"] = static_cast<double>(heard.stretches_heard);
  state.counters["broken_at_s"] = heard.first_disagreement_s;
  state.counters["start_worst_ms"] = heard.WorstStartMs();
  state.counters["start_p99_ms"] = Quantile(
      [&] {
        std::vector<double> a;
        for (double e : heard.start_errors_ms) a.push_back(std::abs(e));
        return a;
      }(),
      0.99);
  state.counters["length_worst_ms"] = heard.WorstLengthMs();
  state.counters["tempo_error_pct"] = heard.tempo_error * 100;
  state.counters["wake_median_ms"] = Quantile(run.late_s, 0.5) * 1e3;
  state.counters["wake_p99_ms"] = Quantile(run.late_s, 0.99) * 1e3;
  state.counters["wake_worst_ms"] = Quantile(run.late_s, 1) * 1e3;
  state.counters["whole_error_pct"] = run.whole_error_pct;
  state.counters["late_calls"] = static_cast<double>(run.late_calls);
  state.counters["cpu_pct"] = run.cpu_pct;
  state.counters["underruns"] = static_cast<double>(run.underruns);
}

std::unique_ptr<PulseServer> StartServer(benchmark::State& state) {
  const SoundServerKind kind = kSoundServerRoutes[state.range(0)];
  state.SetLabel(SoundServerName(kind));
  auto server = std::make_unique<PulseServer>(kind);
  if (!server->Running()) {
    state.SkipWithError(server->Error().c_str());
    return nullptr;
  }
  server->ApplyToThisProcess();
  return server;
}

void BM_PlaybackHeard(benchmark::State& state) {
  std::unique_ptr<PulseServer> server = StartServer(state);
  if (!server) return;
  const std::vector<heard_tune::Group> groups = heard_tune::Tune(kSlots, 2024);
  Run run;
  for (auto _ : state) {
    std::unique_ptr<BusyCores> busy;
    if (state.range(1) == 1) busy = std::make_unique<BusyCores>();
    run = PlayOnce(*server, groups);
  }
  if (run.heard.stretches_expected == 0) {
    state.SkipWithError("the speaker or parec did not open");
    return;
  }
  ReportRun(state, run);
}
BENCHMARK(BM_PlaybackHeard)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Twenty runs, every core spinning, with the music's server buffer at N ms (the speaker's own
// choice, and smaller ones beside it): the runs in which a tone broke or went missing, and
// the worst of the others.
void BM_PlaybackUnderLoad(benchmark::State& state) {
  std::unique_ptr<PulseServer> server = StartServer(state);
  if (!server) return;
  setenv("PULSE_LATENCY_MSEC", std::to_string(state.range(1)).c_str(), 1);
  constexpr int kRuns = 20;
  int broken = 0;
  double start_worst_ms = 0, length_worst_ms = 0, tempo_worst = 0, wake_worst_s = 0, cpu_pct = 0;
  // Where the worst start lay: which run, and which tone of it.
  double worst_run = -1, worst_tone = -1;
  int64_t late_calls = 0, underruns = 0;
  for (auto _ : state) {
    BusyCores busy;
    for (int r = 0; r < kRuns; ++r) {
      const Run run = PlayOnce(*server, heard_tune::Tune(kSlots, 7 + static_cast<uint32_t>(r)));
      late_calls += run.late_calls;
      underruns += run.underruns;
      if (!run.heard.AllThere()) {
        ++broken;
        continue;
      }
      if (run.heard.WorstStartMs() > start_worst_ms) {
        start_worst_ms = run.heard.WorstStartMs();
        worst_run = r;
        const std::vector<double>& errors = run.heard.start_errors_ms;
        worst_tone = static_cast<double>(
            std::max_element(errors.begin(), errors.end(),
                             [](double a, double b) { return std::abs(a) < std::abs(b); }) -
            errors.begin());
      }
      length_worst_ms = std::max(length_worst_ms, run.heard.WorstLengthMs());
      tempo_worst = std::max(tempo_worst, std::abs(run.heard.tempo_error));
      wake_worst_s = std::max(wake_worst_s, Quantile(run.late_s, 1));
      cpu_pct = std::max(cpu_pct, run.cpu_pct);
    }
  }
  state.counters["runs"] = kRuns;
  state.counters["runs_broken"] = broken;
  state.counters["start_worst_ms"] = start_worst_ms;
  state.counters["start_worst_run"] = worst_run;
  state.counters["start_worst_tone"] = worst_tone;
  state.counters["length_worst_ms"] = length_worst_ms;
  state.counters["tempo_worst_pct"] = tempo_worst * 100;
  state.counters["wake_worst_ms"] = wake_worst_s * 1e3;
  state.counters["cpu_worst_pct"] = cpu_pct;
  state.counters["late_calls"] = static_cast<double>(late_calls);
  state.counters["underruns"] = static_cast<double>(underruns);
}
BENCHMARK(BM_PlaybackUnderLoad)
    ->Args({0, kServerBufferMs})
    ->Args({1, kServerBufferMs})
    ->Args({2, kServerBufferMs})
    ->Args({0, 30})
    ->Args({2, 30})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
