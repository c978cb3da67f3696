// The typematic model guesses from the characters a terminal sends how long each key was
// held. Whatever keys come at whatever times, the port must agree with what arrived: nothing
// before the first key, the last key held between close repeats, let go a tap's length later
// when it does not come again, no change before the model says one comes, and no more runs
// kept than the lag holds.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "keyport/set1_keys.h"
#include "keyport/typematic_key_port.h"
#include "terminal/key_decoder.h"

namespace {

using ModelClock = TypematicModel::Clock;
using Ms = std::chrono::milliseconds;

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr uint8_t kHighestMakeCode = 88;

void CheckMakeCodes(const std::vector<uint8_t>& make_codes) {
  for (uint8_t make_code : make_codes) Check(make_code >= 1 && make_code <= kHighestMakeCode);
}

std::vector<uint8_t> Joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The keys of any bytes are PC keys; the keys decoded from a terminal's bytes are the same
// whether they are looked up together or one read at a time.
void CheckKeysOfBytes(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckMakeCodes(MakeCodesOfDosKeys(bytes));
  KeyDecoder decoder;
  std::string keys;
  std::vector<uint8_t> one_read_at_a_time;
  for (size_t start = 0; start < size; start += 5) {
    std::string read;
    for (size_t i = start; i < size && i < start + 5; ++i) decoder.Feed(data[i], read);
    one_read_at_a_time = Joined(one_read_at_a_time, MakeCodesOfDosKeys(read));
    keys += read;
  }
  std::vector<uint8_t> together = MakeCodesOfDosKeys(keys);
  CheckMakeCodes(together);
  Check(together == one_read_at_a_time);
  // A key event gives at most one key.
  Check(together.size() <= keys.size());
}

struct Arrival {
  ModelClock::time_point at;
  uint8_t make_code;
};

class ModelChecker {
 public:
  explicit ModelChecker(ModelClock::time_point origin) : now_(origin) {}

  void Arrive(uint8_t make_code) {
    model_.KeyArrived(make_code, now_);
    arrivals_.push_back({now_, make_code});
    arrived_since_poll_ = true;
  }

  void Poll(ModelClock::time_point now) {
    now_ = now;
    uint8_t byte = model_.PortByteAt(now);
    ModelClock::time_point shown = now - model_.Lag();
    // A hold that shows a longer repeat delay lengthens the lag: the time shown goes back,
    // and what was dropped of the keys before is shown as no key at all.
    if (model_.Lag() != lag_) {
      lag_ = model_.Lag();
      lag_grew_ = true;
      shown_up_to_ = 0;
    }
    while (shown_up_to_ < arrivals_.size() && arrivals_[shown_up_to_].at <= shown) ++shown_up_to_;
    const bool dropped = lag_grew_ && byte == kNoKeyHeld;
    if (shown_up_to_ == 0 || dropped) {
      Check(byte == kNoKeyHeld);
    } else {
      // The port shows the last key that came by the time shown, held or let go.
      const Arrival& last = arrivals_[shown_up_to_ - 1];
      Check(byte == last.make_code || byte == Released(last.make_code));
      auto since = shown - last.at;
      bool again = false;  // the same key comes again, repeated or pressed anew
      for (size_t i = shown_up_to_; i < arrivals_.size() && !again; ++i) {
        again = arrivals_[i].make_code == last.make_code;
      }
      // Held between two arrivals of the key that follow closely, a repeat or its bearing out.
      bool repeats_on = shown_up_to_ < arrivals_.size() &&
                        arrivals_[shown_up_to_].make_code == last.make_code &&
                        arrivals_[shown_up_to_].at - last.at <= TypematicModel::kRepeatWindow;
      if (repeats_on) Check(byte == last.make_code);
      // Let go a tap's length after it came, when it did not come again.
      if (since >= TypematicModel::kTapLength && !again) Check(byte == Released(last.make_code));
    }
    // No change comes earlier than announced.
    if (!arrived_since_poll_ && polled_ && now < next_change_) Check(byte == byte_);
    next_change_ = model_.NextChangeAfter(now);
    Check(next_change_ > now);
    byte_ = byte;
    polled_ = true;
    arrived_since_poll_ = false;
    // Kept: the run shown and one for each key that came within the lag.
    Check(model_.RunsKept() <= 1 + (arrivals_.size() - shown_up_to_));
  }

  ModelClock::time_point Now() const { return now_; }
  ModelClock::duration Lag() const { return model_.Lag(); }

 private:
  TypematicModel model_;
  ModelClock::duration lag_ = model_.Lag();
  bool lag_grew_ = false;
  std::vector<Arrival> arrivals_;
  size_t shown_up_to_ = 0;  // the arrivals at or before the time shown
  ModelClock::time_point now_;
  ModelClock::time_point next_change_;
  uint8_t byte_ = 0;
  bool polled_ = false;
  bool arrived_since_poll_ = false;
};

// Two bytes make one arrival: the key (with the high bit, the key before it again, so that
// repeats are common) and the time since the key before, short as a repeat's or long.
void CheckModel(const uint8_t* data, size_t size) {
  const ModelClock::time_point origin = ModelClock::time_point() + std::chrono::hours(1);
  ModelChecker checker(origin);
  constexpr auto kPollEvery = Ms(7);
  uint8_t make_code = 30;
  for (size_t i = 0; i + 2 <= size && i < 1200; i += 2) {
    if ((data[i] & 0x80) == 0) make_code = static_cast<uint8_t>(1 + data[i] % kHighestMakeCode);
    uint8_t gap = data[i + 1];
    Ms gap_ms = gap < 128 ? Ms(gap / 2) : Ms((gap - 128) * 6);
    ModelClock::time_point next = checker.Now() + gap_ms;
    for (ModelClock::time_point poll = checker.Now() + kPollEvery; poll < next;
         poll += kPollEvery) {
      checker.Poll(poll);
    }
    checker.Poll(next);
    checker.Arrive(make_code);
    checker.Poll(next);
  }
  // The terminal goes quiet: the last key is let go and the port settles.
  ModelClock::time_point end = checker.Now() + checker.Lag() + Ms(500);
  for (ModelClock::time_point poll = checker.Now(); poll <= end; poll += kPollEvery)
    checker.Poll(poll);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckKeysOfBytes(data, size);
  CheckModel(data, size);
  return 0;
}
