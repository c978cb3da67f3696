// Each source generator on the longest tune with the most runs (60514 notes of alternating
// codes), beside a plain write of a file of the same size.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "codegen/basic.h"
#include "codegen/power_c.h"
#include "codegen/source_buffer.h"
#include "codegen/turbo_pascal.h"
#include "platform/dos_file.h"
#include "shell/workspace.h"
#include "support/fake_pc.h"

namespace {

// The output layout as LoadForOutput leaves it, with a box-drawn title.
void FillWorkspace() {
  for (int position = 1; position <= kTitleScreenSize; ++position) {
    // Positions count from 1 in rows of 80: position 80 gives column 79, the right edge, and 81
    // gives column 0, the next row's left edge.
    int column = (position - 1) % 80;
    Workspace[position] =
        column == 0 || column == 79 ? 186 : static_cast<uint8_t>('A' + column % 26);
  }
  std::copy(CreditLine.begin(), CreditLine.end(), &Workspace[kCreditLinePosition]);
  Workspace[kTitleTextEndPosition] = 0;
  Workspace[kNoteAreaStart - 1] = kEndMark;
  // Neighbours always differ, so every run is one note long, the most runs these notes can give.
  for (int i = 0; i < kMaxOutputNotes; ++i) Workspace[kNoteAreaStart + i] = i % 2 == 0 ? 60 : 48;
  Workspace[kNoteAreaStart + kMaxOutputNotes] = kEndMark;
}

// Runs one generator into a new file and gives the file's size in bytes, with 0 standing for any
// failure.
size_t Generate(void (*write_program)(SourceBuffer&), const std::string& name) {
  DosFile file;
  if (!file.Create(name)) return 0;
  SourceBuffer out(file);
  write_program(out);
  bool ok = out.Finish();
  uint64_t size = 0;
  // Size and, below, Close stand left of ok, so both are called even when an earlier step failed.
  ok = file.Size(size) && ok;
  return file.Close() && ok ? size : 0;
}

void BM_Generator(benchmark::State& state, void (*write_program)(SourceBuffer&)) {
  TempDir folder;
  FillWorkspace();
  size_t size = 0;
  for (auto _ : state) {
    size = Generate(write_program, "program.txt");
    if (size == 0) state.SkipWithError("write failed");
  }
  // The last turn's size stands for all of them, as the Workspace is filled once before the loop.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.counters["file_bytes"] = static_cast<double>(size);
}

// The same bytes, already made, written to a file in one go.
void BM_PlainWrite(benchmark::State& state, void (*write_program)(SourceBuffer&)) {
  TempDir folder;
  FillWorkspace();
  // Done once, untimed: the loop below only creates, writes and closes, so what BM_Generator takes
  // beyond it is roughly the cost of making the text.
  Generate(write_program, "program.txt");
  std::string text = ReadWholeFile("program.txt");
  for (auto _ : state) {
    DosFile file;
    if (!file.Create("copy.txt") || !file.WriteText(text) || !file.Close()) {
      state.SkipWithError("write failed");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["file_bytes"] = static_cast<double>(text.size());
}

}  // namespace

// Each generator is followed by a plain write of its own output, for comparison in pairs.
BENCHMARK_CAPTURE(BM_Generator, pascal, WritePascalProgram)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlainWrite, pascal_size, WritePascalProgram)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Generator, basic, WriteBasicProgram)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlainWrite, basic_size, WriteBasicProgram)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Generator, power_c, WritePowerCProgram)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlainWrite, power_c_size, WritePowerCProgram)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
