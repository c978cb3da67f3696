/*
 * Feeds terminal byte sequences to KeyDecoder one byte at a time and compares what comes out,
 * mostly in tables of cases. The decoder is read in two forms: a string of DOS keys, in which an
 * extended key is a zero byte and a scan code, and a list of KeyInput, which also tells typed keys
 * from pasted text. The helpers take a new decoder for each input, so no state passes between
 * cases, and end with Flush, which stands for the terminal going quiet. The last test checks the
 * code page 437 mapping that the glyph cases rest on.
 */
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace {

// Without the flush, bytes that may still begin a longer sequence, such as a lone ESC, would stay
// in the decoder and be missing from the result.
std::string Decode(std::string_view bytes, bool flush = true) {
  KeyDecoder decoder;
  std::string keys;
  for (char byte : bytes) decoder.Feed(static_cast<uint8_t>(byte), keys);
  if (flush) decoder.Flush(keys);
  return keys;
}

// The braces build a string of exactly two bytes: Ext(72) is 0 and 72. Made from a C string, it
// would end at the zero and come out empty.
std::string Ext(uint8_t scan) { return std::string{'\0', static_cast<char>(scan)}; }

// Both sides are std::string because they may hold zero bytes, which a const char* would cut
// short.
struct Case {
  const char* what;
  std::string input;
  std::string keys;
};

}  // namespace

TEST(KeyDecoder, TurnsTerminalSequencesIntoDosKeys) {
  // In the kitty forms the number after the semicolon is 1 plus the modifiers, and the one after
  // the colon is the event: 1 press, 2 repeat, 3 release. So 97;5 is Ctrl with a, byte 1, and
  // 97;1:3 gives nothing. Ctrl-@ is spelled std::string(1, '\0') since a "\0" literal would become
  // an empty string. In this string form a paste gives no keys at all; its text shows only in the
  // KeyInput form.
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
      {"a paste is no keys", "\x1b[200~hi\r\x1b[201~", ""},
      {"unknown csi swallowed", "\x1b[99;99y", ""},
      {"focus in ignored", "\x1b[I", ""},
      {"esc esc is two escs", "\x1b\x1b", "\x1b\x1b"},
      {"utf-8 box", "\xe2\x95\x90", "\xcd"},              // ═ 205
      {"utf-8 smiley", "\xe2\x98\xba", "\x01"},           // ☺ 1
      {"utf-8 e acute", "\xc3\xa9", "\x82"},              // é 130
      {"utf-8 without cp437 glyph", "\xe2\x82\xac", ""},  // €, no key
      {"broken utf-8 then letter", "\xc3z", "z"},
      {"ctrl-@ is extended", std::string(1, '\0'), Ext(3)},
      {"shift-tab", "\x1b[Z", Ext(15)},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.input), c.keys) << c.what;
}

// Terminals send Alt+key as ESC and the key at once; the kitty protocol and xterm send
// modifiers as a CSI parameter (1 + shift 1 + alt 2 + ctrl 4). The PC has a code of its own.
TEST(KeyDecoder, AltKeysGiveThePcsAltCodes) {
  // Some literals are split after \x1b because a hex escape takes in every hex digit that follows:
  // "\x1ba" would be one escape, 0x1ba, not ESC and a. Letters such as q, z and m are no hex
  // digits and can follow directly. ESC [ and ESC O also begin longer sequences, so they become
  // Alt+[ and Alt+Shift+O only when Flush finds nothing after them.
  const Case cases[] = {
      {"alt-a",
       "\x1b"
       "a",
       Ext(30)},
      {"alt-b, whose scan code is the note editor's 0",
       "\x1b"
       "b",
       Ext(48)},
      {"alt-shift-f is alt-f",
       "\x1b"
       "F",
       Ext(33)},
      {"alt-q", "\x1bq", Ext(16)},
      {"alt-z", "\x1bz", Ext(44)},
      {"alt-m", "\x1bm", Ext(50)},
      {"alt-1",
       "\x1b"
       "1",
       Ext(120)},
      {"alt-6",
       "\x1b"
       "6",
       Ext(125)},
      {"alt-0",
       "\x1b"
       "0",
       Ext(129)},
      {"alt-minus", "\x1b-", Ext(130)},
      {"alt-backspace", "\x1b\x7f", Ext(14)},
      {"alt-enter", "\x1b\r", Ext(28)},
      {"alt-[ alone", "\x1b[", Ext(26)},
      {"alt-shift-o alone", "\x1bO", Ext(24)},
      {"alt-space is a space", "\x1b ", " "},
      {"alt with a key the pc has no alt code for", "\x1b!", ""},
      {"alt with a character beyond ascii", "\x1b\xc3\xa9", ""},
      {"esc esc then a letter", "\x1b\x1bx", "\x1b" + Ext(45)},
      {"alt-f1 xterm", "\x1b[1;3P", Ext(104)},
      {"alt-f4 xterm", "\x1b[1;3S", Ext(107)},
      {"alt-f5", "\x1b[15;3~", Ext(108)},
      {"alt-f10", "\x1b[21;3~", Ext(113)},
      {"alt-f11", "\x1b[23;3~", Ext(139)},
      {"alt-f12", "\x1b[24;3~", Ext(140)},
      {"shift-f1", "\x1b[1;2P", Ext(84)},
      {"ctrl-f10", "\x1b[21;5~", Ext(103)},
      {"shift-f12", "\x1b[24;2~", Ext(136)},
      {"ctrl-alt-f3 counts as alt", "\x1b[13;7~", Ext(106)},
      {"kitty alt-a", "\x1b[97;3u", Ext(30)},
      {"kitty alt-shift-b", "\x1b[98;4u", Ext(48)},
      {"kitty alt-6", "\x1b[54;3u", Ext(125)},
      {"kitty alt-a press event", "\x1b[97;3:1u", Ext(30)},
      {"kitty alt-a release", "\x1b[97;3:3u", ""},
      {"kitty alt-enter", "\x1b[13;3u", Ext(28)},
      {"kitty alt-esc", "\x1b[27;3u", Ext(1)},
      {"kitty ctrl-alt-a has no code", "\x1b[97;7u", ""},
      {"kitty alt-f2", "\x1b[1;3Q", Ext(105)},
      {"modifyOtherKeys alt-f", "\x1b[27;3;102~", Ext(33)},
  };
  // Alt wins over the other modifiers on function keys: 13;7 is 1 + alt 2 + ctrl 4 and gives the
  // Alt+F3 code 106. On a letter the same 7 gives no key.
  for (const Case& c : cases) EXPECT_EQ(Decode(c.input), c.keys) << c.what;
}

