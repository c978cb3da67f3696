#include "terminal/key_decoder.h"

#include <vector>

#include "platform/cp437.h"
#include "terminal/csi_numbers.h"

namespace {

// Scan codes of the extended keys.
constexpr uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79, kDown = 80,
                  kPgDn = 81, kIns = 82, kDel = 83, kShiftTab = 15, kF11 = 133, kF12 = 134;
constexpr uint8_t FunctionKey(int n) { return static_cast<uint8_t>(58 + n); }  // F1 is 59

// A long sequence is swallowed to its end but not kept.
constexpr size_t kMaxParams = 32;

// A control character, DEL or a byte of UTF-8 is part of no escape sequence: one that
// arrives inside a sequence cuts it off and begins the next key.
constexpr bool CutsSequence(uint8_t byte) { return byte < 0x20 || byte > 0x7E; }

void Extended(uint8_t scan_code, std::string& keys) {
  keys.push_back('\0');
  keys.push_back(static_cast<char>(scan_code));
}

void Plain(uint8_t code, std::string& keys) {
  if (code == 0) {
    Extended(3, keys);  // Ctrl-@ is an extended key on the PC
    return;
  }
  keys.push_back(static_cast<char>(code));
}

void Character(char32_t character, std::string& keys) {
  if (character == 0) return Plain(0, keys);
  if (character < 0x80) return Plain(static_cast<uint8_t>(character), keys);
  if (auto code = UnicodeToCp437(character)) Plain(*code, keys);
}

// clang-format off
bool ArrowOrHome(uint8_t final_byte, std::string& keys) {
  switch (final_byte) {
    case 'A': Extended(kUp, keys); return true;
    case 'B': Extended(kDown, keys); return true;
    case 'C': Extended(kRight, keys); return true;
    case 'D': Extended(kLeft, keys); return true;
    case 'H': Extended(kHome, keys); return true;
    case 'F': Extended(kEnd, keys); return true;
    case 'P': Extended(FunctionKey(1), keys); return true;
    case 'Q': Extended(FunctionKey(2), keys); return true;
    case 'R': Extended(FunctionKey(3), keys); return true;
    case 'S': Extended(FunctionKey(4), keys); return true;
    default: return false;
  }
}

void TildeKey(int number, std::string& keys) {
  switch (number) {
    case 1: case 7: Extended(kHome, keys); break;
    case 2: Extended(kIns, keys); break;
    case 3: Extended(kDel, keys); break;
    case 4: case 8: Extended(kEnd, keys); break;
    case 5: Extended(kPgUp, keys); break;
    case 6: Extended(kPgDn, keys); break;
    case 11: case 12: case 13: case 14: case 15: Extended(FunctionKey(number - 10), keys); break;
    case 17: case 18: case 19: case 20: case 21: Extended(FunctionKey(number - 11), keys); break;
    case 23: Extended(kF11, keys); break;
    case 24: Extended(kF12, keys); break;
    default: break;  // bracketed-paste marks and keys the PC did not have
  }
}

// A key as the kitty protocol names it: a Unicode code point or one of its functional
// key numbers. Keys that make no DOS key (the modifier keys) give nothing.
void KittyKey(int code, int modifiers, std::string& keys) {
  bool ctrl = modifiers > 0 && ((modifiers - 1) & 4) != 0;
  switch (code) {
    case 8: case 127: Plain(8, keys); return;
    case 57399: case 57400: case 57401: case 57402: case 57403:
    case 57404: case 57405: case 57406: case 57407: case 57408:
      Plain(static_cast<uint8_t>('0' + code - 57399), keys);
      return;
    case 57409: Plain('.', keys); return;
    case 57410: Plain('/', keys); return;
    case 57411: Plain('*', keys); return;
    case 57412: Plain('-', keys); return;
    case 57413: Plain('+', keys); return;
    case 57414: Plain(13, keys); return;
    case 57417: Extended(kLeft, keys); return;
    case 57418: Extended(kRight, keys); return;
    case 57419: Extended(kUp, keys); return;
    case 57420: Extended(kDown, keys); return;
    case 57421: Extended(kPgUp, keys); return;
    case 57422: Extended(kPgDn, keys); return;
    case 57423: Extended(kHome, keys); return;
    case 57424: Extended(kEnd, keys); return;
    case 57425: Extended(kIns, keys); return;
    case 57426: Extended(kDel, keys); return;
    default: break;
  }
  if (code >= 57344) return;  // other functional keys, the modifier keys among them
  if (ctrl && ((code >= 'a' && code <= 'z') || (code >= '@' && code <= '_'))) {
    Plain(static_cast<uint8_t>(code & 0x1F), keys);
    return;
  }
  Character(static_cast<char32_t>(code), keys);
}
// clang-format on

}  // namespace

