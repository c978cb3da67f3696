#include "terminal/key_decoder.h"

#include <string_view>

#include "platform/cp437.h"
#include "terminal/csi_numbers.h"

namespace {

using Inputs = std::vector<KeyInput>;

// Scan codes of the extended keys.
constexpr uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79, kDown = 80,
                  kPgDn = 81, kIns = 82, kDel = 83, kShiftTab = 15;

// A long sequence is swallowed to its end but not kept.
constexpr size_t kMaxParams = 32;

// What the bracketed paste mode puts around a paste: CSI 200 ~ before, CSI 201 ~ after.
constexpr int kPasteStart = 200;
constexpr std::string_view kPasteEnd = "\x1b[201~";

// A control character, DEL or a byte of UTF-8 is part of no escape sequence: one that
// arrives inside a sequence cuts it off and begins the next key.
constexpr bool CutsSequence(uint8_t byte) { return byte < 0x20 || byte > 0x7E; }

// The modifier keys of a CSI sequence (its second number, 1 + the sum of shift 1, alt 2,
// ctrl 4), as the PC's BIOS ranks them: Alt before Ctrl before Shift.
enum class Held { kNone, kShift, kCtrl, kAlt };

Held HeldModifier(int modifiers) {
  int bits = modifiers > 0 ? modifiers - 1 : 0;
  if (bits & 2) return Held::kAlt;
  if (bits & 4) return Held::kCtrl;
  if (bits & 1) return Held::kShift;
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
  if (code == 0) {
    Extended(3, out);  // Ctrl-@ is an extended key on the PC
    return;
  }
  Push(code, KeyKind::kKey, out);
}

void Alt(char32_t character, Inputs& out) {
  if (character == ' ') return Plain(' ', out);  // Alt+Space types a space on the PC
  if (uint8_t scan_code = AltScanCode(character); scan_code != 0) Extended(scan_code, out);
}

// A typed character. One that comes as a glyph never runs a command: ♪ is 13 in code page
// 437, but the PC's keyboard could not type it as ENTER either.
void Character(char32_t character, Inputs& out) {
  if (character < 0x80) return Plain(static_cast<uint8_t>(character), out);
  std::optional<uint8_t> code = UnicodeToCp437(character);
  if (!code) return Push(0, KeyKind::kUnmappable, out);
  if (!IsCommandKeyCode(*code)) Plain(*code, out);
}

// clang-format off
bool ArrowOrHome(uint8_t final_byte, Inputs& out) {
  switch (final_byte) {
    case 'A': Extended(kUp, out); return true;
    case 'B': Extended(kDown, out); return true;
    case 'C': Extended(kRight, out); return true;
    case 'D': Extended(kLeft, out); return true;
    case 'H': Extended(kHome, out); return true;
    case 'F': Extended(kEnd, out); return true;
    default: return false;
  }
}

// F1..F4 in their CSI or SS3 form.
bool FirstFunctionKeys(uint8_t final_byte, Held held, Inputs& out) {
  if (final_byte < 'P' || final_byte > 'S') return false;
  Extended(FunctionKey(final_byte - 'P' + 1, held), out);
  return true;
}

void TildeKey(int number, Held held, Inputs& out) {
  switch (number) {
    case 1: case 7: Extended(kHome, out); break;
    case 2: Extended(kIns, out); break;
    case 3: Extended(kDel, out); break;
    case 4: case 8: Extended(kEnd, out); break;
    case 5: Extended(kPgUp, out); break;
    case 6: Extended(kPgDn, out); break;
    case 11: case 12: case 13: case 14: case 15:
      Extended(FunctionKey(number - 10, held), out);
      break;
    case 17: case 18: case 19: case 20: case 21:
      Extended(FunctionKey(number - 11, held), out);
      break;
    case 23: case 24: Extended(FunctionKey(number - 12, held), out); break;
    default: break;  // keys the PC did not have
  }
}

// A key as the kitty protocol names it: a Unicode code point or one of its functional
// key numbers. Keys that make no DOS key (the modifier keys) give nothing.
void KittyKey(int code, int modifiers, Inputs& out) {
  Held held = HeldModifier(modifiers);
  switch (code) {
    case 57399: case 57400: case 57401: case 57402: case 57403:
    case 57404: case 57405: case 57406: case 57407: case 57408:
      Plain(static_cast<uint8_t>('0' + code - 57399), out);
      return;
    case 57409: Plain('.', out); return;
    case 57410: Plain('/', out); return;
    case 57411: Plain('*', out); return;
    case 57412: Plain('-', out); return;
    case 57413: Plain('+', out); return;
    case 57414: Plain(13, out); return;
    case 57417: Extended(kLeft, out); return;
    case 57418: Extended(kRight, out); return;
    case 57419: Extended(kUp, out); return;
    case 57420: Extended(kDown, out); return;
    case 57421: Extended(kPgUp, out); return;
    case 57422: Extended(kPgDn, out); return;
    case 57423: Extended(kHome, out); return;
    case 57424: Extended(kEnd, out); return;
    case 57425: Extended(kIns, out); return;
    case 57426: Extended(kDel, out); return;
    default: break;
  }
  if (code >= 57344 || code < 0) return;  // other functional keys, the modifier keys among them
  if (held == Held::kAlt) {
    // Ctrl+Alt+key has no code on the PC.
    if (((modifiers - 1) & 4) == 0) Alt(static_cast<char32_t>(code), out);
    return;
  }
  if (code == 8 || code == 127) return Plain(8, out);
  if (held == Held::kCtrl && ((code >= 'a' && code <= 'z') || (code >= '@' && code <= '_'))) {
    Plain(static_cast<uint8_t>(code & 0x1F), out);
    return;
  }
  Character(static_cast<char32_t>(code), out);
}
// clang-format on

}  // namespace