// rxvt-unicode, PuTTY and the Linux console send Alt with a key that has a sequence of its own
// as ESC and that sequence; xterm and kitty (in its legacy forms) put the Alt in the sequence.
// Either way it is Alt with the key, never an ESC key that would leave an editor: the cursor
// keys have one code whatever is held, and Alt+F1..F12 have the PC's Alt codes.
TEST(KeyDecoder, AltWithAKeyOfItsOwnSequenceIsAltWithThatKey) {
  struct AltCase {
    const char* key;
    std::string keys;
    std::vector<std::string> forms;
  };
  // Each row lists the spellings of one key, and all must give the same code. In ESC ESC [ A the
  // first ESC can be judged only when A completes the sequence; then it is taken as Alt and no 27
  // comes out. In ESC [ 1;3 A the Alt is the 3, which is 1 + 2.
  const AltCase cases[] = {
      // rxvt, PuTTY and the Linux console; the same in application cursor mode; xterm, kitty.
      {"up", Ext(72), {"\x1b\x1b[A", "\x1b\x1bOA", "\x1b[1;3A"}},
      {"down", Ext(80), {"\x1b\x1b[B", "\x1b\x1bOB", "\x1b[1;3B"}},
      {"right", Ext(77), {"\x1b\x1b[C", "\x1b\x1bOC", "\x1b[1;3C"}},
      {"left", Ext(75), {"\x1b\x1b[D", "\x1b\x1bOD", "\x1b[1;3D"}},
      // rxvt; PuTTY and the Linux console; xterm, kitty.
      {"home", Ext(71), {"\x1b\x1b[7~", "\x1b\x1b[1~", "\x1b[1;3H"}},
      {"end", Ext(79), {"\x1b\x1b[8~", "\x1b\x1b[4~", "\x1b[1;3F"}},
      // rxvt, PuTTY and the Linux console; xterm, kitty.
      {"pgup", Ext(73), {"\x1b\x1b[5~", "\x1b[5;3~"}},
      {"pgdn", Ext(81), {"\x1b\x1b[6~", "\x1b[6;3~"}},
      {"ins", Ext(82), {"\x1b\x1b[2~", "\x1b[2;3~"}},
      {"del", Ext(83), {"\x1b\x1b[3~", "\x1b[3;3~"}},
      // rxvt and PuTTY; the Linux console (and PuTTY's Linux mode); PuTTY's xterm R6 mode;
      // xterm and kitty.
      {"f1", Ext(104), {"\x1b\x1b[11~", "\x1b\x1b[[A", "\x1b\x1bOP", "\x1b[1;3P"}},
      {"f2", Ext(105), {"\x1b\x1b[12~", "\x1b\x1b[[B", "\x1b\x1bOQ", "\x1b[1;3Q"}},
      {"f3", Ext(106), {"\x1b\x1b[13~", "\x1b\x1b[[C", "\x1b\x1bOR", "\x1b[1;3R", "\x1b[13;3~"}},
      {"f4", Ext(107), {"\x1b\x1b[14~", "\x1b\x1b[[D", "\x1b\x1bOS", "\x1b[1;3S"}},
      {"f5", Ext(108), {"\x1b\x1b[15~", "\x1b\x1b[[E", "\x1b[15;3~"}},
      {"f6", Ext(109), {"\x1b\x1b[17~", "\x1b[17;3~"}},
      {"f7", Ext(110), {"\x1b\x1b[18~", "\x1b[18;3~"}},
      {"f8", Ext(111), {"\x1b\x1b[19~", "\x1b[19;3~"}},
      {"f9", Ext(112), {"\x1b\x1b[20~", "\x1b[20;3~"}},
      {"f10", Ext(113), {"\x1b\x1b[21~", "\x1b[21;3~"}},
      {"f11", Ext(139), {"\x1b\x1b[23~", "\x1b[23;3~"}},
      {"f12", Ext(140), {"\x1b\x1b[24~", "\x1b[24;3~"}},
  };
  for (const AltCase& c : cases) {
    for (const std::string& form : c.forms) EXPECT_EQ(Decode(form), c.keys) << "alt-" << c.key;
  }
}

