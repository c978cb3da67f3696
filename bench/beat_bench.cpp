// The beat finder at its largest: the longest tune (62515 slots) of uneven groups, which no
// beat explains, the longest tune of a written melody, which one does, the longest tune as
// played by hand, and every tune of a collection of 2000 RTTTL tunes.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench_tunes.h"
#include "exchange/note_groups.h"
#include "exchange/rtttl_reader.h"
#include "exchange/text_tune.h"
#include "exchange/tune_beat.h"
#include "shell/workspace.h"
#include "support/written_tunes.h"

namespace {

std::vector<NoteGroup> Groups(const std::vector<uint8_t>& notes) {
  int dropped = 0;
  return GroupsOf(notes, kHighestAudibleCode, dropped);
}

// The ringtone over and over, as RTTTL reads it, to the last slot.
std::vector<uint8_t> WrittenTune() {
  std::string line = "long:d=4,o=5,b=180:";
  // One pass is twelve quarter notes, four seconds at 180 beats a minute, so 290 passes make 1160
  // seconds.
  for (int i = 0; i < 290; ++i) line += "8e6,8d6,f#,g#,8c#6,8b,d,e,8b,8a,c#,e,2a.,";
  // Each pass ends in a comma, and after the last one no note follows.
  line.pop_back();
  TextProblem problem;
  // The result is dereferenced untested, so the line built above must stay valid RTTTL.
  std::vector<TextNote> read = *ReadRtttl(line, "", problem);
  int64_t lost = 0;
  std::vector<uint8_t> notes = NoteFileOf(read, kWorkspaceSize, lost);
  return notes;
}

std::vector<uint8_t> PlayedTune() {
  written_tunes::WrittenTune jig = written_tunes::TuneTable()[3];
  std::string melody;
  // jig is a copy, so the table keeps its tune; the space keeps one pass's last note apart from
  // the next one's first.
  for (int i = 0; i < 160; ++i) melody += jig.melody + " ";
  jig.melody = melody;
  std::vector<uint8_t> notes = written_tunes::Played(jig, 40);
  // Cuts a longer performance, or fills a shorter one with rests, to exactly kWorkspaceSize slots.
  notes.resize(kWorkspaceSize, kRestCode);
  return notes;
}

void FindOnce(benchmark::State& state, const std::vector<uint8_t>& notes) {
  // Grouping stays outside the timed loop, so the time is FindBeat's alone; the counters below
  // describe the last turn's result.
  const std::vector<NoteGroup> groups = Groups(notes);
  TuneBeat beat;
  for (auto _ : state) {
    beat = FindBeat(groups);
    benchmark::DoNotOptimize(beat);
  }
  state.counters["groups"] = static_cast<double>(groups.size());
  state.counters["tempo"] = beat.tempo_bpm;
  state.counters["found"] = beat.found;
}

void BM_FindBeatUnevenLongestTune(benchmark::State& state) { FindOnce(state, LongestTune()); }
BENCHMARK(BM_FindBeatUnevenLongestTune)->Unit(benchmark::kMillisecond);

void BM_FindBeatWrittenLongestTune(benchmark::State& state) { FindOnce(state, WrittenTune()); }
BENCHMARK(BM_FindBeatWrittenLongestTune)->Unit(benchmark::kMillisecond);

void BM_FindBeatPlayedLongestTune(benchmark::State& state) { FindOnce(state, PlayedTune()); }
BENCHMARK(BM_FindBeatPlayedLongestTune)->Unit(benchmark::kMillisecond);

void BM_FindBeatRtttlCollection(benchmark::State& state) {
  const std::string text = RtttlCollection();
  std::vector<std::vector<NoteGroup>> tunes;
  for (int tune = 1; tune <= 2000; ++tune) {
    TextProblem problem;
    // Tunes are chosen by position from 1, while the names count from 0: "1" reads "Tune 0".
    std::vector<TextNote> read = *ReadRtttl(text, std::to_string(tune), problem);
    int64_t lost = 0;
    tunes.push_back(Groups(NoteFileOf(read, kWorkspaceSize, lost)));
  }
  int found = 0;
  int exact = 0;
  for (auto _ : state) {
    // Starting again each turn keeps the counters at tunes out of 2000, whatever the number of
    // iterations.
    found = 0;
    exact = 0;
    for (const std::vector<NoteGroup>& groups : tunes) {
      const TuneBeat beat = FindBeat(groups);
      found += beat.found;
      // Counts only tunes whose beat was found, so exact is at most found.
      exact += beat.found && beat.exact;
    }
  }
  state.counters["found"] = found;
  state.counters["exact"] = exact;
}
BENCHMARK(BM_FindBeatRtttlCollection)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
