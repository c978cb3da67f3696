// A ten-second recording on this machine with the real tick counter and the real key port,
// whose backend presses ESC after ten seconds: the slots recorded should be 320, one per
// 1/32 s. Reports the slots, the wall time of the CaptureLoop, and the error of the slot
// length against both the wall time and the nominal ten seconds.
//
// The slot length can only be as steady as the processor's speed between the measuring tick
// and the end of the recording, so a second benchmark makes 182 measurements in a row (each
// counts one tick after a tick of warming up) and reports how far they stray from their
// median.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>
#include <vector>

#include "platform/bios_tick_counter.h"
#include "platform/key_port_selector.h"
#include "platform/machine.h"
#include "platform/set1_keys.h"
#include "platform/terminal_keyboard.h"
#include "timing/capture_loop.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRecording = std::chrono::seconds(10);

// Shows Space held until the time it is given, then ESC, from a thread of its own as the
// real backends do.
class TimedEscape : public KeyPortBackend {
 public:
  const char* Name() const override { return "timed escape"; }
  bool Start(PortLatch& latch) override {
    deadline_ = {};
    thread_ = std::thread([this, &latch, deadline = deadline_.get_future()]() mutable {
      latch.store(57);
      std::this_thread::sleep_until(deadline.get());
      latch.store(kEscMakeCode);
    });
    return true;
  }
  void Stop() override { thread_.join(); }
  void PressEscAt(Clock::time_point at) { deadline_.set_value(at); }

 private:
  std::promise<Clock::time_point> deadline_;
  std::thread thread_;
};

void BM_TenSecondRecording(benchmark::State& state) {
  BiosTickCounter tick_counter;
  MemoryCell tick_byte(tick_counter.LowByte());
  std::atomic<uint8_t> zero{0};
  MemoryCell zero_byte(zero);
  TerminalKeyboard keyboard(nullptr);
  auto backend = std::make_unique<TimedEscape>();
  TimedEscape& escape = *backend;
  std::vector<std::unique_ptr<KeyPortBackend>> backends;
  backends.push_back(std::move(backend));
  KeyPortSelector port(keyboard, std::move(backends));
  Pc& pc = Machine();
  pc.tick_byte = &tick_byte;
  pc.zero_byte = &zero_byte;
  pc.key_port = &port;

  for (auto _ : state) {
    port.Start();
    uint64_t passes = MeasureCapturePasses();
    LoopsPerSlot = LoopsPerSlotFor(passes);
    Clock::time_point start = Clock::now();
    escape.PressEscAt(start + kRecording);
    int slots = CaptureLoop();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    port.Stop();

    state.counters["passes_per_tick"] = static_cast<double>(passes);
    state.counters["loops_per_slot"] = static_cast<double>(LoopsPerSlot);
    state.counters["slots"] = slots;
    state.counters["wall_s"] = seconds;
    state.counters["err_vs_wall_pct"] = (slots / (32.0 * seconds) - 1.0) * 100.0;
    state.counters["err_vs_320_pct"] = (slots / 320.0 - 1.0) * 100.0;
  }
  pc.tick_byte = nullptr;
  pc.zero_byte = nullptr;
  pc.key_port = nullptr;
}
BENCHMARK(BM_TenSecondRecording)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_PassesPerTickSpread(benchmark::State& state) {
  BiosTickCounter tick_counter;
  MemoryCell tick_byte(tick_counter.LowByte());
  TerminalKeyboard keyboard(nullptr);
  // Never started: the measuring loop reads its port byte all the same.
  KeyPortSelector port(keyboard, {});
  Pc& pc = Machine();
  pc.tick_byte = &tick_byte;
  pc.key_port = &port;

  for (auto _ : state) {
    std::vector<double> passes;
    for (int i = 0; i < 182; ++i) passes.push_back(static_cast<double>(MeasureCapturePasses()));
    std::sort(passes.begin(), passes.end());
    double median = passes[passes.size() / 2];
    // Ticks more than 0.5 % from the median: a recording measured on one of them is off.
    auto within = std::count_if(passes.begin(), passes.end(),
                                [median](double p) { return std::abs(p / median - 1) <= 0.005; });
    state.counters["median_passes"] = median;
    state.counters["min_vs_median_pct"] = (passes.front() / median - 1) * 100;
    state.counters["max_vs_median_pct"] = (passes.back() / median - 1) * 100;
    state.counters["ticks_within_0.5pct"] = static_cast<double>(within) / passes.size() * 100;
  }
  pc.tick_byte = nullptr;
  pc.key_port = nullptr;
}
BENCHMARK(BM_PassesPerTickSpread)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