// Only a whole key sequence makes the ESC before it Alt: otherwise that ESC is the ESC key.
TEST(KeyDecoder, AnEscBeforeWhatIsNoKeySequenceIsEsc) {
  // The first ESC must survive whatever becomes of the rest. With three ESCs and [A, the first is
  // a key of its own and the second is the Alt of the arrow. Where the sequence is cut off,
  // unknown, a reply or a key release, the sequence vanishes but the ESC stays, and an Enter that
  // cuts it off is still delivered after it.
  const Case cases[] = {
      {"esc esc alone", "\x1b\x1b", "\x1b\x1b"},
      {"three escs and an arrow", "\x1b\x1b\x1b[A", "\x1b" + Ext(72)},
      {"esc and alt-[", "\x1b\x1b[", "\x1b" + Ext(26)},
      {"esc and a cut-off sequence", "\x1b\x1b[1;", "\x1b"},
      {"esc and a sequence cut off by enter", "\x1b\x1b[1;\r", "\x1b\r"},
      {"esc and a terminal's reply", "\x1b\x1b[?62;22c", "\x1b"},
      {"esc and an unknown sequence", "\x1b\x1b[99;99y", "\x1b"},
      {"esc and a key release", "\x1b\x1b[97;1:3u", "\x1b"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.input), c.keys) << c.what;
}

// The PC's keyboard cannot type ♪ as ENTER: a glyph whose code is a command key is no key.
TEST(KeyDecoder, AGlyphNeverRunsACommand) {
  // In the string form a glyph with code 13 could not be told from Enter, so glyphs with codes 7,
  // 8, 9, 10, 13 and 27 give nothing. Codes 14 and 24 in the last row do pass.
  const Case cases[] = {
      {"note, 13", "\xe2\x99\xaa", ""},
      {"inverse bullet, 8", "\xe2\x97\x98", ""},
      {"circle, 9", "\xe2\x97\x8b", ""},
      {"inverse circle, 10", "\xe2\x97\x99", ""},
      {"bullet, 7", "\xe2\x80\xa2", ""},
      {"left arrow, 27", "\xe2\x86\x90", ""},
      {"note in the kitty protocol", "\x1b[9834u", ""},
      {"the other glyphs are keys", "\xe2\x99\xab\xe2\x86\x91", "\x0e\x18"},  // ♫ ↑
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.input), c.keys) << c.what;
}

namespace {

KeyInput Key(uint8_t code) { return {code, KeyKind::kKey}; }
// Pasted(13) is the glyph ♪ as a character, while kPastedEnter has the same code 13 but is a line
// break; only the kind separates them.
KeyInput Pasted(uint8_t code) { return {code, KeyKind::kPastedChar}; }
constexpr KeyInput kPastedEnter{13, KeyKind::kPastedEnter};
// Stands for a character without a code in page 437, typed or pasted. The string form drops it
// silently; here it is reported, with 0 in place of a code.
constexpr KeyInput kUnmappable{0, KeyKind::kUnmappable};

// The vector picks the overloads of Feed and Flush that report a kind with each code, which Decode
// cannot show.
std::vector<KeyInput> DecodeInputs(std::string_view bytes) {
  KeyDecoder decoder;
  std::vector<KeyInput> inputs;
  for (char byte : bytes) decoder.Feed(static_cast<uint8_t>(byte), inputs);
  decoder.Flush(inputs);
  return inputs;
}

}  // namespace

