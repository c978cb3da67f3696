#include "player/a86_writer.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/console.h"
#include "platform/dos_file.h"
#include "player/program_blocks.h"
#include "shell/commands.h"
#include "shell/load_for_output.h"
#include "shell/prompts.h"
#include "shell/workspace.h"

namespace {

// "db", a space, the value in decimal and CR LF, ready for every byte value.
struct DbLine {
  std::array<char, 8> text{};
  size_t length = 0;
  constexpr std::string_view View() const { return {text.data(), length}; }
};

constexpr std::array<DbLine, 256> BuildDbLines() {
  std::array<DbLine, 256> lines{};
  for (int value = 0; value < 256; ++value) {
    DbLine& line = lines[value];
    for (char c : std::string_view("db ")) line.text[line.length++] = c;
    if (value >= 100) line.text[line.length++] = static_cast<char>('0' + value / 100);
    if (value >= 10) line.text[line.length++] = static_cast<char>('0' + value / 10 % 10);
    line.text[line.length++] = static_cast<char>('0' + value % 10);
    line.text[line.length++] = '\r';
    line.text[line.length++] = '\n';
  }
  return lines;
}

constexpr std::array<DbLine, 256> kDbLines = BuildDbLines();
static_assert(kDbLines[0].View() == "db 0\r\n");
static_assert(kDbLines[60].View() == "db 60\r\n");
static_assert(kDbLines[100].View() == "db 100\r\n");
static_assert(kDbLines[205].View() == "db 205\r\n");
static_assert(kDbLines[255].View() == "db 255\r\n");

// A full program is about 63000 lines: they are formatted into this buffer and written in
// blocks, as one OS write per line made the writer about a hundred times slower
// (bench/player_bench). Static, so that nothing is allocated while the command runs.
constexpr size_t kTextBufferSize = 64 * 1024;
uint8_t TextBuffer[kTextBufferSize];

struct BufferedText {
  DosFile& file;
  size_t used = 0;
};

bool Flush(BufferedText& out) {
  size_t moved = 0;
  bool written = out.file.Write(TextBuffer, out.used, moved) && moved == out.used;
  out.used = 0;
  return written;
}

// Every piece is far shorter than the buffer.
bool Append(BufferedText& out, std::string_view text) {
  if (out.used + text.size() > kTextBufferSize && !Flush(out)) return false;
  std::copy(text.begin(), text.end(), TextBuffer + out.used);
  out.used += text.size();
  return true;
}

// Copies the whole fixed-size array, a single 8-byte move, and keeps only the line's own
// length of it: that took about a quarter off the writer's time (bench/player_bench).
bool AppendLine(BufferedText& out, const DbLine& line) {
  if (out.used + line.text.size() > kTextBufferSize && !Flush(out)) return false;
  std::copy(line.text.begin(), line.text.end(), TextBuffer + out.used);
  out.used += line.length;
  return true;
}

}  // namespace

bool WriteA86SourceTo(DosFile& file, int note_count) {
  BufferedText out{file};
  if (!Append(out, ";") || !Append(out, CreditLine) || !Append(out, "\r\nradix 10\r\n")) {
    return false;
  }
  for (std::span<const uint8_t> block : ProgramBlocks(note_count)) {
    for (uint8_t value : block) {
      if (!AppendLine(out, kDbLines[value])) return false;
    }
  }
  return Flush(out);
}

bool WriteA86File(const std::string& name, int note_count) {
  // Written beside the file and renamed into place when complete; a failure returns with
  // the file still open, and DosFile throws the unfinished copy away.
  DosFile file;
  return file.CreateReplacing(name) && WriteA86SourceTo(file, note_count) && file.Close();
}

void WriteA86Source() {
  int note_count = LoadForOutput();
  if (note_count == 0) return;
  WriteLine("Type in filename of .asm file (e.g. c:\\tunmil\\lied.asm)");
  WriteLine(kPrinterHintLine1);
  WriteLine(kPrinterHintLine2);
  WriteLine("IMPORTANT: \"prn\" output will be COPIOUS!");
  std::string name = ReadFileName();
  if (!WriteA86File(name, note_count)) ReportFailure(Failure::kWrite);
}
