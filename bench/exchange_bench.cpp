// The exchange formats at their largest: a 62515-slot note file written as MIDI, MusicXML,
// a beep script, RTTTL, PLAY strings and an Arduino sketch, a three-minute MIDI file of 16
// tracks read and reduced to one voice, a collection of 2000 RTTTL tunes of which the last is
// read, and the PLAY strings of the longest tune read back.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench_tunes.h"
#include "exchange/arduino_sketch.h"
#include "exchange/beep_script.h"
#include "exchange/midi_builder.h"
#include "exchange/midi_file.h"
#include "exchange/midi_notes.h"
#include "exchange/musicxml.h"
#include "exchange/play_reader.h"
#include "exchange/play_strings.h"
#include "exchange/rtttl_reader.h"
#include "exchange/rtttl_writer.h"
#include "exchange/text_tune.h"
#include "shell/workspace.h"

namespace {

using namespace midi_builder;

// 480 ticks a quarter, a conductor track with a tempo change every bar, 15 tracks of notes
// of an eighth to a half on their own channels (the last on the drums), for 90 bars.
std::string SixteenTrackSong() {
  std::vector<std::string> tracks;
  std::string conductor;
  for (int bar = 0; bar < 90; ++bar)
    conductor += At(bar == 0 ? 0 : 1920, Tempo(480000 + bar % 5 * 10000));
  tracks.push_back(conductor + At(0, kEndOfTrack));
  uint32_t seed = 7;
  for (int track = 0; track < 15; ++track) {
    const int channel = track == 14 ? 9 : track < 9 ? track : track + 1;
    std::string events;
    for (int tick = 0; tick < 90 * 1920;) {
      seed = seed * 1103515245 + 12345;
      const int length = 240 << (seed >> 16) % 3;
      const int key = 36 + (seed >> 8) % 60;
      events += At(0, On(channel, key)) + At(length, On(channel, key, 0));
      tick += length;
    }
    tracks.push_back(events + At(0, kEndOfTrack));
  }
  return File(1, 480, tracks);
}

void BM_ExportMidi(benchmark::State& state) {
  const std::vector<uint8_t> notes = LongestTune();
  for (auto _ : state) benchmark::DoNotOptimize(ExportMidi(notes, "long.ntz"));
}
BENCHMARK(BM_ExportMidi)->Unit(benchmark::kMillisecond);

void BM_ExportMusicXml(benchmark::State& state) {
  const std::vector<uint8_t> notes = LongestTune();
  for (auto _ : state) benchmark::DoNotOptimize(ExportMusicXml(notes, "long.ntz"));
}
BENCHMARK(BM_ExportMusicXml)->Unit(benchmark::kMillisecond);

void BM_BeepScript(benchmark::State& state) {
  const std::vector<uint8_t> notes = LongestTune();
  for (auto _ : state) benchmark::DoNotOptimize(BeepScript(notes, "long.ntz"));
}
BENCHMARK(BM_BeepScript)->Unit(benchmark::kMillisecond);

void BM_ArduinoSketch(benchmark::State& state) {
  const std::vector<uint8_t> notes = LongestTune();
  for (auto _ : state) benchmark::DoNotOptimize(ExportArduinoSketch(notes, "long.ntz", 8, ""));
}
BENCHMARK(BM_ArduinoSketch)->Unit(benchmark::kMillisecond);

void BM_ExportPlay(benchmark::State& state) {
  const std::vector<uint8_t> notes = LongestTune();
  for (auto _ : state) {
    benchmark::DoNotOptimize(PlayStringsText(ExportPlayStrings(notes).strings));
  }
}
BENCHMARK(BM_ExportPlay)->Unit(benchmark::kMillisecond);

void BM_ImportPlay(benchmark::State& state) {
  const std::string text = PlayStringsText(ExportPlayStrings(LongestTune()).strings);
  for (auto _ : state) benchmark::DoNotOptimize(ImportPlayStrings(text));
}
BENCHMARK(BM_ImportPlay)->Unit(benchmark::kMillisecond);

void BM_ImportSixteenTracks(benchmark::State& state) {
  const std::string file = SixteenTrackSong();
  for (auto _ : state) {
    MidiSong song;
    benchmark::DoNotOptimize(ParseMidiFile(file, song));
    benchmark::DoNotOptimize(ImportMidi(song, {}));
  }
}
BENCHMARK(BM_ImportSixteenTracks)->Unit(benchmark::kMillisecond);

void BM_ExportRtttl(benchmark::State& state) {
  const std::vector<uint8_t> notes = LongestTune();
  for (auto _ : state) benchmark::DoNotOptimize(ExportRtttl(notes, "long"));
}
BENCHMARK(BM_ExportRtttl)->Unit(benchmark::kMillisecond);

void BM_ImportRtttlCollection(benchmark::State& state) {
  const std::string text = RtttlCollection();
  for (auto _ : state) {
    TextProblem problem;
    std::optional<std::vector<TextNote>> notes = ReadRtttl(text, "2000", problem);
    int64_t lost_slot_count = 0;
    benchmark::DoNotOptimize(NoteFileOf(*notes, kWorkspaceSize, lost_slot_count));
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ImportRtttlCollection)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
