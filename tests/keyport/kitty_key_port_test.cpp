/*
 * Checks the key port for terminals that speak the kitty keyboard protocol at three levels: the
 * decoder that turns escape sequences into port bytes, the parser that judges the reply to the
 * start-up query, and the port itself, run over two pipes. The first two take their input as
 * strings from tables. In the last, bytes sent into one pipe come out of a PortTimeline as stamped
 * changes.
 */
#include "keyport/kitty_key_port.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/key_port_pipe.h"

namespace {

// One decoder takes the whole string, since a sequence spans several Feed calls and gives its byte
// only once it is complete.
std::vector<int> PortBytes(std::string_view input) {
  KittyPortDecoder decoder;
  std::vector<int> bytes;
  for (char c : input) {
    if (auto byte = decoder.Feed(static_cast<uint8_t>(c))) bytes.push_back(*byte);
  }
  return bytes;
}

}  // namespace

// The number after the colon is the event: 1 press, 2 repeat, 3 release; without it the key counts
// as pressed. A release adds 128 to the make code, so 97;1:3 is the a key, 30, let go: 158. A
// repeat gives the make code again.
TEST(KittyPortDecoder, TurnsPressRepeatAndReleaseIntoMakeAndBreakCodes) {
  struct Case {
    const char* what;
    std::string input;
    std::vector<int> bytes;
  } const cases[] = {
      {"a pressed", "\x1b[97u", {30}},
      {"a pressed, event given", "\x1b[97;1:1u", {30}},
      {"a repeated", "\x1b[97;1:2u", {30}},
      {"a released", "\x1b[97;1:3u", {158}},
      {"shifted a is the same key", "\x1b[97;2u\x1b[97;2:3u", {30, 158}},
      {"q, z", "\x1b[113u\x1b[122u", {16, 44}},
      {"space press, repeat, release", "\x1b[32u\x1b[32;1:2u\x1b[32;1:3u", {57, 57, 185}},
      {"esc pressed", "\x1b[27u", {1}},
      {"esc released", "\x1b[27;1:3u", {129}},
      {"digit row", "\x1b[49u\x1b[48u\x1b[61;1:3u", {2, 11, 141}},
      {"enter, tab, backspace", "\x1b[13u\x1b[9u\x1b[127u", {28, 15, 14}},
      {"ctrl-c is the c key", "\x1b[99;5u", {46}},
      {"punctuation", "\x1b[47u\x1b[96u\x1b[92u", {53, 41, 43}},
      {"modifier keys make nothing", "\x1b[57441u\x1b[57441;2:3u\x1b[57442;5u", {}},
      {"shift around a letter", "\x1b[57441;2u\x1b[97;2u\x1b[97;2:3u\x1b[57441;1:3u", {30, 158}},
      {"up, legacy form", "\x1b[A\x1b[1;1:3A", {72, 200}},
      {"home and end", "\x1b[H\x1b[F", {71, 79}},
      {"f1, f4", "\x1b[P\x1b[1;1:3S", {59, 190}},
      {"f3 as kitty sends it", "\x1b[13~", {61}},
      {"ins, del, pgup, pgdn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6;1:3~", {82, 83, 73, 209}},
      {"f5, f10, f11, f12", "\x1b[15~\x1b[21~\x1b[23~\x1b[24~", {63, 68, 87, 88}},
      {"protocol f-key numbers", "\x1b[57364u\x1b[57375u", {59, 88}},
      {"keypad", "\x1b[57399u\x1b[57406u\x1b[57414u\x1b[57423u", {82, 71, 28, 71}},
      {"caps lock", "\x1b[57358u", {58}},
      {"replies are no keys", "\x1b[?11u\x1b[?62;22c\x1b[>1;2c", {}},
      {"unknown keys and plain bytes", "\x1b[228uab\x1b[57376u\x1b[99~", {}},
      {"a sequence cut by another", "\x1b[9\x1b[97u", {30}},
      {"a stray escape before a report", "\x1b\x1b[97;1:3u", {158}},
      {"a long sequence is passed over", "\x1b[" + std::string(100, '1') + "u\x1b[97u", {30}},
  };
  for (const Case& c : cases) EXPECT_EQ(PortBytes(c.input), c.bytes) << c.what;
}

// The attributes, ending in c, close the reply. Until they are complete the answer stays open,
// even with the flags there; once they have come without flags before them it is final, and later
// flags change nothing.
TEST(KittyQueryReply, NeedsTheFlagsBeforeTheAttributes) {
  struct Case {
    const char* what;
    std::string reply;
    KittyQueryReply answer;
  } const cases[] = {
      {"kitty", "\x1b[?0u\x1b[?62;c", KittyQueryReply::kSupported},
      {"flags already set", "\x1b[?31u\x1b[?64;1;2;6;22c", KittyQueryReply::kSupported},
      {"no protocol", "\x1b[?62;22c", KittyQueryReply::kUnsupported},
      {"a key typed in between", "x\x1b[?1;2c", KittyQueryReply::kUnsupported},
      {"flags only so far", "\x1b[?0u", KittyQueryReply::kIncomplete},
      {"attributes cut off", "\x1b[?0u\x1b[?62;", KittyQueryReply::kIncomplete},
      {"nothing yet", "", KittyQueryReply::kIncomplete},
      {"flags after the attributes", "\x1b[?62c\x1b[?0u", KittyQueryReply::kUnsupported},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseKittyQueryReply(c.reply), c.answer) << c.what;
}

TEST(KittyKeyPort, StampsEachKeyWhenItsBytesArrive) {
  BytePipe terminal_in, terminal_out;
  terminal_in.Send("\x1b[?0u\x1b[?62;22c");  // the reply to the start-up query
  KittyKeyPort port(terminal_in.ReadEnd(), terminal_out.WriteEnd());
  PortTimeline timeline;
  ASSERT_TRUE(port.Start(timeline));

  // The clock is read before the send and again after the hand-over, so the stamp must lie between
  // the two.
  const int64_t before_press_ns = MonotonicNs();
  terminal_in.Send("\x1b[32u");
  std::optional<PortChange> press = NextHandedOver(timeline);
  const int64_t after_press_ns = MonotonicNs();
  ASSERT_TRUE(press);
  EXPECT_EQ(press->byte, 57);
  EXPECT_GE(press->at_ns, before_press_ns);
  EXPECT_LE(press->at_ns, after_press_ns);

  // Keeps the two keys apart in time, so a release stamped with the press's time would fall below
  // before_release_ns.
  poll(nullptr, 0, 20);
  const int64_t before_release_ns = MonotonicNs();
  terminal_in.Send("\x1b[32;1:2u\x1b[32;1:3u");  // a repeat is no change
  std::optional<PortChange> release = NextHandedOver(timeline);
  const int64_t after_release_ns = MonotonicNs();
  // Stopped before the last look at the time line, which must be empty by then: of the repeat and
  // the release only the release comes out.
  port.Stop();
  ASSERT_TRUE(release);
  EXPECT_EQ(release->byte, 57 + 128);
  EXPECT_GE(release->at_ns, before_release_ns);
  EXPECT_LE(release->at_ns, after_release_ns);
  EXPECT_EQ(timeline.TakeUpTo(INT64_MAX), std::nullopt);
}
