#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace {

std::string Decode(std::string_view bytes, bool flush = true) {
  KeyDecoder decoder;
  std::string keys;
  for (char byte : bytes) decoder.Feed(static_cast<uint8_t>(byte), keys);
  if (flush) decoder.Flush(keys);
  return keys;
}

std::string Ext(uint8_t scan) { return std::string{'\0', static_cast<char>(scan)}; }

struct Case {
  const char* what;
  std::string input;
  std::string keys;
};

}  // namespace

TEST(KeyDecoder, TurnsTerminalSequencesIntoDosKeys) {
  const Case cases[] = {
      {"letter", "b", "b"},
      {"enter", "\r", "\r"},
      {"ctrl-j", "\n", "\n"},
      {"tab", "\t", "\t"},
      {"backspace as DEL", "\x7f", "\b"},
      {"backspace as ^H", "\b", "\b"},
      {"ctrl-c is a key", "\x03", "\x03"},
      {"esc alone", "\x1b", "\x1b"},
      {"up", "\x1b[A", Ext(72)},
      {"down", "\x1b[B", Ext(80)},
      {"right", "\x1b[C", Ext(77)},
      {"left", "\x1b[D", Ext(75)},
      {"ss3 up", "\x1bOA", Ext(72)},
      {"home xterm", "\x1b[H", Ext(71)},
      {"end xterm", "\x1b[F", Ext(79)},
      {"home vt", "\x1b[1~", Ext(71)},
      {"home rxvt", "\x1b[7~", Ext(71)},
      {"end vt", "\x1b[4~", Ext(79)},
      {"ins", "\x1b[2~", Ext(82)},
      {"del", "\x1b[3~", Ext(83)},
      {"pgup", "\x1b[5~", Ext(73)},
      {"pgdn", "\x1b[6~", Ext(81)},
      {"ctrl-left", "\x1b[1;5D", Ext(75)},
      {"f1 ss3", "\x1bOP", Ext(59)},
      {"f4 ss3", "\x1bOS", Ext(62)},
      {"f5", "\x1b[15~", Ext(63)},
      {"f8", "\x1b[19~", Ext(66)},
      {"f10", "\x1b[21~", Ext(68)},
      {"f11", "\x1b[23~", Ext(133)},
      {"f12", "\x1b[24~", Ext(134)},
      {"linux f1", "\x1b[[A", Ext(59)},
      {"linux f5", "\x1b[[E", Ext(63)},
      {"keypad 4 application", "\x1bOt", "4"},
      {"keypad . application", "\x1bOn", "."},
      {"keypad enter", "\x1bOM", "\r"},
      {"kitty a press", "\x1b[97u", "a"},
      {"kitty a with event", "\x1b[97;1:1u", "a"},
      {"kitty a repeat", "\x1b[97;1:2u", "a"},
      {"kitty a release", "\x1b[97;1:3u", ""},
      {"kitty ctrl-a", "\x1b[97;5u", "\x01"},
      {"kitty esc", "\x1b[27u", "\x1b"},
      {"kitty enter", "\x1b[13u", "\r"},
      {"kitty backspace", "\x1b[127u", "\b"},
      {"kitty left shift ignored", "\x1b[57441u", ""},
      {"kitty keypad 5", "\x1b[57404u", "5"},
      {"modifyOtherKeys", "\x1b[27;5;97~", "\x01"},
      {"device attributes reply ignored", "\x1b[?62;22c", ""},
      {"kitty flags reply ignored", "\x1b[?11u", ""},
      {"paste marks ignored", "\x1b[200~hi\x1b[201~", "hi"},
      {"unknown csi swallowed", "\x1b[99;99y", ""},
      {"focus in ignored", "\x1b[I", ""},
      {"esc then letter", "\x1bq", "\x1bq"},
      {"esc esc", "\x1b\x1b", "\x1b\x1b"},
      {"utf-8 box", "\xe2\x95\x90", "\xcd"},              // ═ 205
      {"utf-8 smiley", "\xe2\x98\xba", "\x01"},           // ☺ 1
      {"utf-8 e acute", "\xc3\xa9", "\x82"},              // é 130
      {"utf-8 without cp437 glyph", "\xe2\x82\xac", ""},  // €
      {"broken utf-8 then letter", "\xc3z", "z"},
      {"ctrl-@ is extended", std::string(1, '\0'), Ext(3)},
      {"shift-tab", "\x1b[Z", Ext(15)},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.input), c.keys) << c.what;
}

TEST(KeyDecoder, AnEscapeIsHeldUntilTheTerminalGoesQuiet) {
  KeyDecoder decoder;
  std::string keys;
  decoder.Feed(27, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(decoder.Pending());
  decoder.Flush(keys);
  EXPECT_EQ(keys, "\x1b");
  EXPECT_FALSE(decoder.Pending());
}

TEST(KeyDecoder, ACutOffSequenceIsDroppedOnFlush) {
  EXPECT_EQ(Decode("\x1b[1;"), "");
  EXPECT_EQ(Decode("\xe2\x95"), "");
}

TEST(KeyDecoder, AKeyAfterACutOffSequenceComesWhole) {
  const Case cases[] = {
      {"after ss3", "\x1bO\x1b[A", Ext(72)},
      {"after a linux function key", "\x1b[[\x1b[B", Ext(80)},
      {"after csi", "\x1b[1;\x1bOP", Ext(59)},
      {"enter after ss3", "\x1bO\r", "\r"},
      {"backspace after a linux function key", "\x1b[[\x7f", "\b"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.input), c.keys) << c.what;
}

TEST(Cp437, MapsBothWays) {
  EXPECT_EQ(Cp437ToUnicode[1], U'\x263A');
  EXPECT_EQ(Cp437ToUnicode[13], U'\x266A');
  EXPECT_EQ(Cp437ToUnicode[65], U'A');
  EXPECT_EQ(Cp437ToUnicode[127], U'\x2302');
  EXPECT_EQ(Cp437ToUnicode[186], U'\x2551');
  EXPECT_EQ(Cp437ToUnicode[205], U'\x2550');
  EXPECT_EQ(Cp437ToUnicode[219], U'\x2588');
  for (int code = 1; code < 256; ++code) {
    auto back = UnicodeToCp437(Cp437ToUnicode[code]);
    ASSERT_TRUE(back.has_value()) << code;
    if (code != 32) {
      EXPECT_EQ(*back, code);
    }
  }
}
