#include "keyport/typematic_key_port.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/key_port_pipe.h"

namespace {

using ModelClock = TypematicModel::Clock;
using Ms = std::chrono::milliseconds;

constexpr uint8_t kSpace = 57, kQ = 16, kW = 17, kNoKey = 158;
constexpr int kTapMs = 125;
constexpr int kSlotMs = 31;  // and a quarter

struct Arrival {
  int at_ms;
  uint8_t make_code;
};

// A key as a terminal's autorepeat sends it: pressed at `from_ms`, repeated after the repeat
// delay and then every `every_ms`, until it is let go at `to_ms`.
std::vector<Arrival> Held(uint8_t make_code, int from_ms, int delay_ms, double every_ms,
                          int to_ms) {
  std::vector<Arrival> arrivals{{from_ms, make_code}};
  for (double at = from_ms + delay_ms; at < to_ms; at += every_ms) {
    arrivals.push_back({static_cast<int>(at), make_code});
  }
  return arrivals;
}

std::vector<Arrival> Join(std::vector<Arrival> a, const std::vector<Arrival>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<Arrival> Taps(std::vector<uint8_t> keys, int from_ms, int every_ms) {
  std::vector<Arrival> arrivals;
  for (size_t i = 0; i < keys.size(); ++i) {
    arrivals.push_back({from_ms + static_cast<int>(i) * every_ms, keys[i]});
  }
  return arrivals;
}

using Changes = std::vector<std::pair<int, int>>;

// Runs the model in real order, one millisecond at a time: the keys that have arrived by
// then, then what the port shows. Gives the changes of the port as (time shown, byte): the
// time of the keyboard the byte describes, that is the port's time less the lag. The port's
// first byte, a release before any key, is left out.
Changes PortChanges(const std::vector<Arrival>& arrivals, int until_ms,
                    std::optional<ModelClock::duration> known_delay = std::nullopt) {
  const ModelClock::time_point origin = ModelClock::time_point() + std::chrono::hours(1);
  TypematicModel model(known_delay);
  const int lag_ms = static_cast<int>(std::chrono::ceil<Ms>(model.Lag()).count());
  Changes changes;
  size_t next = 0;
  int shown = kNoKey;
  for (int now = 0; now <= until_ms + lag_ms; ++now) {
    while (next < arrivals.size() && arrivals[next].at_ms <= now) {
      model.KeyArrived(arrivals[next].make_code, origin + Ms(arrivals[next].at_ms));
      ++next;
    }
    int byte = model.PortByteAt(origin + Ms(now));
    if (byte != shown) changes.push_back({now - lag_ms, byte});
    shown = byte;
  }
  return changes;
}

std::string Shown(const Changes& changes) {
  std::string text;
  for (auto [at, byte] : changes) text += std::to_string(byte) + "@" + std::to_string(at) + " ";
  return text;
}

struct Desktop {
  const char* name;
  int delay_ms;
  double every_ms;
};
// The desktops' default key repeat: X's own, GNOME's, KDE's.
constexpr Desktop kDesktops[] = {
    {"X", 660, 1000.0 / 25}, {"GNOME", 500, 1000.0 / 30}, {"KDE", 600, 1000.0 / 25}};

}  // namespace

// A key held longer than the repeat delay is one note of its length, to within a slot, on
// each desktop's default repeat; the same with the lag a known delay allows.
TEST(TypematicModel, AHoldIsRecordedAtItsLengthOnEveryDesktop) {
  for (const Desktop& desktop : kDesktops) {
    for (int hold_ms : {1000, 2000}) {
      for (bool delay_known : {false, true}) {
        SCOPED_TRACE(std::string(desktop.name) + ", held " + std::to_string(hold_ms) + " ms" +
                     (delay_known ? ", delay known" : ""));
        std::optional<ModelClock::duration> known;
        if (delay_known) known = Ms(desktop.delay_ms);
        Changes changes = PortChanges(
            Held(kSpace, 100, desktop.delay_ms, desktop.every_ms, 100 + hold_ms), 3000, known);
        ASSERT_EQ(changes.size(), 2u) << Shown(changes);
        EXPECT_EQ(changes[0], std::make_pair(100, int{kSpace}));
        EXPECT_EQ(changes[1].second, kSpace + 128);
        EXPECT_NEAR(changes[1].first, 100 + hold_ms, kSlotMs) << Shown(changes);
      }
    }
  }
}

// Taps keep their onsets, each a short note, whatever the key and the tempo: even a key
// tapped again just as its repeat would come is no hold, for no repeat follows.
TEST(TypematicModel, ARunOfTapsKeepsItsRhythm) {
  struct Case {
    const char* what;
    std::vector<Arrival> arrivals;
  } const cases[] = {
      {"one key, eighths at 100 a minute", Taps({kQ, kQ, kQ, kQ, kQ}, 100, 300)},
      {"one key, quarters at 91 a minute: X's repeat delay apart",
       Taps({kQ, kQ, kQ, kQ}, 100, 660)},
      {"one key, GNOME's repeat delay apart", Taps({kQ, kQ, kQ, kQ}, 100, 500)},
      {"one key, fast", Taps({kQ, kQ, kQ, kQ, kQ, kQ}, 100, 150)},
      {"two keys in turn", Taps({kQ, kW, kQ, kW, kQ}, 100, 200)},
  };
  for (const Case& c : cases) {
    for (bool delay_known : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (delay_known ? ", delay known" : ""));
      std::optional<ModelClock::duration> known;
      if (delay_known) known = Ms(660);
      Changes expected;
      for (size_t i = 0; i < c.arrivals.size(); ++i) {
        const Arrival& tap = c.arrivals[i];
        expected.push_back({tap.at_ms, tap.make_code});
        const bool cut = i + 1 < c.arrivals.size() && c.arrivals[i + 1].at_ms < tap.at_ms + kTapMs;
        if (!cut) expected.push_back({tap.at_ms + kTapMs, tap.make_code + 128});
      }
      EXPECT_EQ(PortChanges(c.arrivals, 4000, known), expected);
    }
  }
}

