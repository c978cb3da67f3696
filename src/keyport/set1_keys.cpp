/*
 * Maps an ASCII character to its key's make code through a table built at compile time. The
 * character rows fill it first, then the control codes; an entry left at 0 means no key.
 */
#include "keyport/set1_keys.h"

#include <array>
#include <string_view>

namespace {

struct Row {
  uint8_t first_make_code;
  std::string_view unshifted;
  // Paired with unshifted by index, so both need the same length: the fill loop bounds i by
  // unshifted alone.
  std::string_view shifted;
};

// The US keyboard's character rows; each key's make code follows the one to its left.
constexpr std::array<Row, 4> kRows = {{
    {2, "1234567890-=", "!@#$%^&*()_+"},
    {16, "qwertyuiop[]", "QWERTYUIOP{}"},
    {30, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {43, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
}};

constexpr std::array<uint8_t, 128> BuildAsciiTable() {
  std::array<uint8_t, 128> table{};
  for (const Row& row : kRows) {
    for (size_t i = 0; i < row.unshifted.size(); ++i) {
      table[static_cast<uint8_t>(row.unshifted[i])] = static_cast<uint8_t>(row.first_make_code + i);
      table[static_cast<uint8_t>(row.shifted[i])] = static_cast<uint8_t>(row.first_make_code + i);
    }
  }
  for (char letter = 'a'; letter <= 'z'; ++letter) table[letter - 'a' + 1] = table[letter];
  table[27] = kEscMakeCode;
  table[8] = 14;
  table[127] = 14;
  table[9] = 15;
  table[13] = 28;
  table[' '] = 57;
  return table;
}

constexpr std::array<uint8_t, 128> kAsciiMakeCodes = BuildAsciiTable();
static_assert(kAsciiMakeCodes['1'] == 2 && kAsciiMakeCodes['='] == 13);
static_assert(kAsciiMakeCodes['q'] == 16 && kAsciiMakeCodes['P'] == 25);
static_assert(kAsciiMakeCodes['a'] == 30 && kAsciiMakeCodes['`'] == 41);
static_assert(kAsciiMakeCodes['z'] == 44 && kAsciiMakeCodes['/'] == 53);
static_assert(kAsciiMakeCodes[' '] == 57 && kAsciiMakeCodes[27] == 1);
static_assert(kAsciiMakeCodes[3] == 46);  // Ctrl-C is the C key

}  // namespace

std::optional<uint8_t> MakeCodeOfCharacter(char32_t character) {
  // The size test guards the index; 0 and 28..31 pass it but have no key.
  if (character >= kAsciiMakeCodes.size() || kAsciiMakeCodes[character] == 0) return std::nullopt;
  return kAsciiMakeCodes[character];
}