void KeyDecoder::Feed(uint8_t byte, std::string& keys) {
  Inputs inputs;
  Feed(byte, inputs);
  for (KeyInput input : inputs) {
    if (input.kind == KeyKind::kKey) keys.push_back(static_cast<char>(input.code));
  }
}

void KeyDecoder::Flush(std::string& keys) {
  Inputs inputs;
  Flush(inputs);
  for (KeyInput input : inputs) {
    if (input.kind == KeyKind::kKey) keys.push_back(static_cast<char>(input.code));
  }
}

void KeyDecoder::Feed(uint8_t byte, Inputs& out) {
  if (in_paste_) return PasteByte(byte, out);
  switch (state_) {
    case State::kGround:
      Ground(byte, out);
      return;
    case State::kEscape:
      if (byte == '[') {
        state_ = State::kCsi;
        params_.clear();
      } else if (byte == 'O') {
        state_ = State::kSs3;
      } else if (byte == 27) {
        // Two ESCs at once are two ESC keys, never a lost one; the second may still begin
        // a sequence or an Alt key.
        Plain(27, out);
      } else {
        state_ = State::kGround;
        if (byte < 0x80) return Alt(byte, out);
        // Alt with a character beyond ASCII has no code on the PC: read it and drop it.
        Ground(byte, out);
        alt_character_ = state_ == State::kUtf8;
      }
      return;
    case State::kCsi:
      if (byte == '[' && params_.empty()) {
        state_ = State::kLinuxFunction;
      } else if (byte >= 0x20 && byte <= 0x3F) {
        if (params_.size() < kMaxParams) params_.push_back(static_cast<char>(byte));
      } else if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::kGround;
        FinishCsi(byte, out);
      } else {
        // Not part of a sequence: the sequence was cut off.
        state_ = State::kGround;
        Ground(byte, out);
      }
      return;
    case State::kSs3:
      state_ = State::kGround;
      if (CutsSequence(byte)) return Ground(byte, out);
      FinishSs3(byte, out);
      return;
    case State::kLinuxFunction:
      state_ = State::kGround;
      if (CutsSequence(byte)) return Ground(byte, out);
      if (byte >= 'A' && byte <= 'E') Extended(FunctionKey(byte - 'A' + 1, Held::kNone), out);
      return;
    case State::kUtf8:
      if ((byte & 0xC0) != 0x80) {
        state_ = State::kGround;
        alt_character_ = false;
        Ground(byte, out);
        return;
      }
      utf8_value_ = (utf8_value_ << 6) | (byte & 0x3F);
      if (--utf8_left_ == 0) {
        state_ = State::kGround;
        if (!alt_character_) Character(utf8_value_, out);
        alt_character_ = false;
      }
      return;
  }
}

void KeyDecoder::Ground(uint8_t byte, Inputs& out) {
  if (byte == 27) {
    state_ = State::kEscape;
  } else if (byte == 127 || byte == 8) {
    Plain(8, out);
  } else if (byte < 0x80) {
    Plain(byte, out);
  } else if (byte >= 0xC2 && byte <= 0xDF) {
    state_ = State::kUtf8;
    utf8_value_ = byte & 0x1F;
    utf8_left_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    state_ = State::kUtf8;
    utf8_value_ = byte & 0x0F;
    utf8_left_ = 2;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    state_ = State::kUtf8;
    utf8_value_ = byte & 0x07;
    utf8_left_ = 3;
  }
  // Any other byte cannot begin a UTF-8 character and is dropped.
}

