// The calibrated wait on this machine: LoopsPerMs as measured against the real tick counter,
// and how long WaitMs(31), one slot of playback, really takes.
#include <benchmark/benchmark.h>

#include <chrono>

#include "platform/bios_tick_counter.h"
#include "platform/machine.h"
#include "timing/calibrated_wait.h"

namespace {

struct RealClock {
  RealClock() {
    Machine().tick_byte = &tick_byte;
    Machine().zero_byte = &zero_byte;
  }
  BiosTickCounter ticks;
  MemoryCell tick_byte{ticks.LowByte()};
  std::atomic<uint8_t> zero{0};
  MemoryCell zero_byte{zero};
};

void BM_CalibrateTiming(benchmark::State& state) {
  RealClock clock;
  for (auto _ : state) CalibrateTiming();
  state.counters["LoopsPerMs"] = LoopsPerMs;
}
BENCHMARK(BM_CalibrateTiming)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WaitOneSlot(benchmark::State& state) {
  RealClock clock;
  CalibrateTiming();
  for (auto _ : state) WaitMs(31);
  state.counters["LoopsPerMs"] = LoopsPerMs;
}
BENCHMARK(BM_WaitOneSlot)->Unit(benchmark::kMillisecond)->Iterations(32)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
