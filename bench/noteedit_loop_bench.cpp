#include <benchmark/benchmark.h>

#include "noteedit/cursor_keys.h"
#include "noteedit/editor_screen.h"
#include "noteedit/editor_state.h"
#include "shell/workspace.h"
#include "support/fake_pc.h"

// One turn of the note editor's loop without the wait for the key: redraw the staff, rewrite
// the status fields, and carry out a silent cursor key. Holding a key at the terminal's
// autorepeat rate (some 30 keys a second) must never lag behind.

namespace {

void FillPerformance(int group_length) {
  NoteCount = kMaxNoteCount;
  for (int p = 1; p <= NoteCount; ++p)
    Workspace[p] = static_cast<uint8_t>((p / group_length) % 144);
  Cursor = 1;
  BlockStart = 100;
  BlockEnd = 2000;
}

void LoopTurn(benchmark::State& state, EditMode mode, int group_length) {
  FakePc pc;
  FillPerformance(group_length);
  CurrentEditMode = mode;
  DrawFixedScreen();
  for (auto _ : state) {
    RedrawStaff();
    ShowStatusFields();
    NoteRight();  // inside a group: no tone, no wait
    if (Cursor == NoteCount) Cursor = 1;
    benchmark::DoNotOptimize(pc.screen().Cell(4, 12));
  }
}

// Groups of 8 notes: the usual case.
void BM_LoopTurnNoteMode(benchmark::State& state) { LoopTurn(state, EditMode::Note, 8); }
void BM_LoopTurnGroupMode(benchmark::State& state) { LoopTurn(state, EditMode::Group, 8); }
// One group over the whole performance: the time display scans all of it every turn.
void BM_LoopTurnGroupModeOneLongGroup(benchmark::State& state) {
  LoopTurn(state, EditMode::Group, kMaxNoteCount + 1);
}

}  // namespace

BENCHMARK(BM_LoopTurnNoteMode);
BENCHMARK(BM_LoopTurnGroupMode);
BENCHMARK(BM_LoopTurnGroupModeOneLongGroup);
BENCHMARK_MAIN();
