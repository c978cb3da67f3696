/*
 * Checks the translation of Linux input events into the bytes of a PC keyboard port, first one
 * event at a time through EvdevPortByte, then as a stream through PumpEvdevEvents. In the stream
 * test an EventPipe takes the place of the device: events sent into its write end are pumped from
 * its read end into a PortLatch, whose byte is then compared. One latch serves the whole stream
 * test, so each step starts from the byte the step before left.
 */
#include "platform/evdev_key_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <unistd.h>

#include <vector>

namespace {

// Input events as the kernel delivers them, written into a pipe.
class EventPipe {
 public:
  // Without O_NONBLOCK the pump's read of an empty pipe would wait for ever, as the test itself
  // holds the write end open.
  EventPipe() { EXPECT_EQ(pipe2(fds_, O_NONBLOCK), 0); }
  ~EventPipe() {
    if (fds_[0] >= 0) close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  void Send(uint16_t type, uint16_t code, int32_t value) {
    input_event event{};
    event.type = type;
    event.code = code;
    event.value = value;
    ASSERT_EQ(write(fds_[1], &event, sizeof event), static_cast<ssize_t>(sizeof event));
  }
  // A key event as a keyboard sends it: scan report, key, report end.
  void Key(uint16_t code, int32_t value) {
    Send(EV_MSC, MSC_SCAN, 0x70004);
    Send(EV_KEY, code, value);
    Send(EV_SYN, SYN_REPORT, 0);
  }
  void CloseWriteEnd() {
    close(fds_[1]);
    fds_[1] = -1;
  }
  int ReadEnd() const { return fds_[0]; }

 private:
  int fds_[2] = {-1, -1};
};

}  // namespace

// A release is the make code plus 128: KEY_ESC gives 1 and 129. Cursor block keys give the same
// bytes as the keypad, with no prefix: KEY_DELETE and KEY_KPDOT both give 83. An event of another
// type gives no byte, even where its value, such as 30, would pass for a code.
TEST(EvdevPortByte, GivesMakeCodesForPressAndRepeatAndAddsTheReleaseBit) {
  struct Case {
    uint16_t type, code;
    int32_t value;
    std::optional<uint8_t> byte;
  } const cases[] = {
      // clang-format off
      {EV_KEY, KEY_ESC, 1, 1},        {EV_KEY, KEY_ESC, 0, 129},
      {EV_KEY, KEY_1, 1, 2},          {EV_KEY, KEY_EQUAL, 0, 141},
      {EV_KEY, KEY_Q, 1, 16},         {EV_KEY, KEY_A, 2, 30},
      {EV_KEY, KEY_Z, 1, 44},         {EV_KEY, KEY_SPACE, 1, 57},
      {EV_KEY, KEY_SPACE, 0, 185},    {EV_KEY, KEY_KPDOT, 1, 83},
      {EV_KEY, KEY_F11, 1, 87},       {EV_KEY, KEY_F12, 0, 216},
      {EV_KEY, KEY_102ND, 1, 86},     {EV_KEY, KEY_HOME, 1, 71},
      {EV_KEY, KEY_UP, 1, 72},        {EV_KEY, KEY_PAGEUP, 1, 73},
      {EV_KEY, KEY_LEFT, 1, 75},      {EV_KEY, KEY_RIGHT, 1, 77},
      {EV_KEY, KEY_END, 1, 79},       {EV_KEY, KEY_DOWN, 0, 208},
      {EV_KEY, KEY_PAGEDOWN, 1, 81},  {EV_KEY, KEY_INSERT, 1, 82},
      {EV_KEY, KEY_DELETE, 1, 83},    {EV_KEY, KEY_KPENTER, 1, 28},
      {EV_KEY, KEY_RIGHTCTRL, 1, 29}, {EV_KEY, KEY_RIGHTALT, 1, 56},
      {EV_KEY, KEY_ZENKAKUHANKAKU, 1, std::nullopt},
      {EV_KEY, KEY_MUTE, 1, std::nullopt},
      {EV_KEY, BTN_LEFT, 1, std::nullopt},
      {EV_MSC, MSC_SCAN, 30, std::nullopt},
      {EV_SYN, SYN_REPORT, 0, std::nullopt},
      {EV_REL, REL_X, 1, std::nullopt},
      // clang-format on
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EvdevPortByte(c.type, c.code, c.value), c.byte)
        << "type " << c.type << " code " << c.code << " value " << c.value;
  }
}

TEST(PumpEvdevEvents, LatchesTheLastKeyEventReadFromTheDevice) {
  EventPipe device;
  PortLatch latch(158);
  EXPECT_TRUE(PumpEvdevEvents(device.ReadEnd(), latch));  // nothing waiting
  EXPECT_EQ(latch.load(), 158);

  device.Key(KEY_SPACE, 1);
  EXPECT_TRUE(PumpEvdevEvents(device.ReadEnd(), latch));
  EXPECT_EQ(latch.load(), 57);

  device.Key(KEY_SPACE, 2);
  device.Send(EV_MSC, MSC_SCAN, 0x70004);  // no key event: the latch keeps its byte
  EXPECT_TRUE(PumpEvdevEvents(device.ReadEnd(), latch));
  EXPECT_EQ(latch.load(), 57);

  device.Key(KEY_SPACE, 0);
  device.Key(KEY_Q, 1);
  EXPECT_TRUE(PumpEvdevEvents(device.ReadEnd(), latch));
  EXPECT_EQ(latch.load(), 16);

  // More events than one read takes.
  for (int i = 0; i < 40; ++i) device.Key(KEY_A, i % 2);
  // The loop ends at i = 39 with a press of KEY_A (30), so only a pump that goes on to the last of
  // the 123 events leaves 1 in the latch.
  device.Key(KEY_ESC, 1);
  EXPECT_TRUE(PumpEvdevEvents(device.ReadEnd(), latch));
  EXPECT_EQ(latch.load(), 1);

  device.CloseWriteEnd();
  EXPECT_FALSE(PumpEvdevEvents(device.ReadEnd(), latch));  // the device has gone
}
