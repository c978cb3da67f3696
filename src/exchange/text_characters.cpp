/*
 * Brings text to UTF-8, names a character for display, spells accented Latin letters by their base
 * letters and compares ASCII text without regard to case. UTF-16 input is recognised by its
 * byte-order mark or by its first characters, then decoded unit by unit and encoded again; other
 * input passes through untouched. Showing and respelling both step through UTF-8 with one strict
 * decoder, whose length of 0 marks a byte that must be handled by itself.
 */
#include "exchange/text_characters.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Encodes whatever it is given, surrogates included, so the caller must replace those first.
// U+00E9 becomes 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
void AppendUtf8(std::string& text, char32_t c) {
  auto byte = [&text](uint32_t value) { text += static_cast<char>(value); };
  if (c < 0x80) {
    byte(c);
  } else if (c < 0x800) {
    byte(0xC0 | c >> 6);
    byte(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    byte(0xE0 | c >> 12);
    byte(0x80 | (c >> 6 & 0x3F));
    byte(0x80 | (c & 0x3F));
  } else {
    byte(0xF0 | c >> 18);
    byte(0x80 | (c >> 12 & 0x3F));
    byte(0x80 | (c >> 6 & 0x3F));
    byte(0x80 | (c & 0x3F));
  }
}

// The character of UTF-8 at `offset` and its length in bytes; a length of 0 for a byte that
// begins none (a continuation byte, a lead byte without its continuation, an overlong form).
struct Decoded {
  char32_t c = 0;
  // This, not `c`, tells failure: a NUL decodes as c 0 with length 1.
  size_t length = 0;
};

// `offset` must lie inside the text, as the lead byte is read without a check.
Decoded DecodeUtf8(std::string_view text, size_t offset) {
  const auto lead = static_cast<uint8_t>(text[offset]);
  if (lead < 0x80) return {lead, 1};
  // 0xC0 and 0xC1 could only begin overlong forms, so two-byte leads start at 0xC2. Leads above
  // 0xF4 come out as 3 here and are refused on the next line.
  size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (lead > 0xF4 || length == 0 || offset + length > text.size()) return {};
  // Keeps the lead's payload bits: the mask is 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes.
  char32_t c = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<uint8_t>(text[offset + i]);
    if ((next & 0xC0) != 0x80) return {};
    c = c << 6 | (next & 0x3F);
  }
  // The least character each length may hold, indexed by length. E0 80 80 decodes to 0, below
  // 0x800, and is refused as overlong.
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {};
  return {c, length};
}

// Characters that show nothing, or nothing that tells them apart: named by their number.
bool ShowsNothing(char32_t c) {
  // Among these are the C1 controls, the no-break space, the soft hyphen, combining marks, which
  // would join the quote before them, zero-width characters and private-use ones, whose look
  // depends on the font. ASCII controls are not covered; ShownCharacter handles them before it
  // asks.
  return (c >= 0x80 && c <= 0xA0) || c == 0xAD || (c >= 0x300 && c <= 0x36F) || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
         (c >= 0x205F && c <= 0x206F) || c == 0x3000 || (c >= 0xE000 && c <= 0xF8FF) ||
         (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || (c >= 0xFFF0 && c <= 0xFFFF) ||
         c >= 0xF0000;
}

enum class Order { kLittleEndian, kBigEndian };

// UTF-16 without a byte-order mark: its first characters are ASCII, each a NUL and a byte
// below 0x80 in the same order. A MIDI file's header ("MThd") or any text of UTF-8 has no NUL
// there.
bool LooksLikeUtf16(std::string_view bytes, Order order) {
  const size_t units = std::min<size_t>(bytes.size() / 2, 32);
  // A single unit is too little evidence, so text under four bytes is not taken for UTF-16 without
  // a mark.
  if (units < 2) return false;
  // The place of the high byte in each pair: "A", NUL, "B", NUL passes as little-endian, where it
  // is the second.
  const size_t high = order == Order::kLittleEndian ? 1 : 0;
  for (size_t unit = 0; unit < units; ++unit) {
    const auto hi = static_cast<uint8_t>(bytes[2 * unit + high]);
    const auto lo = static_cast<uint8_t>(bytes[2 * unit + 1 - high]);
    if (hi != 0 || lo == 0 || lo >= 0x80) return false;
  }
  return true;
}

std::string Utf8OfUtf16(std::string_view bytes, Order order) {
  std::string text;
  text.reserve(bytes.size());
  auto unit_at = [&bytes, order](size_t at) -> char32_t {
    const auto first = static_cast<uint8_t>(bytes[at]);
    const auto second = static_cast<uint8_t>(bytes[at + 1]);
    return order == Order::kLittleEndian ? first | second << 8 : first << 8 | second;
  };
  // An odd byte at the end is half a character: it stands for the one that was cut.
  for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
    char32_t c = unit_at(at);
    // The bound makes sure that a whole second unit is there to read.
    if (c >= 0xD800 && c <= 0xDBFF && at + 3 < bytes.size()) {
      const char32_t low = unit_at(at + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200, which is U+1F600. The extra step of 2
        // passes over the low half; without a low half, the following unit is decoded by itself.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        at += 2;
      }
    }
    // A surrogate still unpaired here has no valid UTF-8 form, and DecodeUtf8 would refuse it.
    AppendUtf8(text, c >= 0xD800 && c <= 0xDFFF ? kReplacement : c);
  }
  if (bytes.size() % 2 != 0) AppendUtf8(text, kReplacement);
  return text;
}

