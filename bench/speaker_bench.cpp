// How fast the speaker renders against real time (the target: 200 times on one core), what a
// speaker call costs the program's thread, and the live latency from a call to its sample.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shell/slot_length.h"
#include "shell/workspace.h"
#include "sound/sdl_speaker.h"
#include "sound/speaker_synth.h"

namespace {

constexpr int64_t kSamplesPerSlot = kSynthRateHz / kSlotsPerSecond;

// A minute of music as the note editor plays it: a tone asked for in every slot, groups of one
// to eight slots over the whole range of codes, with rests (code 143) between some of them.
std::vector<SpeakerEvent> MinuteOfMusic() {
  std::vector<SpeakerEvent> events;
  uint32_t seed = 12345;
  int code = 48;
  int left_in_group = 0;
  for (int64_t slot = 0; slot < 60 * kSlotsPerSecond; ++slot) {
    if (left_in_group == 0) {
      seed = seed * 1103515245 + 12345;
      code = (seed >> 8) % 5 == 0 ? 143 : static_cast<int>((seed >> 12) % 124);
      left_in_group = 1 + static_cast<int>((seed >> 20) % 8);
    }
    --left_in_group;
    events.push_back(
        {SampleTime(slot * kSamplesPerSlot), SpeakerEvent::Kind::kTone, FrequencyTable[code]});
  }
  return events;
}

void ReportRealTime(benchmark::State& state, double audio_seconds) {
  state.counters["x_real_time"] = benchmark::Counter(
      audio_seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RenderMusic(benchmark::State& state) {
  const std::vector<SpeakerEvent> events = MinuteOfMusic();
  const int64_t samples = 60 * kSynthRateHz;
  for (auto _ : state) {
    std::vector<float> out = RenderSpeakerCalls(events, samples);
    benchmark::DoNotOptimize(out.data());
  }
  ReportRealTime(state, 60);
}
BENCHMARK(BM_RenderMusic)->Unit(benchmark::kMillisecond);

// As the audio callback renders: 5 ms blocks.
void BM_RenderMusicInCallbackBlocks(benchmark::State& state) {
  const std::vector<SpeakerEvent> events = MinuteOfMusic();
  std::vector<float> block(240);
  for (auto _ : state) {
    SpeakerSynth synth;
    size_t used = 0;
    while (synth.RenderedSamples() < 60 * kSynthRateHz) {
      used += synth.Render(std::span(events).subspan(used), block);
      benchmark::DoNotOptimize(block.data());
    }
  }
  ReportRealTime(state, 60);
}
BENCHMARK(BM_RenderMusicInCallbackBlocks)->Unit(benchmark::kMillisecond);

// Ten seconds of one code: 57 (439 Hz), 96 (4186 Hz), 122 (18939 Hz, the most edges of any
// audible tone), 143 (the rest, silent).
void BM_RenderSteadyTone(benchmark::State& state) {
  const std::vector<SpeakerEvent> events = {
      {0, SpeakerEvent::Kind::kTone, FrequencyTable[state.range(0)]}};
  for (auto _ : state) {
    std::vector<float> out = RenderSpeakerCalls(events, 10 * kSynthRateHz);
    benchmark::DoNotOptimize(out.data());
  }
  ReportRealTime(state, 10);
}
BENCHMARK(BM_RenderSteadyTone)->Arg(57)->Arg(96)->Arg(122)->Arg(143)->Unit(benchmark::kMillisecond);

// The sound card's speaker, or SDL's disk driver writing to a scratch file where there is none.
std::unique_ptr<SdlSpeaker> OpenLiveSpeaker() {
  if (std::unique_ptr<SdlSpeaker> speaker = SdlSpeaker::Open()) return speaker;
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/tmp/tunemill-speaker-bench.raw", 1);
  return SdlSpeaker::Open();
}

// What a call costs the program's thread. The audio thread drains the queue at its own pace,
// so a burst this long overflows it: dropped calls show that the caller never waited.
void BM_LiveToneCall(benchmark::State& state) {
  std::unique_ptr<SdlSpeaker> speaker = OpenLiveSpeaker();
  if (!speaker) {
    state.SkipWithError("no audio device, not even the disk driver");
    return;
  }
  uint16_t freq_hz = 440;
  for (auto _ : state) {
    speaker->Tone(freq_hz, kSoundNow);
    freq_hz = freq_hz == 440 ? 880 : 440;
  }
  speaker->Off(kSoundNow);
  const SdlSpeaker::Stats stats = speaker->ReadStats();
  state.counters["dropped"] = static_cast<double>(stats.calls_dropped);
}
BENCHMARK(BM_LiveToneCall);

// Four seconds of playback at the editor's pace, one call a slot: the latency the backend
// schedules, the worst time from a call to the callback writing its sample, and the calls that
// came too late for their sample. The device's own buffer comes on top.
void BM_LiveLatency(benchmark::State& state) {
  std::unique_ptr<SdlSpeaker> speaker = OpenLiveSpeaker();
  if (!speaker) {
    state.SkipWithError("no audio device, not even the disk driver");
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (auto _ : state) {
    for (int slot = 0; slot < 4 * kSlotsPerSecond; ++slot) {
      speaker->Tone(FrequencyTable[40 + slot % 40], kSoundNow);
      std::this_thread::sleep_for(std::chrono::nanoseconds(kRecordingSlotNs));
    }
    speaker->Off(kSoundNow);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const SdlSpeaker::Stats stats = speaker->ReadStats();
  state.counters["scheduled_ms"] = stats.latency_ms;
  state.counters["worst_call_to_render_ms"] = stats.worst_call_to_render_ms;
  state.counters["late_calls"] = static_cast<double>(stats.calls_late);
  state.counters["calls"] = static_cast<double>(stats.calls_rendered);
}
BENCHMARK(BM_LiveLatency)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
