// The .COM and A86 writers at the largest program (60514 notes), beside copying a file of
// the same size: both writers should cost about what the OS needs to move their bytes.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "platform/dos_file.h"
#include "player/a86_writer.h"
#include "player/com_writer.h"
#include "player/program_blocks.h"
#include "shell/workspace.h"
#include "support/fake_pc.h"

namespace {

constexpr int kNotes = kMaxOutputNotes;

// The output layout as LoadForOutput leaves it, with every byte value in the title and a
// varied tune.
void FillOutputLayout() {
  for (int position = 1; position <= kTitleScreenSize; ++position) {
    Workspace[position] = static_cast<uint8_t>(position % 256);
  }
  for (size_t i = 0; i < CreditLine.size(); ++i) {
    Workspace[kCreditLinePosition + i] = static_cast<uint8_t>(CreditLine[i]);
  }
  Workspace[kTitleTextEndPosition] = 0;
  Workspace[kNoteAreaStart - 1] = kEndMark;
  for (int i = 0; i < kNotes; ++i)
    Workspace[kNoteAreaStart + i] = static_cast<uint8_t>(i / 5 % 144);
  Workspace[kNoteAreaStart + kNotes] = kEndMark;
}

struct BenchFolder {
  BenchFolder() {
    FillOutputLayout();
    WriteComFile("program.com", kNotes);
    WriteA86File("program.asm", kNotes);
  }
  TempDir folder;
};

BenchFolder& Folder() {
  static BenchFolder folder;
  return folder;
}

void BM_WriteComFile(benchmark::State& state) {
  Folder();
  for (auto _ : state) benchmark::DoNotOptimize(WriteComFile("out.com", kNotes));
  state.SetBytesProcessed(state.iterations() * ProgramFileSize(kNotes));
}
BENCHMARK(BM_WriteComFile)->Unit(benchmark::kMicrosecond);

void BM_WriteA86File(benchmark::State& state) {
  Folder();
  for (auto _ : state) benchmark::DoNotOptimize(WriteA86File("out.asm", kNotes));
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(std::filesystem::file_size("program.asm")));
}
BENCHMARK(BM_WriteA86File)->Unit(benchmark::kMicrosecond);

// What the A86 writer does not do: one OS write per line.
void BM_A86OneWritePerLine(benchmark::State& state) {
  Folder();
  for (auto _ : state) {
    DosFile file;
    file.Create("lines.asm");
    file.WriteText(";");
    file.WriteText(CreditLine);
    file.WriteText("\r\nradix 10\r\n");
    for (std::span<const uint8_t> block : ProgramBlocks(kNotes)) {
      for (uint8_t value : block) file.WriteText("db " + std::to_string(value) + "\r\n");
    }
    benchmark::DoNotOptimize(file.Close());
  }
}
BENCHMARK(BM_A86OneWritePerLine)->Unit(benchmark::kMicrosecond);

void BM_CopyFileOfComSize(benchmark::State& state) {
  Folder();
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::filesystem::copy_file(
        "program.com", "copy.com", std::filesystem::copy_options::overwrite_existing));
  }
  state.SetBytesProcessed(state.iterations() * ProgramFileSize(kNotes));
}
BENCHMARK(BM_CopyFileOfComSize)->Unit(benchmark::kMicrosecond);

void BM_CopyFileOfA86Size(benchmark::State& state) {
  Folder();
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::filesystem::copy_file(
        "program.asm", "copy.asm", std::filesystem::copy_options::overwrite_existing));
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(std::filesystem::file_size("program.asm")));
}
BENCHMARK(BM_CopyFileOfA86Size)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
