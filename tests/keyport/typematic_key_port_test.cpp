#include "keyport/typematic_key_port.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/key_port_pipe.h"

namespace {

using ModelClock = TypematicModel::Clock;
using Ms = std::chrono::milliseconds;

constexpr int kLagMs = static_cast<int>(Ms(TypematicModel::kLag).count());
constexpr uint8_t kSpace = 57, kQ = 16, kNoKey = 158;

struct Arrival {
  int at_ms;
  uint8_t make_code;
};

// A key as a terminal's autorepeat sends it: pressed at `from_ms`, repeated after the repeat
// delay and then every `every_ms`, up to `to_ms`.
std::vector<Arrival> Held(uint8_t make_code, int from_ms, int delay_ms, int every_ms, int to_ms) {
  std::vector<Arrival> arrivals{{from_ms, make_code}};
  for (int at = from_ms + delay_ms; at <= to_ms; at += every_ms) {
    arrivals.push_back({at, make_code});
  }
  return arrivals;
}

std::vector<Arrival> Join(std::vector<Arrival> a, const std::vector<Arrival>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Runs the model in real order, one millisecond at a time: the keys that have arrived by
// then, then what the port shows. Gives the changes of the port as (time shown, byte): the
// time of the keyboard the byte describes, that is the port's time less the lag.
std::vector<std::pair<int, int>> PortChanges(const std::vector<Arrival>& arrivals, int until_ms) {
  const ModelClock::time_point origin = ModelClock::time_point() + std::chrono::hours(1);
  TypematicModel model;
  std::vector<std::pair<int, int>> changes;
  size_t next = 0;
  int shown = -1;
  for (int now = 0; now <= until_ms + kLagMs; ++now) {
    while (next < arrivals.size() && arrivals[next].at_ms <= now) {
      model.KeyArrived(arrivals[next].make_code, origin + Ms(arrivals[next].at_ms));
      ++next;
    }
    int byte = model.PortByteAt(origin + Ms(now));
    if (byte != shown) changes.push_back({now - kLagMs, byte});
    shown = byte;
  }
  return changes;
}

}  // namespace

TEST(TypematicModel, AHeldKeyIsOneRunAndATapAShortOne) {
  struct Case {
    const char* what;
    std::vector<Arrival> arrivals;
    std::vector<std::pair<int, int>> changes;
  } const cases[] = {
      {"held a second, repeat delay 500 ms, 25 a second",
       Held(kSpace, 100, 500, 40, 1080),
       {{-kLagMs, kNoKey}, {100, kSpace}, {1080 + 40, kSpace + 128}}},
      {"held with the longest repeat delay",
       Held(kSpace, 100, 600, 50, 1300),
       {{-kLagMs, kNoKey}, {100, kSpace}, {1300 + 40, kSpace + 128}}},
      {"held with the shortest repeat delay, 33 a second",
       Held(kSpace, 100, 250, 30, 710),
       {{-kLagMs, kNoKey}, {100, kSpace}, {710 + 40, kSpace + 128}}},
      {"a tap", {{100, kQ}}, {{-kLagMs, kNoKey}, {100, kQ}, {100 + 125, kQ + 128}}},
      {"two taps of one key, apart",
       {{100, kQ}, {1000, kQ}},
       {{-kLagMs, kNoKey}, {100, kQ}, {225, kQ + 128}, {1000, kQ}, {1125, kQ + 128}}},
      {"another key cuts a tap short",
       {{100, kQ}, {160, kSpace}},
       {{-kLagMs, kNoKey}, {100, kQ}, {160, kSpace}, {285, kSpace + 128}}},
      {"another key ends a held one",
       Join(Held(kSpace, 100, 500, 40, 900), {{920, kQ}}),
       {{-kLagMs, kNoKey}, {100, kSpace}, {920, kQ}, {1045, kQ + 128}}},
      {"repeats that stop for a while are a new press",
       Join(Held(kSpace, 0, 500, 40, 700), Held(kSpace, 900, 500, 40, 1480)),
       {{-kLagMs, kNoKey}, {0, kSpace}, {740, kSpace + 128}, {900, kSpace}, {1520, kSpace + 128}}},
      {"esc reaches the port with the same lag",
       {{100, kSpace}, {300, 1}},
       {{-kLagMs, kNoKey}, {100, kSpace}, {225, kSpace + 128}, {300, 1}, {425, 129}}},
  };
  for (const Case& c : cases) EXPECT_EQ(PortChanges(c.arrivals, 2000), c.changes) << c.what;
}

TEST(TypematicModel, TellsWhenThePortChangesNext) {
  const ModelClock::time_point t = ModelClock::time_point() + std::chrono::hours(1);
  TypematicModel model;
  EXPECT_EQ(model.NextChangeAfter(t), ModelClock::time_point::max());
  model.KeyArrived(kQ, t);
  EXPECT_EQ(model.NextChangeAfter(t), t + TypematicModel::kLag);
  EXPECT_EQ(model.NextChangeAfter(t + TypematicModel::kLag),
            t + TypematicModel::kLag + TypematicModel::kTapLength);
  EXPECT_EQ(model.NextChangeAfter(t + TypematicModel::kLag + TypematicModel::kTapLength),
            ModelClock::time_point::max());
}

TEST(MakeCodesOfDosKeys, MapsTheCharactersOfAUsKeyboardToTheirKeys) {
  struct Case {
    const char* what;
    std::string keys;
    std::vector<uint8_t> make_codes;
  } const cases[] = {
      {"letters in both cases", "qQaAzZ", {16, 16, 30, 30, 44, 44}},
      {"digits and their shifted signs", "1!0)-_=+", {2, 2, 11, 11, 12, 12, 13, 13}},
      {"space, esc, enter, tab, backspace", " \x1b\r\t\b", {57, 1, 28, 15, 14}},
      {"punctuation",
       "[{;:'\"`~\\|,<.>/?",
       {26, 26, 39, 39, 40, 40, 41, 41, 43, 43, 51, 51, 52, 52, 53, 53}},
      {"ctrl with a letter", "\x01\x03\x1a", {30, 46, 44}},
      {"extended keys", std::string("\0H\0;\0D\0\x85\0\x86\0S", 12), {72, 59, 68, 87, 88, 83}},
      {"no PC key", "\x81\xe9", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeCodesOfDosKeys(c.keys), c.make_codes) << c.what;
}

TEST(TypematicKeyPort, StampsATapWhenItArrivesAndShowsItALagLater) {
  BytePipe terminal;
  TypematicKeyPort port(terminal.ReadEnd());
  PortTimeline timeline;
  ASSERT_TRUE(port.Start(timeline));
  const int64_t before_ns = MonotonicNs();
  terminal.Send("q");
  std::optional<PortChange> press = NextHandedOver(timeline);
  std::optional<PortChange> release = NextHandedOver(timeline);
  port.Stop();
  ASSERT_TRUE(press && release);
  constexpr int64_t kLagNs = std::chrono::nanoseconds(TypematicModel::kLag).count();
  EXPECT_EQ(press->byte, kQ);
  EXPECT_GE(press->at_ns, before_ns + kLagNs);
  // The release follows at the model's own time, however late the reader thread woke.
  EXPECT_EQ(release->byte, kQ + 128);
  EXPECT_EQ(release->at_ns - press->at_ns,
            std::chrono::nanoseconds(TypematicModel::kTapLength).count());
}
