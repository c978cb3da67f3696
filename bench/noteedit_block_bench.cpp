// The note editor's heavy commands on a full Workspace. Each must stay well under 5 ms; the
// step-by-step block move is here to show what the rotation saves.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "noteedit/block_commands.h"
#include "noteedit/editor_state.h"
#include "noteedit/file_commands.h"
#include "noteedit/pitch_length.h"
#include "noteedit/step_by_step_move.h"
#include "platform/machine.h"
#include "sound/silent_speaker.h"
#include "support/fake_pc.h"

namespace {

// A fake PC whose confirmation tone takes no time and leaves no record.
struct BenchPc {
  BenchPc() { Machine().speaker = &speaker; }
  FakePc pc;
  SilentSpeaker speaker;
};

void SetState(int note_count, int block_start, int block_end, int cursor) {
  NoteCount = note_count;
  BlockStart = block_start;
  BlockEnd = block_end;
  Cursor = cursor;
}

void FillWorkspace() {
  for (int p = 1; p <= kMaxNoteCount; ++p) Note(p) = static_cast<uint8_t>(p % 144);
}

// A 30000-note block carried across 30000 positions, to the right and to the left.
void BM_MoveBlockRight(benchmark::State& state) {
  BenchPc bench;
  FillWorkspace();
  for (auto _ : state) {
    SetState(kMaxNoteCount, 1, 30000, 30001);
    MoveBlock();
  }
}
BENCHMARK(BM_MoveBlockRight)->Unit(benchmark::kMillisecond);

void BM_MoveBlockLeft(benchmark::State& state) {
  BenchPc bench;
  FillWorkspace();
  for (auto _ : state) {
    SetState(kMaxNoteCount, 30001, 60000, 1);
    MoveBlock();
  }
}
BENCHMARK(BM_MoveBlockLeft)->Unit(benchmark::kMillisecond);

// The same move one position at a time: 30000 steps of 30000 byte moves.
void BM_StepByStepMoveBlockRight(benchmark::State& state) {
  BenchPc bench;
  FillWorkspace();
  for (auto _ : state) {
    SetState(kMaxNoteCount, 1, 30000, 30001);
    StepByStepMoveBlock();
  }
}
BENCHMARK(BM_StepByStepMoveBlockRight)->Unit(benchmark::kMillisecond);

// 31000 notes copied before the first note, which fills the Workspace.
void BM_CopyBlock(benchmark::State& state) {
  BenchPc bench;
  FillWorkspace();
  for (auto _ : state) {
    SetState(kMaxNoteCount - 31000, 1, 31000, 1);
    CopyBlock();
  }
}
BENCHMARK(BM_CopyBlock)->Unit(benchmark::kMillisecond);

// A 30000-note block deleted from a full Workspace, the whole tail moving down.
void BM_DeleteBlock(benchmark::State& state) {
  BenchPc bench;
  FillWorkspace();
  for (auto _ : state) {
    SetState(kMaxNoteCount, 1, 30000, 30001);
    DeleteBlock();
  }
}
BENCHMARK(BM_DeleteBlock)->Unit(benchmark::kMillisecond);

// R of a 31000-byte file before the first note, which fills the Workspace; the name is
// typed each time.
void BM_ReadFileIn(benchmark::State& state) {
  BenchPc bench;
  FillWorkspace();
  WriteWholeFile("in.ntz", std::string(31000, '\x30'));
  for (auto _ : state) {
    SetState(kMaxNoteCount - 31000, 0, 0, 1);
    bench.pc.keyboard.TypeLine("in.ntz");
    ReadFileIn();
  }
  if (BlockStart == 0) state.SkipWithError("R failed");  // a read marks what it inserted
}
BENCHMARK(BM_ReadFileIn)->Unit(benchmark::kMillisecond);

// Group doubling and halving go one note at a time; this shows what that costs for a
// 31000-note group (not one of the targets).
void BM_DoubleGroup(benchmark::State& state) {
  BenchPc bench;
  for (auto _ : state) {
    std::fill(&Note(1), &Note(31000) + 1, 60);
    std::fill(&Note(31001), &Note(31515) + 1, 70);
    SetState(31515, 0, 0, 1);
    CurrentEditMode = EditMode::Group;
    InsertByMode();
  }
}
BENCHMARK(BM_DoubleGroup)->Unit(benchmark::kMillisecond);

void BM_HalveGroup(benchmark::State& state) {
  BenchPc bench;
  for (auto _ : state) {
    std::fill(&Note(1), &Note(62000) + 1, 60);
    std::fill(&Note(62001), &Note(kMaxNoteCount) + 1, 70);
    SetState(kMaxNoteCount, 0, 0, 1);
    CurrentEditMode = EditMode::Group;
    DeleteByMode();
  }
}
BENCHMARK(BM_HalveGroup)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
