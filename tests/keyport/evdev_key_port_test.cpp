#include "keyport/evdev_key_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Input events as the kernel delivers them, written into a pipe.
class EventPipe {
 public:
  EventPipe() { EXPECT_EQ(pipe2(fds_, O_NONBLOCK), 0); }
  ~EventPipe() {
    if (fds_[0] >= 0) close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  void Send(uint16_t type, uint16_t code, int32_t value, int64_t at_us = 0) {
    input_event event{};
    event.input_event_sec = static_cast<decltype(event.input_event_sec)>(at_us / 1'000'000);
    event.input_event_usec = static_cast<decltype(event.input_event_usec)>(at_us % 1'000'000);
    event.type = type;
    event.code = code;
    event.value = value;
    ASSERT_EQ(write(fds_[1], &event, sizeof event), static_cast<ssize_t>(sizeof event));
  }
  // A key event as a keyboard sends it, stamped by the kernel: scan report, key, report end.
  void Key(uint16_t code, int32_t value, int64_t at_us = 0) {
    Send(EV_MSC, MSC_SCAN, 0x70004, at_us);
    Send(EV_KEY, code, value, at_us);
    Send(EV_SYN, SYN_REPORT, 0, at_us);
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

// Takes every change handed over so far, as (time in microseconds, byte).
std::vector<std::pair<int64_t, int>> Taken(PortTimeline& timeline) {
  std::vector<std::pair<int64_t, int>> changes;
  while (auto change = timeline.TakeUpTo(INT64_MAX)) {
    changes.push_back({change->at_ns / 1000, change->byte});
  }
  return changes;
}

TEST(PumpEvdevEvents, PushesEachKeyEventAtTheKernelsTime) {
  using Changes = std::vector<std::pair<int64_t, int>>;
  EventPipe device;
  PortTimeline timeline;
  EXPECT_TRUE(PumpEvdevEvents(device.ReadEnd(), timeline));  // nothing waiting
  EXPECT_EQ(Taken(timeline), Changes{});

  // Stamps of a machine up for days, where seconds times a billion outgrow 32 bits.
  constexpr int64_t kUp = 345'678'000'000;
  device.Key(KEY_SPACE, 1, kUp + 125);
  device.Key(KEY_SPACE, 2, kUp + 500'000);  // a repeat is no change
  device.Send(EV_MSC, MSC_SCAN, 0x70004, kUp + 510'000);
  device.Key(KEY_SPACE, 0, kUp + 1'000'125);
  device.Key(KEY_Q, 1, kUp + 1'000'125);  // two keys in one report
  EXPECT_TRUE(PumpEvdevEvents(device.ReadEnd(), timeline));
  EXPECT_EQ(Taken(timeline),
            (Changes{{kUp + 125, 57}, {kUp + 1'000'125, 185}, {kUp + 1'000'125, 16}}));

  // More events than one read takes, all of them kept.
  for (int i = 0; i < 40; ++i) device.Key(KEY_A, i % 2 == 0 ? 1 : 0, kUp + 2'000'000 + i * 1000);
  device.Key(KEY_ESC, 1, kUp + 3'000'000);
  EXPECT_TRUE(PumpEvdevEvents(device.ReadEnd(), timeline));
  Changes changes = Taken(timeline);
  ASSERT_EQ(changes.size(), 41u);
  EXPECT_EQ(changes[39], (std::pair<int64_t, int>{kUp + 2'039'000, 158}));
  EXPECT_EQ(changes[40], (std::pair<int64_t, int>{kUp + 3'000'000, 1}));

  device.CloseWriteEnd();
  EXPECT_FALSE(PumpEvdevEvents(device.ReadEnd(), timeline));  // the device has gone
}
