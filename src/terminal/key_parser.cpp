#include "terminal/key_parser.h"

#include <optional>
#include <string_view>

#include "terminal/csi_numbers.h"

namespace {

using Inputs = KeyParser::Inputs;
using Introducer = KeyParser::Introducer;
using Fields = std::vector<std::vector<int>>;

constexpr uint8_t kEsc = 27;

// A long sequence is swallowed to its end but not kept.
constexpr size_t kMaxParams = 32;

// What the bracketed paste mode puts around a paste: CSI 200 ~ before, CSI 201 ~ after.
constexpr int kPasteStart = 200;
constexpr std::string_view kPasteEnd = "\x1b[201~";

// A control character, DEL or a byte of UTF-8 is part of no escape sequence: one that
// arrives inside a sequence cuts it off and begins the next key.
constexpr bool CutsSequence(uint8_t byte) { return byte < 0x20 || byte > 0x7E; }

TerminalKey Named(KeyName name) { return {.name = name}; }
TerminalKey Character(char32_t character) { return {.character = character}; }
TerminalKey Keypad(char32_t character) {
  return {.name = KeyName::kKeypad, .character = character};
}
TerminalKey Function(int number) { return {.name = KeyName::kFunction, .function_number = number}; }

// The modifier keys of a CSI sequence: 1 + the sum of shift 1, alt 2, ctrl 4 (and higher
// bits for keys the PC did not have).
TerminalKey With(int modifiers, TerminalKey key) {
  int bits = modifiers > 0 ? modifiers - 1 : 0;
  key.shift = (bits & 1) != 0;
  key.alt = (bits & 2) != 0;
  key.ctrl = (bits & 4) != 0;
  return key;
}

int Modifiers(const Fields& fields) { return fields.size() > 1 ? fields[1][0] : 1; }

// clang-format off
std::optional<TerminalKey> CursorKey(uint8_t final_byte, const Fields& fields) {
  switch (final_byte) {
    case 'A': return With(Modifiers(fields), Named(KeyName::kUp));
    case 'B': return With(Modifiers(fields), Named(KeyName::kDown));
    case 'C': return With(Modifiers(fields), Named(KeyName::kRight));
    case 'D': return With(Modifiers(fields), Named(KeyName::kLeft));
    case 'H': return With(Modifiers(fields), Named(KeyName::kHome));
    case 'F': return With(Modifiers(fields), Named(KeyName::kEnd));
    default: return std::nullopt;
  }
}

// F1..F4 in their CSI or SS3 form.
std::optional<TerminalKey> FirstFunctionKey(uint8_t final_byte, const Fields& fields) {
  return With(Modifiers(fields), Function(final_byte - 'P' + 1));
}

std::optional<TerminalKey> BackTab(uint8_t, const Fields&) { return Named(KeyName::kBackTab); }

std::optional<TerminalKey> LinuxFunctionKey(uint8_t final_byte, const Fields&) {
  return Function(final_byte - 'A' + 1);
}

// The numeric keypad in application mode.
std::optional<TerminalKey> ApplicationKeypad(uint8_t final_byte, const Fields&) {
  if (final_byte >= 'p' && final_byte <= 'y') return Keypad(static_cast<char32_t>('0' + final_byte - 'p'));
  switch (final_byte) {
    case 'n': return Keypad('.');
    case 'M': return Keypad('\r');
    case 'j': return Keypad('*');
    case 'k': return Keypad('+');
    case 'm': return Keypad('-');
    case 'o': return Keypad('/');
    default: return Keypad('=');  // X
  }
}

// A key as the kitty protocol names it: a Unicode code point or one of its functional
// key numbers. Keys that make no key here (the modifier keys among them) give nothing.
std::optional<TerminalKey> KittyKey(int code, int modifiers) {
  switch (code) {
    case 57399: case 57400: case 57401: case 57402: case 57403:
    case 57404: case 57405: case 57406: case 57407: case 57408:
      return Keypad(static_cast<char32_t>('0' + code - 57399));
    case 57409: return Keypad('.');
    case 57410: return Keypad('/');
    case 57411: return Keypad('*');
    case 57412: return Keypad('-');
    case 57413: return Keypad('+');
    case 57414: return Keypad('\r');
    case 57417: return With(modifiers, Named(KeyName::kLeft));
    case 57418: return With(modifiers, Named(KeyName::kRight));
    case 57419: return With(modifiers, Named(KeyName::kUp));
    case 57420: return With(modifiers, Named(KeyName::kDown));
    case 57421: return With(modifiers, Named(KeyName::kPageUp));
    case 57422: return With(modifiers, Named(KeyName::kPageDown));
    case 57423: return With(modifiers, Named(KeyName::kHome));
    case 57424: return With(modifiers, Named(KeyName::kEnd));
    case 57425: return With(modifiers, Named(KeyName::kInsert));
    case 57426: return With(modifiers, Named(KeyName::kDelete));
    default: break;
  }
  if (code >= 57344 || code < 0) return std::nullopt;
  return With(modifiers, Character(static_cast<char32_t>(code)));
}

std::optional<TerminalKey> TildeKey(uint8_t, const Fields& fields) {
  int number = fields[0][0];
  // xterm's modifyOtherKeys form is CSI 27 ; modifiers ; code ~.
  if (number == 27 && fields.size() >= 3) return KittyKey(fields[2][0], fields[1][0]);
  int modifiers = Modifiers(fields);
  switch (number) {
    case 1: case 7: return With(modifiers, Named(KeyName::kHome));
    case 2: return With(modifiers, Named(KeyName::kInsert));
    case 3: return With(modifiers, Named(KeyName::kDelete));
    case 4: case 8: return With(modifiers, Named(KeyName::kEnd));
    case 5: return With(modifiers, Named(KeyName::kPageUp));
    case 6: return With(modifiers, Named(KeyName::kPageDown));
    case 11: case 12: case 13: case 14: case 15: return With(modifiers, Function(number - 10));
    case 17: case 18: case 19: case 20: case 21: return With(modifiers, Function(number - 11));
    case 23: case 24: return With(modifiers, Function(number - 12));
    default: return std::nullopt;  // keys the PC did not have
  }
}

std::optional<TerminalKey> KittySequence(uint8_t, const Fields& fields) {
  int event = fields.size() > 1 && fields[1].size() > 1 ? fields[1][1] : 1;
  if (event == 3) return std::nullopt;  // a release makes no key
  return KittyKey(fields[0][0], Modifiers(fields));
}
// clang-format on

// The escape sequences that carry keys, by where they begin and the final bytes they end
// with. Anything else (focus reports, the keypad's centre, unknown sequences) is no key.
struct SequenceHandler {
  Introducer introducer;
  std::string_view final_bytes;
  std::optional<TerminalKey> (*key)(uint8_t final_byte, const Fields& fields);
};

constexpr SequenceHandler kSequenceHandlers[] = {
    {Introducer::kCsi, "ABCDHF", CursorKey},
    {Introducer::kSs3, "ABCDHF", CursorKey},
    {Introducer::kCsi, "PQRS", FirstFunctionKey},
    {Introducer::kSs3, "PQRS", FirstFunctionKey},
    {Introducer::kCsi, "Z", BackTab},
    {Introducer::kCsi, "~", TildeKey},
    {Introducer::kCsi, "u", KittySequence},
    {Introducer::kSs3, "pqrstuvwxynMjkmoX", ApplicationKeypad},
    {Introducer::kLinux, "ABCDE", LinuxFunctionKey},
};

std::optional<TerminalKey> SequenceKey(Introducer introducer, uint8_t final_byte,
                                       const Fields& fields) {
  for (const SequenceHandler& handler : kSequenceHandlers) {
    if (handler.introducer == introducer &&
        handler.final_bytes.find(static_cast<char>(final_byte)) != std::string_view::npos) {
      return handler.key(final_byte, fields);
    }
  }
  return std::nullopt;
}

void PushKey(TerminalKey key, Inputs& out) { out.push_back({TerminalInputKind::kKey, key}); }

TerminalKey AltCharacter(char32_t character) {
  TerminalKey key = Character(character);
  key.alt = true;
  return key;
}

}  // namespace