// The base letters of U+00C0 to U+017F, in order; "" for the two signs among them (x, ÷).
constexpr std::array<std::string_view, 0x180 - 0xC0> kBaseLetters = {
    // clang-format off
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",  // U+00C0
    "D", "N", "O", "O", "O", "O", "O", "", "O", "U", "U", "U", "U", "Y", "Th", "ss",  // U+00D0
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",  // U+00E0
    "d", "n", "o", "o", "o", "o", "o", "", "o", "u", "u", "u", "u", "y", "th", "y",   // U+00F0
    "A", "a", "A", "a", "A", "a", "C", "c", "C", "c", "C", "c", "C", "c", "D", "d",   // U+0100
    "D", "d", "E", "e", "E", "e", "E", "e", "E", "e", "E", "e", "G", "g", "G", "g",   // U+0110
    "G", "g", "G", "g", "H", "h", "H", "h", "I", "i", "I", "i", "I", "i", "I", "i",   // U+0120
    "I", "i", "IJ", "ij", "J", "j", "K", "k", "k", "L", "l", "L", "l", "L", "l", "L", // U+0130
    "l", "L", "l", "N", "n", "N", "n", "N", "n", "n", "N", "n", "O", "o", "O", "o",   // U+0140
    "O", "o", "OE", "oe", "R", "r", "R", "r", "R", "r", "S", "s", "S", "s", "S", "s", // U+0150
    "S", "s", "T", "t", "T", "t", "T", "t", "U", "u", "U", "u", "U", "u", "U", "u",   // U+0160
    "U", "u", "U", "u", "W", "w", "Y", "y", "Y", "Z", "z", "Z", "z", "Z", "z", "s",   // U+0170
    // clang-format on
};
// The array's size would not reveal a left-out entry, since the end would just fill with empty
// views; these spot checks catch a shifted row.
static_assert(kBaseLetters[0xDC - 0xC0] == "U" && kBaseLetters[0xDF - 0xC0] == "ss");
static_assert(kBaseLetters[0x141 - 0xC0] == "L" && kBaseLetters[0x17E - 0xC0] == "z");

}  // namespace

// The result views either `bytes` or `storage`, so both must outlive it and `storage` must stay
// unchanged meanwhile. The mark of UTF-16 is cut off, whereas one in UTF-8 stays in the text.
std::string_view Utf8TextOf(std::string_view bytes, std::string& storage) {
  if (bytes.starts_with("\xFF\xFE")) {
    storage = Utf8OfUtf16(bytes.substr(2), Order::kLittleEndian);
  } else if (bytes.starts_with("\xFE\xFF")) {
    storage = Utf8OfUtf16(bytes.substr(2), Order::kBigEndian);
  } else if (LooksLikeUtf16(bytes, Order::kLittleEndian)) {
    storage = Utf8OfUtf16(bytes, Order::kLittleEndian);
  } else if (LooksLikeUtf16(bytes, Order::kBigEndian)) {
    storage = Utf8OfUtf16(bytes, Order::kBigEndian);
  } else {
    return bytes;
  }
  return storage;
}

std::string ShownCharacter(std::string_view text, size_t offset) {
  if (offset >= text.size()) return "the end";
  // Room enough for the longest text formatted here, "byte 0xFF", with its NUL.
  char shown[16];
  const Decoded decoded = DecodeUtf8(text, offset);
  if (decoded.length == 0) {
    std::snprintf(shown, sizeof shown, "byte 0x%02X", static_cast<uint8_t>(text[offset]));
    return shown;
  }
  const char32_t c = decoded.c;
  switch (c) {
    case '\0':
      return R"('\0')";
    case '\t':
      return R"('\t')";
    case '\n':
      return R"('\n')";
    case '\r':
      return R"('\r')";
    case '\'':
      return R"('\'')";
    case '\\':
      return R"('\\')";
    default:
      break;
  }
  // The controls without an escape of their own above, so 0x1B shows as '\x1B'.
  if (c < 0x20 || c == 0x7F) {
    std::snprintf(shown, sizeof shown, "'\\x%02X'", static_cast<unsigned>(c));
    return shown;
  }
  if (ShowsNothing(c)) {
    std::snprintf(shown, sizeof shown, "U+%04X", static_cast<unsigned>(c));
    return shown;
  }
  return "'" + std::string(text.substr(offset, decoded.length)) + "'";
}

std::string BaseLetters(std::string_view text) {
  std::string spelt;
  for (size_t at = 0; at < text.size();) {
    const Decoded decoded = DecodeUtf8(text, at);
    // A byte that does not decode still counts as one; a step of 0 would never end the loop. Its
    // `c` is 0, so it is copied as it stands.
    const size_t length = std::max<size_t>(decoded.length, 1);
    if (decoded.c >= 0xC0 && decoded.c < 0x180) {
      // The bytes C3 9C decode to U+00DC, entry 0x1C, "U". The multiplication and division signs
      // vanish.
      spelt += kBaseLetters[decoded.c - 0xC0];
    } else {
      spelt += text.substr(at, length);
    }
    at += length;
  }
  return spelt;
}

// Folds ASCII letters only, whatever the locale, so "Ü" and "ü" differ. Comparing sizes first
// keeps std::equal from reading past the end of `b`.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [&lower](char x, char y) { return lower(x) == lower(y); });
}
