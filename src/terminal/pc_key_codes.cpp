#include "terminal/pc_key_codes.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/cp437.h"

namespace {

using Inputs = std::vector<KeyInput>;

// Scan codes of the extended keys.
constexpr uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79, kDown = 80,
                  kPgDn = 81, kIns = 82, kDel = 83, kShiftTab = 15;

// The modifier key that decides a function key's code, as the PC's BIOS ranks them: Alt
// before Ctrl before Shift.
enum class Held { kNone, kShift, kCtrl, kAlt };

Held HeldModifier(const TerminalKey& key) {
  if (key.alt) return Held::kAlt;
  if (key.ctrl) return Held::kCtrl;
  if (key.shift) return Held::kShift;
  return Held::kNone;
}

// F1..F12 have a scan code of their own for each modifier on the PC.
constexpr uint8_t FunctionKey(int n, Held held) {
  constexpr uint8_t kF1[] = {59, 84, 94, 104};      // F1..F10 count on from these
  constexpr uint8_t kF11[] = {133, 135, 137, 139};  // F11; F12 is one more
  int row = static_cast<int>(held);
  return static_cast<uint8_t>(n <= 10 ? kF1[row] + n - 1 : kF11[row] + n - 11);
}
static_assert(FunctionKey(1, Held::kNone) == 59 && FunctionKey(10, Held::kShift) == 93);
static_assert(FunctionKey(1, Held::kAlt) == 104 && FunctionKey(12, Held::kAlt) == 140);

// clang-format off
// The PC's Alt codes of the main keyboard's keys, by the character the key types without
// Shift (or with it: Alt+Shift+A is Alt+A). Keys without one give nothing.
constexpr uint8_t AltScanCode(char32_t character) {
  if (character >= 'A' && character <= 'Z') character += 'a' - 'A';
  constexpr std::string_view kLetterRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  constexpr uint8_t kRowStart[] = {16, 30, 44};
  for (int row = 0; row < 3 && character < 0x80; ++row) {
    size_t at = kLetterRows[row].find(static_cast<char>(character));
    if (at != std::string_view::npos) return static_cast<uint8_t>(kRowStart[row] + at);
  }
  if (character >= '1' && character <= '9') return 120 + (character - '1');
  switch (character) {
    case '0': return 129;
    case '-': return 130;
    case '=': return 131;
    case 27: return 1;
    case 8: case 127: return 14;
    case '\t': return 165;
    case '\r': return 28;
    case '[': return 26;
    case ']': return 27;
    case ';': return 39;
    case '\'': return 40;
    case '`': return 41;
    case '\\': return 43;
    case ',': return 51;
    case '.': return 52;
    case '/': return 53;
    default: return 0;
  }
}
// clang-format on
static_assert(AltScanCode('a') == 30 && AltScanCode('B') == 48 && AltScanCode('m') == 50);
static_assert(AltScanCode('1') == 120 && AltScanCode('0') == 129 && AltScanCode('!') == 0);

void Push(uint8_t code, KeyKind kind, Inputs& out) { out.push_back({code, kind}); }

void Extended(uint8_t scan_code, Inputs& out) {
  Push(0, KeyKind::kKey, out);
  Push(scan_code, KeyKind::kKey, out);
}

void Plain(uint8_t code, Inputs& out) {
  if (code == 0) return Extended(3, out);  // Ctrl-@ is an extended key on the PC
  Push(code, KeyKind::kKey, out);
}

// A typed character. One that comes as a glyph never runs a command: ♪ is 13 in code page
// 437, but the PC's keyboard could not type it as ENTER either.
void Typed(char32_t character, Inputs& out) {
  if (character < 0x80) return Plain(static_cast<uint8_t>(character), out);
  std::optional<uint8_t> code = UnicodeToCp437(character);
  if (!code) return Push(0, KeyKind::kUnmappable, out);
  if (!IsCommandKeyCode(*code)) Plain(*code, out);
}

void CharacterKey(const TerminalKey& key, Inputs& out) {
  char32_t character = key.character;
  if (key.alt) {
    if (key.ctrl) return;                          // Ctrl+Alt+key has no code on the PC
    if (character == ' ') return Plain(' ', out);  // Alt+Space types a space on the PC
    if (uint8_t scan_code = AltScanCode(character); scan_code != 0) Extended(scan_code, out);
    return;
  }
  if (character == 8 || character == 127) return Plain(8, out);  // Backspace, either way
  if (key.ctrl &&
      ((character >= 'a' && character <= 'z') || (character >= '@' && character <= '_'))) {
    return Plain(static_cast<uint8_t>(character & 0x1F), out);
  }
  Typed(character, out);
}

// The cursor keys have one code whatever is held with them.
// clang-format off
void Key(const TerminalKey& key, Inputs& out) {
  switch (key.name) {
    case KeyName::kCharacter: return CharacterKey(key, out);
    case KeyName::kKeypad: return Plain(static_cast<uint8_t>(key.character), out);
    case KeyName::kUp: return Extended(kUp, out);
    case KeyName::kDown: return Extended(kDown, out);
    case KeyName::kLeft: return Extended(kLeft, out);
    case KeyName::kRight: return Extended(kRight, out);
    case KeyName::kHome: return Extended(kHome, out);
    case KeyName::kEnd: return Extended(kEnd, out);
    case KeyName::kPageUp: return Extended(kPgUp, out);
    case KeyName::kPageDown: return Extended(kPgDn, out);
    case KeyName::kInsert: return Extended(kIns, out);
    case KeyName::kDelete: return Extended(kDel, out);
    case KeyName::kBackTab: return Extended(kShiftTab, out);
    case KeyName::kFunction: return Extended(FunctionKey(key.function_number, HeldModifier(key)), out);
  }
}
// clang-format on

}  // namespace

void AppendPcKeyCodes(const TerminalInput& input, Inputs& out) {
  switch (input.kind) {
    case TerminalInputKind::kKey:
      return Key(input.key, out);
    case TerminalInputKind::kPastedLineBreak:
      return Push(13, KeyKind::kPastedEnter, out);
    case TerminalInputKind::kPastedCharacter: {
      // Every character that code page 437 shows is that character, whatever its code.
      char32_t character = input.key.character;
      if (character < 0x80) return Push(static_cast<uint8_t>(character), KeyKind::kPastedChar, out);
      std::optional<uint8_t> code = UnicodeToCp437(character);
      return Push(code.value_or(0), code ? KeyKind::kPastedChar : KeyKind::kUnmappable, out);
    }
  }
}