void KeyDecoder::FinishCsi(uint8_t final_byte, Inputs& out) {
  // Private forms (terminal replies, mode reports) carry no key.
  if (!params_.empty() &&
      (params_[0] == '?' || params_[0] == '>' || params_[0] == '<' || params_[0] == '=')) {
    return;
  }
  auto fields = CsiNumbers(params_);
  int modifiers = fields.size() > 1 ? fields[1][0] : 1;
  if (ArrowOrHome(final_byte, out)) return;
  if (FirstFunctionKeys(final_byte, HeldModifier(modifiers), out)) return;
  switch (final_byte) {
    case 'Z':
      Extended(kShiftTab, out);
      return;
    case '~':
      if (fields[0][0] == kPasteStart) {
        in_paste_ = true;
        after_cr_ = false;
        utf8_left_ = 0;
      } else if (fields[0][0] == 27 && fields.size() >= 3) {
        // xterm's modifyOtherKeys form is CSI 27 ; modifiers ; code ~.
        KittyKey(fields[2][0], fields[1][0], out);
      } else {
        TildeKey(fields[0][0], HeldModifier(modifiers), out);
      }
      return;
    case 'u': {
      int event = fields.size() > 1 && fields[1].size() > 1 ? fields[1][1] : 1;
      if (event == 3) return;  // a release makes no key
      KittyKey(fields[0][0], modifiers, out);
      return;
    }
    default:
      return;  // focus reports, keypad centre and everything unknown
  }
}

// clang-format off
void KeyDecoder::FinishSs3(uint8_t final_byte, Inputs& out) {
  if (ArrowOrHome(final_byte, out)) return;
  if (FirstFunctionKeys(final_byte, Held::kNone, out)) return;
  // The numeric keypad in application mode.
  if (final_byte >= 'p' && final_byte <= 'y') return Plain('0' + (final_byte - 'p'), out);
  switch (final_byte) {
    case 'n': Plain('.', out); return;
    case 'M': Plain(13, out); return;
    case 'j': Plain('*', out); return;
    case 'k': Plain('+', out); return;
    case 'm': Plain('-', out); return;
    case 'o': Plain('/', out); return;
    case 'X': Plain('=', out); return;
    default: return;
  }
}
// clang-format on

// Inside a paste everything is text up to the end mark. A terminal may let an ESC of the
// pasted text through; it is dropped, and what followed it is text again.
void KeyDecoder::PasteByte(uint8_t byte, Inputs& out) {
  if (end_mark_matched_ > 0) {
    if (byte == static_cast<uint8_t>(kPasteEnd[end_mark_matched_])) {
      if (++end_mark_matched_ == kPasteEnd.size()) EndPaste();
      return;
    }
    std::string_view after_escape = kPasteEnd.substr(1, end_mark_matched_ - 1);
    end_mark_matched_ = 0;
    for (char text_byte : after_escape) PasteText(static_cast<uint8_t>(text_byte), out);
  }
  if (byte == 27) {
    utf8_left_ = 0;
    end_mark_matched_ = 1;
    return;
  }
  PasteText(byte, out);
}

// Pasted text: each line break (CR, LF or CR LF) is ENTER, every character that code page
// 437 shows is that character, whatever its code; the other control characters are dropped.
void KeyDecoder::PasteText(uint8_t byte, Inputs& out) {
  bool after_cr = after_cr_;
  after_cr_ = byte == '\r';
  if (utf8_left_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      utf8_value_ = (utf8_value_ << 6) | (byte & 0x3F);
      if (--utf8_left_ > 0) return;
      std::optional<uint8_t> code = UnicodeToCp437(utf8_value_);
      Push(code.value_or(0), code ? KeyKind::kPastedChar : KeyKind::kUnmappable, out);
      return;
    }
    utf8_left_ = 0;  // a cut-off character is dropped
  }
  if (byte == '\r' || (byte == '\n' && !after_cr)) return Push(13, KeyKind::kPastedEnter, out);
  if (byte >= 0x20 && byte < 0x7F) return Push(byte, KeyKind::kPastedChar, out);
  if (byte >= 0xC2 && byte <= 0xDF) {
    utf8_value_ = byte & 0x1F;
    utf8_left_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    utf8_value_ = byte & 0x0F;
    utf8_left_ = 2;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    utf8_value_ = byte & 0x07;
    utf8_left_ = 3;
  }
}

void KeyDecoder::EndPaste() {
  in_paste_ = false;
  end_mark_matched_ = 0;
  utf8_left_ = 0;
  after_cr_ = false;
}

void KeyDecoder::Flush(Inputs& out) {
  // An ESC with nothing after it is ESC; ESC [ and ESC O alone are Alt+[ and Alt+Shift+O.
  if (state_ == State::kEscape) Plain(27, out);
  if (state_ == State::kCsi && params_.empty()) Alt('[', out);
  if (state_ == State::kSs3) Alt('O', out);
  state_ = State::kGround;
  params_.clear();
  alt_character_ = false;
}
