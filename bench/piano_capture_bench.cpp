// A ten-second recording on this machine with the real clock and the real key port, whose
// backend plays from a thread of its own, as the real readers do: Space held exactly one
// second, released, pressed again 1.5 s after the first press, and so on, then ESC. Reports
// how many slots each hold gave (32 is right), how far apart the presses landed (48 is
// right), the slots recorded, and the processor time the recording cost, as a share of one
// core. Run it beside a spinning process per core to see it hold on a loaded machine.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "keyport/key_port_selector.h"
#include "platform/machine.h"
#include "platform/monotonic_clock.h"
#include "keyport/set1_keys.h"
#include "terminal/terminal_keyboard.h"
#include "shell/workspace.h"
#include "timing/capture_loop.h"

namespace {

constexpr int64_t kMs = 1'000'000;
constexpr int64_t kPressEveryNs = 1500 * kMs;
constexpr int64_t kHoldNs = 1000 * kMs;
constexpr int kPresses = 6;
constexpr uint8_t kSpace = 57;

// Pushes each change when its time comes, stamped with the clock as it is read then.
class TimedPlayer : public KeyPortBackend {
 public:
  const char* Name() const override { return "timed player"; }
  bool Start(PortTimeline& timeline) override {
    thread_ = std::thread([&timeline] {
      const int64_t first_ns = MonotonicNs() + 200 * kMs;
      MonotonicClock clock;
      auto at = [&](int64_t ns, uint8_t byte) {
        clock.SleepUntilNs(ns);
        timeline.Push(MonotonicNs(), byte);
      };
      for (int i = 0; i < kPresses; ++i) {
        at(first_ns + i * kPressEveryNs, kSpace);
        at(first_ns + i * kPressEveryNs + kHoldNs, Released(kSpace));
      }
      at(first_ns + kPresses * kPressEveryNs, kEscMakeCode);
    });
    return true;
  }
  void Stop() override { thread_.join(); }

 private:
  std::thread thread_;
};

int64_t ThreadCpuNs() {
  timespec used{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  return static_cast<int64_t>(used.tv_sec) * 1'000'000'000 + used.tv_nsec;
}

void BM_RecordingInTime(benchmark::State& state) {
  MonotonicClock clock;
  TerminalKeyboard keyboard(nullptr);
  std::vector<std::unique_ptr<KeyPortBackend>> backends;
  backends.push_back(std::make_unique<TimedPlayer>());
  KeyPortSelector port(keyboard, std::move(backends));
  Pc& pc = Machine();
  pc.clock = &clock;
  pc.key_port = &port;

  for (auto _ : state) {
    port.Start();
    const int64_t wall_start_ns = MonotonicNs();
    const int64_t cpu_start_ns = ThreadCpuNs();
    int slots = CaptureLoop();
    const double cpu_share = static_cast<double>(ThreadCpuNs() - cpu_start_ns) /
                             static_cast<double>(MonotonicNs() - wall_start_ns);
    port.Stop();

    // The holds: runs of Space, and where each began.
    std::vector<int> starts, lengths;
    for (int k = 1; k <= slots; ++k) {
      if (Workspace[k] != kSpace) continue;
      if (k == 1 || Workspace[k - 1] != kSpace) {
        starts.push_back(k);
        lengths.push_back(0);
      }
      ++lengths.back();
    }
    int worst_hold = 0, worst_gap = 0;
    for (size_t i = 0; i < lengths.size(); ++i) {
      worst_hold = std::max(worst_hold, std::abs(lengths[i] - 32));
      if (i > 0) worst_gap = std::max(worst_gap, std::abs(starts[i] - starts[i - 1] - 48));
    }
    state.counters["slots"] = slots;
    state.counters["holds"] = static_cast<double>(lengths.size());
    state.counters["worst_hold_off_slots"] = worst_hold;
    state.counters["worst_gap_off_slots"] = worst_gap;
    state.counters["cpu_pct_of_core"] = cpu_share * 100;
  }
  pc.clock = nullptr;
  pc.key_port = nullptr;
}
BENCHMARK(BM_RecordingInTime)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