void KeyDecoder::Feed(uint8_t byte, std::string& keys) {
  switch (state_) {
    case State::kGround:
      Ground(byte, keys);
      return;
    case State::kEscape:
      if (byte == '[') {
        state_ = State::kCsi;
        params_.clear();
      } else if (byte == 'O') {
        state_ = State::kSs3;
      } else {
        // ESC and then another key: two keys, the ESC first.
        state_ = State::kGround;
        Plain(27, keys);
        Ground(byte, keys);
      }
      return;
    case State::kCsi:
      if (byte == '[' && params_.empty()) {
        state_ = State::kLinuxFunction;
      } else if (byte >= 0x20 && byte <= 0x3F) {
        if (params_.size() < kMaxParams) params_.push_back(static_cast<char>(byte));
      } else if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::kGround;
        FinishCsi(byte, keys);
      } else {
        // Not part of a sequence: the sequence was cut off.
        state_ = State::kGround;
        Ground(byte, keys);
      }
      return;
    case State::kSs3:
      state_ = State::kGround;
      if (CutsSequence(byte)) return Ground(byte, keys);
      FinishSs3(byte, keys);
      return;
    case State::kLinuxFunction:
      state_ = State::kGround;
      if (CutsSequence(byte)) return Ground(byte, keys);
      if (byte >= 'A' && byte <= 'E') Extended(FunctionKey(byte - 'A' + 1), keys);
      return;
    case State::kUtf8:
      if ((byte & 0xC0) != 0x80) {
        state_ = State::kGround;
        Ground(byte, keys);
        return;
      }
      utf8_value_ = (utf8_value_ << 6) | (byte & 0x3F);
      if (--utf8_left_ == 0) {
        state_ = State::kGround;
        Character(utf8_value_, keys);
      }
      return;
  }
}

void KeyDecoder::Ground(uint8_t byte, std::string& keys) {
  if (byte == 27) {
    state_ = State::kEscape;
  } else if (byte == 127 || byte == 8) {
    Plain(8, keys);
  } else if (byte < 0x80) {
    Plain(byte, keys);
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

void KeyDecoder::FinishCsi(uint8_t final_byte, std::string& keys) {
  // Private forms (terminal replies, mode reports) carry no key.
  if (!params_.empty() &&
      (params_[0] == '?' || params_[0] == '>' || params_[0] == '<' || params_[0] == '=')) {
    return;
  }
  if (ArrowOrHome(final_byte, keys)) return;
  auto fields = CsiNumbers(params_);
  switch (final_byte) {
    case 'Z':
      Extended(kShiftTab, keys);
      return;
    case '~':
      // xterm's modifyOtherKeys form is CSI 27 ; modifiers ; code ~.
      if (fields[0][0] == 27 && fields.size() >= 3) {
        KittyKey(fields[2][0], fields[1][0], keys);
      } else {
        TildeKey(fields[0][0], keys);
      }
      return;
    case 'u': {
      int modifiers = fields.size() > 1 ? fields[1][0] : 1;
      int event = fields.size() > 1 && fields[1].size() > 1 ? fields[1][1] : 1;
      if (event == 3) return;  // a release makes no key
      KittyKey(fields[0][0], modifiers, keys);
      return;
    }
    default:
      return;  // focus reports, keypad centre and everything unknown
  }
}

// clang-format off
void KeyDecoder::FinishSs3(uint8_t final_byte, std::string& keys) {
  if (ArrowOrHome(final_byte, keys)) return;
  // The numeric keypad in application mode.
  if (final_byte >= 'p' && final_byte <= 'y') return Plain('0' + (final_byte - 'p'), keys);
  switch (final_byte) {
    case 'n': Plain('.', keys); return;
    case 'M': Plain(13, keys); return;
    case 'j': Plain('*', keys); return;
    case 'k': Plain('+', keys); return;
    case 'm': Plain('-', keys); return;
    case 'o': Plain('/', keys); return;
    case 'X': Plain('=', keys); return;
    default: return;
  }
}
// clang-format on

void KeyDecoder::Flush(std::string& keys) {
  if (state_ == State::kEscape) Plain(27, keys);
  state_ = State::kGround;
  params_.clear();
}
