#include "exchange/text_characters.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using namespace std::string_literals;

TEST(ShownCharacter, NamesTheCharacterAsTheUserWouldTypeIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"q", "'q'"},
      {"\0"s, R"('\0')"},
      {"\t", R"('\t')"},
      {"\r\n", R"('\r')"},
      {"\x1B[", R"('\x1B')"},
      {"'", R"('\'')"},
      {"\xC3\xA9t\xC3\xA9", "'\xC3\xA9'"},         // é, a letter that shows
      {"\xE2\x82\xAC", "'\xE2\x82\xAC'"},          // €
      {"\xF0\x9F\x8E\xB5", "'\xF0\x9F\x8E\xB5'"},  // a character beyond 16 bits
      {"\xEF\xBB\xBF"
       "c",
       "U+FEFF"},                     // a byte-order mark shows nothing
      {"\xC2\xA0", "U+00A0"},         // nor does a no-break space
      {"\xE2\x80\x8B", "U+200B"},     // nor a zero-width space
      {"\xC3", "byte 0xC3"},          // a lead byte cut off
      {"\xC3z", "byte 0xC3"},         // a lead byte without its continuation
      {"\x80", "byte 0x80"},          // a continuation byte alone
      {"\xC0\x80", "byte 0xC0"},      // an overlong NUL
      {"\xED\xA0\x80", "byte 0xED"},  // a surrogate, which UTF-8 never holds
      {"\xFF", "byte 0xFF"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(ShownCharacter(text, 0), shown) << text;
  EXPECT_EQ(ShownCharacter("ab\xC3\xBC", 2), "'\xC3\xBC'");
}

TEST(Utf8TextOf, ReadsUtf16AsTheSameText) {
  const std::pair<std::string, std::string> cases[] = {
      {"\xFF\xFEn\0:\0\xE9\0"s, "n:\xC3\xA9"},  // little-endian, by its byte-order mark
      {"\xFE\xFF\0n\0:\0\xE9"s, "n:\xC3\xA9"},  // big-endian
      {"n\0a\0m\0e\0:\0"s, "name:"},            // NULs between ASCII, without a mark
      {"\0n\0a\0m\0e"s, "name"},
      {"\xFF\xFE\x3C\xD8\xB5\xDF"s, "\xF0\x9F\x8E\xB5"},  // a surrogate pair
      {"\xFF\xFE\0\xD8"
       "a\0"s,
       "\xEF\xBF\xBD"
       "a"},  // an unpaired surrogate
      {"\xFF\xFE"
       "a\0b"s,
       "a\xEF\xBF\xBD"},  // half a character at the end
      {"\xFF\xFE"s, ""},
  };
  for (const auto& [bytes, text] : cases) {
    std::string storage;
    EXPECT_EQ(Utf8TextOf(bytes, storage), text) << bytes;
  }
  // Anything else is the text as it stands: UTF-8, a MIDI file's header, one NUL alone.
  for (const std::string& bytes :
       {"L\xC3\xBCge:d=4:c"s, "\xEF\xBB\xBFx::c"s, "MThd\0\0\0\x06\0\x01"s, "a\0"s, "a\0bc"s}) {
    std::string storage;
    const std::string_view text = Utf8TextOf(bytes, storage);
    EXPECT_EQ(text, bytes);
    EXPECT_EQ(text.data(), bytes.data()) << "not copied";
  }
}

TEST(BaseLetters, SpellsLatinLettersInAscii) {
  const std::pair<std::string, std::string> cases[] = {
      {"\xC3\x9C"
       "ber",
       "Uber"},  // Über
      {"\xC5\x81\xC3\xB3"
       "d\xC5\xBA",
       "Lodz"},  // Łódź
      {"Stra\xC3\x9F"
       "e",
       "Strasse"},                                   // Straße
      {"\xC3\x86sir \xC5\x92uvre", "AEsir OEuvre"},  // Æsir Œuvre
      {"na\xC3\xAFve \xC3\x97 2", "naive  2"},       // ×, a sign, has no letter
      {"\xE6\x97\xA5 \xC3", "\xE6\x97\xA5 \xC3"},    // others stay as they are
  };
  for (const auto& [text, spelt] : cases) EXPECT_EQ(BaseLetters(text), spelt) << text;
}

}  // namespace