TEST(TypematicModel, KeysInTurnCutEachOtherShort) {
  struct Case {
    const char* what;
    std::vector<Arrival> arrivals;
    Changes changes;
  } const cases[] = {
      {"another key cuts a tap short",
       {{100, kQ}, {160, kSpace}},
       {{100, kQ}, {160, kSpace}, {285, kSpace + 128}}},
      {"another key ends a held one",
       Join(Held(kSpace, 100, 500, 40, 930), {{920, kQ}}),
       {{100, kSpace}, {920, kQ}, {1045, kQ + 128}}},
      {"a key pressed again after its repeats stopped is a new press",
       Join(Held(kSpace, 0, 500, 40, 700), Held(kSpace, 900, 500, 40, 1480)),
       {{0, kSpace}, {680, kSpace + 128}, {900, kSpace}, {1460, kSpace + 128}}},
      {"a hold shorter than the repeat delay is a tap",
       {{100, kSpace}},
       {{100, kSpace}, {225, kSpace + 128}}},
      {"esc reaches the port with the same lag",
       {{100, kSpace}, {300, 1}},
       {{100, kSpace}, {225, kSpace + 128}, {300, 1}, {425, 129}}},
  };
  for (const Case& c : cases) EXPECT_EQ(PortChanges(c.arrivals, 2500), c.changes) << c.what;
}

// The first recording looks for repeats as late as the longest usual delay; once a hold has
// shown the desktop's delay, the next recordings lag only a little more than that.
TEST(TypematicModel, LearnsTheRepeatDelayFromAHold) {
  const ModelClock::time_point t = ModelClock::time_point() + std::chrono::hours(1);
  TypematicModel first;
  EXPECT_EQ(first.KnownDelay(), std::nullopt);
  EXPECT_EQ(first.Lag(), TypematicModel::kLongestRepeatDelay + TypematicModel::kRepeatWindow -
                             TypematicModel::kTapLength);
  first.KeyArrived(kQ, t);  // taps teach nothing
  first.KeyArrived(kQ, t + Ms(300));
  first.PortByteAt(t + Ms(600));
  EXPECT_EQ(first.KnownDelay(), std::nullopt);
  for (const Arrival& arrival : Held(kSpace, 1000, 660, 40, 2000)) {
    first.KeyArrived(arrival.make_code, t + Ms(arrival.at_ms));
  }
  ASSERT_EQ(first.KnownDelay(), Ms(660));

  TypematicModel next(first.KnownDelay());
  EXPECT_EQ(next.Lag(), Ms(660) + TypematicModel::kDelayMargin + TypematicModel::kRepeatWindow -
                            TypematicModel::kTapLength);
  EXPECT_LT(next.Lag(), first.Lag());
}