TEST(KeyDecoder, APasteIsTextWithLineBreaksAsEnter) {
  struct PasteCase {
    const char* what;
    std::string input;
    std::vector<KeyInput> inputs;
  };
  // A CR must be remembered so that an LF right after it adds no second break: a CR LF b LF c CR d
  // CR CR gives five breaks, not six. Bytes that could begin the end mark are held back, and when
  // the mark breaks off they come out as text without the ESC, so ESC [20x leaves [20x.
  const PasteCase cases[] = {
      {"letters, then a key after the paste",
       "\x1b[200~ab\x1b[201~q",
       {Pasted('a'), Pasted('b'), Key('q')}},
      {"glyphs of command keys are characters",
       "\x1b[200~\xe2\x99\xaa\xe2\x97\x98\xe2\x97\x8b\xe2\x86\x90\x1b[201~",
       {Pasted(13), Pasted(8), Pasted(9), Pasted(27)}},
      {"CR, LF and CR LF are one line break each",
       "\x1b[200~a\r\nb\nc\rd\r\r\x1b[201~",
       {Pasted('a'), kPastedEnter, Pasted('b'), kPastedEnter, Pasted('c'), kPastedEnter,
        Pasted('d'), kPastedEnter, kPastedEnter}},
      {"control characters and a stray ESC are dropped",
       "\x1b[200~a\tb\x03\x7f\x1b[1mc\x1b[201~",
       {Pasted('a'), Pasted('b'), Pasted('['), Pasted('1'), Pasted('m'), Pasted('c')}},
      {"an end mark begun and broken is text",
       "\x1b[200~\x1b[20x\x1b[201~",
       {Pasted('['), Pasted('2'), Pasted('0'), Pasted('x')}},
      {"box characters", "\x1b[200~\xe2\x95\x94\xe2\x95\x90\x1b[201~", {Pasted(201), Pasted(205)}},
      {"a character that code page 437 lacks", "\x1b[200~\xe6\x97\xa5\x1b[201~", {kUnmappable}},
      {"typed, outside a paste", "\xe6\x97\xa5", {kUnmappable}},
      {"an ESC key right before the paste", "\x1b\x1b[200~a\x1b[201~", {Key(27), Pasted('a')}},
      {"an arrow key sequence inside is text",
       "\x1b[200~\x1b[A\x1b[201~",
       {Pasted('['), Pasted('A')}},
  };
  for (const PasteCase& c : cases) EXPECT_EQ(DecodeInputs(c.input), c.inputs) << c.what;
}

TEST(KeyDecoder, APasteOutlastsTheEscapeDelayButNotEndPaste) {
  KeyDecoder decoder;
  std::vector<KeyInput> inputs;
  // The string_view leaves out the literal's closing zero, which a loop over the bare array would
  // feed as one more byte.
  for (char byte : std::string_view("\x1b[200~a")) decoder.Feed(static_cast<uint8_t>(byte), inputs);
  // A flush in the middle of a paste must not end it, or the rest of a slow paste would run as
  // keys.
  decoder.Flush(inputs);
  EXPECT_FALSE(decoder.Pending());
  EXPECT_TRUE(decoder.InPaste());
  decoder.Feed('b', inputs);
  // Ends the paste without its end mark, so b before it is pasted text and c after it is a key.
  decoder.EndPaste();
  decoder.Feed('c', inputs);
  EXPECT_EQ(inputs, (std::vector<KeyInput>{Pasted('a'), Pasted('b'), Key('c')}));
}

TEST(KeyDecoder, AnEscapeIsHeldUntilTheTerminalGoesQuiet) {
  KeyDecoder decoder;
  std::string keys;
  decoder.Feed(27, keys);
  EXPECT_TRUE(keys.empty());
  // Pending tells the caller that something is held back and that a Flush is due if no more bytes
  // come.
  EXPECT_TRUE(decoder.Pending());
  decoder.Flush(keys);
  EXPECT_EQ(keys, "\x1b");
  EXPECT_FALSE(decoder.Pending());
}

TEST(KeyDecoder, ACutOffSequenceIsDroppedOnFlush) {
  // Unlike ESC [ alone, which is Alt+[, a sequence that already has parameters cannot be a key by
  // itself. The second input is two bytes of a three-byte UTF-8 character.
  EXPECT_EQ(Decode("\x1b[1;"), "");
  EXPECT_EQ(Decode("\xe2\x95"), "");
}

TEST(KeyDecoder, AKeyAfterACutOffSequenceComesWhole) {
  // A new ESC or a control byte abandons the unfinished sequence and is itself read from the
  // start. ESC O ESC [ A is therefore only the up arrow, with no Alt+Shift+O before it.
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
    // A space need only map back to some code. Every other code from 1 to 255 must return as
    // itself, so no two of them may share a character.
    if (code != 32) {
      EXPECT_EQ(*back, code);
    }
  }
}
