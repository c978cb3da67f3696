#include "platform/console.h"

#include "platform/machine.h"

namespace {

Screen& TheScreen() { return Machine().screen; }

// DOS line input keeps at most this many characters in its buffer.
constexpr size_t kLineBufferSize = 127;

}  // namespace

void Present() {
  Pc& pc = Machine();
  if (pc.renderer != nullptr) pc.renderer->Present(pc.screen);
}

void ClearScreen() { TheScreen().Clear(); }
void ClearToEndOfLine() { TheScreen().ClearToEndOfLine(); }
void GoTo(int column, int row) { TheScreen().GoTo(column, row); }
int WhereColumn() { return TheScreen().Column(); }
int WhereRow() { return TheScreen().Row(); }
void Write(std::string_view text) { TheScreen().Write(text); }
void WriteChar(uint8_t code) { TheScreen().WriteByte(code); }
void PokeCell(int column, int row, uint8_t code) { TheScreen().SetCell(column, row, code); }

void WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void WriteNumber(uint32_t value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), ' ');
  Write(digits);
}

void Bell() { WriteChar(7); }

uint8_t ReadKey() {
  Present();
  return Machine().keyboard->ReadKey();
}

bool KeyPressed() {
  Present();
  return Machine().keyboard->KeyWaiting();
}

KeyInput ReadText() {
  Present();
  return Machine().keyboard->ReadInput();
}

std::string ReadLine(size_t keep) {
  std::string line;
  // As the PC's line input: a full line rings the bell and takes no more. Nor does the line
  // run past the row's last column: a wrapped line could not be taken back by Backspace, and
  // what shows is always what is kept.
  auto keep_char = [&line, keep](uint8_t code) {
    if (line.size() >= keep || WhereColumn() >= Screen::kColumns) {
      Bell();
      return;
    }
    line.push_back(static_cast<char>(code));
    WriteChar(code);
  };
  for (;;) {
    KeyInput input = ReadText();
    if (input.kind == KeyKind::kPastedEnter) break;
    if (input.kind == KeyKind::kUnmappable) {
      Bell();
      continue;
    }
    uint8_t key = input.code;
    if (input.kind == KeyKind::kPastedChar) {
      // A name goes to the system with codes below 128 as they are, so it cannot hold ♪
      // as a glyph: it would be a CR.
      if (IsCommandKeyCode(key)) {
        Bell();
      } else {
        keep_char(key);
      }
      continue;
    }
    if (key == 13) break;
    switch (key) {
      case 0:
        ReadKey();  // an extended key does nothing here
        break;
      case 8:
        if (!line.empty()) {
          line.pop_back();
          Write("\b \b");
        }
        break;
      case 7:
      case 10:
      case 27:
        break;
      default:
        keep_char(key);
        break;
    }
  }
  Write("\r\n");
  return line;
}

void WaitForEnter() { ReadLine(kLineBufferSize); }

uint16_t ReadCursorShape() { return TheScreen().CursorShape(); }
void SetCursorShape(uint16_t shape) { TheScreen().SetCursorShape(shape); }
void HideCursor() { SetCursorShape(ReadCursorShape() | Screen::kCursorHiddenBit); }
void ShowCursor() { SetCursorShape(ReadCursorShape() & ~Screen::kCursorHiddenBit); }

void SpeakerTone(uint16_t freq_hz, int64_t at_ns) {
  if (freq_hz <= 18) return;
  Machine().speaker->Tone(freq_hz, at_ns);
}

void SpeakerOff(int64_t at_ns) { Machine().speaker->Off(at_ns); }
int64_t SpeakerLatencyNs() { return Machine().speaker->LatencyNs(); }
int64_t SpeakerLeadNs() { return Machine().speaker->LeadNs(); }

int64_t ClockNs() { return Machine().clock->NowNs(); }
void SleepUntilNs(int64_t deadline_ns) { Machine().clock->SleepUntilNs(deadline_ns); }
int64_t ClockResolutionNs() { return Machine().clock->ResolutionNs(); }