TEST(TypematicModel, TellsWhenThePortChangesNext) {
  const ModelClock::time_point t = ModelClock::time_point() + std::chrono::hours(1);
  TypematicModel model;
  const auto lag = model.Lag();
  EXPECT_EQ(model.NextChangeAfter(t), ModelClock::time_point::max());
  model.KeyArrived(kQ, t);
  EXPECT_EQ(model.NextChangeAfter(t), t + lag);
  EXPECT_EQ(model.NextChangeAfter(t + lag), t + lag + TypematicModel::kTapLength);
  EXPECT_EQ(model.NextChangeAfter(t + lag + TypematicModel::kTapLength),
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
  const int64_t kLagNs = std::chrono::nanoseconds(TypematicModel().Lag()).count();
  EXPECT_EQ(press->byte, kQ);
  EXPECT_GE(press->at_ns, before_ns + kLagNs);
  // The release follows at the model's own time, however late the reader thread woke.
  EXPECT_EQ(release->byte, kQ + 128);
  EXPECT_EQ(release->at_ns - press->at_ns,
            std::chrono::nanoseconds(TypematicModel::kTapLength).count());
}

// The desktop's delay raised from 660 to 1000 ms during a recording: the first hold after it
// is shown at its length once its repeats have shown the new delay (after the tap it was first
// shown as), and the next hold is one note from its press. A shorter delay than the one
// learned is learned too, for the next recording.
TEST(TypematicModel, LearnsTheRepeatDelayAllTheTime) {
  const ModelClock::time_point t = ModelClock::time_point() + std::chrono::hours(1);
  TypematicModel model(Ms(660));
  const auto before = model.Lag();
  const std::vector<Arrival> arrivals =
      Join(Held(kSpace, 0, 1000, 40, 3000), Held(kQ, 4000, 1000, 40, 6000));
  // The port's changes as (time on the port, byte).
  Changes changes;
  size_t next = 0;
  int shown = kNoKey;
  for (int now = 0; now <= 9000; ++now) {
    while (next < arrivals.size() && arrivals[next].at_ms <= now) {
      model.KeyArrived(arrivals[next].make_code, t + Ms(arrivals[next].at_ms));
      ++next;
    }
    const int byte = model.PortByteAt(t + Ms(now));
    if (byte != shown) changes.push_back({now, byte});
    shown = byte;
  }
  ASSERT_EQ(model.KnownDelay(), Ms(1000));
  const int lag_ms = static_cast<int>(std::chrono::ceil<Ms>(model.Lag()).count());
  EXPECT_GT(model.Lag(), before);
  // After the tap (shown with the old lag) and a rest, the space bar held to its end; then Q
  // held from its press, with no tap before it.
  ASSERT_EQ(changes.size(), 6u) << Shown(changes);
  EXPECT_EQ(changes[0].second, kSpace);
  EXPECT_EQ(changes[1].second, kSpace + 128);
  EXPECT_EQ(changes[2].second, kSpace);
  EXPECT_EQ(changes[3].second, kSpace + 128);
  EXPECT_NEAR(changes[3].first - changes[2].first, 3000, kSlotMs) << Shown(changes);
  EXPECT_EQ(changes[4], std::make_pair(4000 + lag_ms, int{kQ})) << Shown(changes);
  EXPECT_EQ(changes[5].second, kQ + 128);
  EXPECT_NEAR(changes[5].first - changes[4].first, 2000, kSlotMs) << Shown(changes);

  for (const Arrival& arrival : Held(kW, 10000, 400, 40, 11000)) {
    model.KeyArrived(arrival.make_code, t + Ms(arrival.at_ms));
  }
  EXPECT_EQ(model.KnownDelay(), Ms(400));
  EXPECT_EQ(model.Lag(), Ms(lag_ms)) << "a recording's lag never shrinks";
}