void KeyParser::Feed(uint8_t byte, Inputs& out) {
  if (in_paste_) return PasteByte(byte, out);
  switch (state_) {
    case State::kGround:
      return Ground(byte, out);
    case State::kEscape:
      return Escape(byte, out);
    case State::kCsi:
      return Csi(byte, out);
    case State::kSs3:
      if (CutsSequence(byte)) return CutSequence(byte, out);
      return FinishSequence(Introducer::kSs3, byte, out);
    case State::kLinuxFunction:
      if (CutsSequence(byte)) return CutSequence(byte, out);
      return FinishSequence(Introducer::kLinux, byte, out);
  }
}

void KeyParser::Ground(uint8_t byte, Inputs& out) {
  bool alt = alt_character_ && utf8_.Continues(byte);
  if (!utf8_.Continues(byte)) alt_character_ = false;
  if (byte == kEsc) {
    utf8_.Reset();
    state_ = State::kEscape;
    params_.clear();
    return;
  }
  std::optional<char32_t> character = utf8_.Feed(byte);
  if (!utf8_.Pending()) alt_character_ = false;
  if (character) PushKey(alt ? AltCharacter(*character) : Character(*character), out);
}

void KeyParser::Escape(uint8_t byte, Inputs& out) {
  if (byte == '[') {
    state_ = State::kCsi;
    alt_sequence_ = escape_before_;
    escape_before_ = false;
  } else if (byte == 'O') {
    state_ = State::kSs3;
    alt_sequence_ = escape_before_;
    escape_before_ = false;
  } else if (byte == kEsc) {
    // rxvt and PuTTY send Alt with a key that has a sequence of its own as ESC and that
    // sequence, so the first ESC waits for what follows the second. A third makes the first
    // the ESC key.
    if (escape_before_) PushKey(Character(kEsc), out);
    escape_before_ = true;
    return;
  } else {
    state_ = State::kGround;
    // ESC ESC and a character: the ESC key, then Alt with the character.
    if (escape_before_) PushKey(Character(kEsc), out);
    escape_before_ = false;
    if (byte < 0x80) return PushKey(AltCharacter(byte), out);
    // Alt with a character beyond ASCII: the character under way is typed with Alt.
    utf8_.Feed(byte);
    alt_character_ = utf8_.Pending();
  }
}

