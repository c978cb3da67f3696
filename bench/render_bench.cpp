// The offline render of the longest tune the editor holds (62515 slots, 32 minutes), at the
// sound card's 48 kHz and at 44.1 kHz, which the synthesis renders directly, into a sink that
// keeps nothing: beside the time the OS needs to copy the 186 MB WAV file it becomes, which
// `tunemill render` adds.
#include <benchmark/benchmark.h>

#include <vector>

#include "render/speaker_render.h"
#include "shell/workspace.h"

namespace {

const std::vector<uint8_t>& LongestTune() {
  static const std::vector<uint8_t> notes = [] {
    std::vector<uint8_t> tune(kWorkspaceSize);
    for (size_t i = 0; i < tune.size(); ++i) tune[i] = static_cast<uint8_t>(30 + i / 7 % 60);
    return tune;
  }();
  return notes;
}

void RenderLongestTune(benchmark::State& state, int rate_hz) {
  for (auto _ : state) {
    int64_t samples = 0;
    RenderNotes(LongestTune(), kPlaybackSlot, rate_hz, [&samples](std::span<const float> block) {
      samples += static_cast<int64_t>(block.size());
      return true;
    });
    benchmark::DoNotOptimize(samples);
  }
}

void BM_RenderLongestTuneAt48k(benchmark::State& state) { RenderLongestTune(state, 48000); }
BENCHMARK(BM_RenderLongestTuneAt48k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RenderLongestTuneAt44k1(benchmark::State& state) { RenderLongestTune(state, 44100); }
BENCHMARK(BM_RenderLongestTuneAt44k1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