void KeyParser::Csi(uint8_t byte, Inputs& out) {
  if (byte == '[' && params_.empty()) {
    state_ = State::kLinuxFunction;
  } else if (byte >= 0x20 && byte <= 0x3F) {
    if (params_.size() < kMaxParams) params_.push_back(static_cast<char>(byte));
  } else if (byte >= 0x40 && byte <= 0x7E) {
    FinishSequence(Introducer::kCsi, byte, out);
  } else {
    CutSequence(byte, out);
  }
}

void KeyParser::FinishSequence(Introducer introducer, uint8_t final_byte, Inputs& out) {
  state_ = State::kGround;
  // Private forms (terminal replies, mode reports) carry no key.
  if (!params_.empty() &&
      (params_[0] == '?' || params_[0] == '>' || params_[0] == '<' || params_[0] == '=')) {
    return EndSequence(std::nullopt, out);
  }
  Fields fields = CsiNumbers(params_);
  if (introducer == Introducer::kCsi && final_byte == '~' && fields[0][0] == kPasteStart) {
    EndSequence(std::nullopt, out);
    return StartPaste();
  }
  EndSequence(SequenceKey(introducer, final_byte, fields), out);
}

// A sequence that an ESC of its own came before is Alt with its key; where it gives no key,
// that ESC was the ESC key.
void KeyParser::EndSequence(std::optional<TerminalKey> key, Inputs& out) {
  bool alt = alt_sequence_;
  alt_sequence_ = false;
  if (!key) {
    if (alt) PushKey(Character(kEsc), out);
    return;
  }
  key->alt = key->alt || alt;
  PushKey(*key, out);
}

// A byte that is part of no sequence ends the one under way, which is dropped, and begins
// the next key.
void KeyParser::CutSequence(uint8_t byte, Inputs& out) {
  state_ = State::kGround;
  EndSequence(std::nullopt, out);
  Ground(byte, out);
}

void KeyParser::StartPaste() {
  in_paste_ = true;
  after_cr_ = false;
  utf8_.Reset();
}

// Inside a paste everything is text up to the end mark. A terminal may let an ESC of the
// pasted text through; it is dropped, and what followed it is text again.
void KeyParser::PasteByte(uint8_t byte, Inputs& out) {
  if (end_mark_matched_ > 0) {
    if (byte == static_cast<uint8_t>(kPasteEnd[end_mark_matched_])) {
      if (++end_mark_matched_ == kPasteEnd.size()) EndPaste();
      return;
    }
    std::string_view after_escape = kPasteEnd.substr(1, end_mark_matched_ - 1);
    end_mark_matched_ = 0;
    for (char text_byte : after_escape) PasteText(static_cast<uint8_t>(text_byte), out);
  }
  if (byte == kEsc) {
    utf8_.Reset();
    end_mark_matched_ = 1;
    return;
  }
  PasteText(byte, out);
}

// Pasted text: each line break (CR, LF or CR LF) is one, every other character is itself
// whatever its code; the other control characters are dropped.
void KeyParser::PasteText(uint8_t byte, Inputs& out) {
  bool after_cr = after_cr_;
  after_cr_ = byte == '\r';
  std::optional<char32_t> character = utf8_.Feed(byte);
  if (!character) return;
  if (*character == '\r' || (*character == '\n' && !after_cr)) {
    out.push_back({TerminalInputKind::kPastedLineBreak, Character(*character)});
  } else if (*character >= 0x20 && *character != 0x7F) {
    out.push_back({TerminalInputKind::kPastedCharacter, Character(*character)});
  }
}

void KeyParser::EndPaste() {
  in_paste_ = false;
  end_mark_matched_ = 0;
  utf8_.Reset();
  after_cr_ = false;
}

void KeyParser::Flush(Inputs& out) {
  // An ESC with nothing after it is ESC, and so are two; ESC [ and ESC O alone are Alt+[ and
  // Alt+Shift+O.
  if (state_ == State::kEscape) {
    if (escape_before_) PushKey(Character(kEsc), out);
    PushKey(Character(kEsc), out);
  }
  if (state_ != State::kGround && state_ != State::kEscape) EndSequence(std::nullopt, out);
  if (state_ == State::kCsi && params_.empty()) PushKey(AltCharacter('['), out);
  if (state_ == State::kSs3) PushKey(AltCharacter('O'), out);
  state_ = State::kGround;
  escape_before_ = false;
  params_.clear();
  alt_character_ = false;
  if (!in_paste_) utf8_.Reset();
}
