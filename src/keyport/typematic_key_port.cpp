#include "keyport/typematic_key_port.h"

#include <unistd.h>

#include <algorithm>
#include <string>

#include "keyport/set1_keys.h"
#include "terminal/key_decoder.h"
#include "terminal/terminal_read.h"

namespace {

constexpr auto kStopCheck = std::chrono::milliseconds(5);
// As for the keyboard: an ESC followed by nothing for this long is the ESC key.
constexpr auto kEscapeWait = std::chrono::milliseconds(25);
// KeyDecoder's scan codes for F11 and F12, which the PC's set 1 numbers 87 and 88.
constexpr uint8_t kDosF11 = 133, kDosF12 = 134;

}  // namespace

std::vector<uint8_t> MakeCodesOfDosKeys(std::string_view keys) {
  std::vector<uint8_t> make_codes;
  for (size_t i = 0; i < keys.size(); ++i) {
    uint8_t key = static_cast<uint8_t>(keys[i]);
    if (key == 0 && i + 1 < keys.size()) {
      uint8_t scan_code = static_cast<uint8_t>(keys[++i]);
      if (scan_code == kDosF11) {
        make_codes.push_back(87);
      } else if (scan_code == kDosF12) {
        make_codes.push_back(88);
      } else if (scan_code >= 1 && scan_code <= 88) {
        make_codes.push_back(scan_code);
      }
    } else if (auto make_code = MakeCodeOfCharacter(key)) {
      make_codes.push_back(*make_code);
    }
  }
  return make_codes;
}

TypematicModel::TypematicModel(std::optional<Clock::duration> known_delay)
    : known_delay_(known_delay),
      delay_limit_(known_delay
                       ? std::min<Clock::duration>(*known_delay + kDelayMargin, kLongestRepeatDelay)
                       : kLongestRepeatDelay),
      // A press is shown as a tap's end a tap length after it: by then its first repeat, if
      // any, and the second one that bears it out have come.
      lag_(delay_limit_ + kRepeatWindow - kTapLength) {
  static_assert(kLongestRepeatDelay > kTapLength, "a tap must be told from a hold when shown");
}

TypematicModel::Clock::time_point TypematicModel::End(const Run& run) const {
  Clock::time_point natural = run.start + kTapLength;
  if (run.repeats >= 2) {
    // The key was let go somewhere between its last repeat and the next that did not come.
    const Clock::duration interval = (run.last - run.first_repeat) / (run.repeats - 1);
    natural = run.last + interval / 2;
  }
  return std::min(natural, run.cut);
}

void TypematicModel::SplitUnconfirmed() {
  Run& run = runs_.back();
  const Clock::time_point press = run.first_repeat;
  run.repeats = 0;
  run.last = run.start;
  run.cut = std::min(run.cut, press);
  runs_.push_back({run.make_code, press, press, press, 0, Clock::time_point::max()});
}

void TypematicModel::LearnDelay(Clock::duration delay) {
  known_delay_ = std::min<Clock::duration>(delay, kLatestRepeatDelay);
  // Within a recording the lag only grows: a shorter one would skip what was played.
  if (delay >= delay_limit_) {
    delay_limit_ = std::min<Clock::duration>(delay + kDelayMargin, kLatestRepeatDelay);
    lag_ = delay_limit_ + kRepeatWindow - kTapLength;
  }
}

void TypematicModel::TimePassed(Clock::time_point now) {
  if (!runs_.empty() && runs_.back().repeats == 1 && now - runs_.back().last > kRepeatWindow) {
    SplitUnconfirmed();
  }
}

void TypematicModel::KeyArrived(uint8_t make_code, Clock::time_point at) {
  TimePassed(at);
  if (!runs_.empty()) {
    Run& run = runs_.back();
    if (run.make_code == make_code && run.cut == Clock::time_point::max()) {
      if (run.repeats > 0 && at - run.last <= kRepeatWindow) {
        run.last = at;
        if (++run.repeats == 2) LearnDelay(run.first_repeat - run.start);
        return;
      }
      // Later than the delay looked for, it may still be the first repeat of a desktop whose
      // delay was raised: the second repeat tells.
      if (run.repeats == 0 && at - run.start < kLatestRepeatDelay) {
        run.first_repeat = run.last = at;
        run.repeats = 1;
        return;
      }
    }
    if (run.repeats == 1) {
      // A first repeat that no second one bore out was a press: this arrival may be its
      // first repeat.
      SplitUnconfirmed();
      KeyArrived(make_code, at);
      return;
    }
    run.cut = std::min(run.cut, at);
  }
  runs_.push_back({make_code, at, at, at, 0, Clock::time_point::max()});
}

uint8_t TypematicModel::PortByteAt(Clock::time_point now) {
  TimePassed(now);
  Clock::time_point shown = now - lag_;
  // A run is needed until the next one has begun at the time shown.
  while (runs_.size() >= 2 && runs_[1].start <= shown) runs_.pop_front();
  if (runs_.empty() || runs_.front().start > shown) return kNoKeyHeld;
  const Run& run = runs_.front();
  return shown < End(run) ? run.make_code : Released(run.make_code);
}

TypematicModel::Clock::time_point TypematicModel::NextChangeAfter(Clock::time_point now) const {
  Clock::time_point shown = now - lag_;
  Clock::time_point next = Clock::time_point::max();
  for (const Run& run : runs_) {
    for (Clock::time_point change : {run.start, End(run)}) {
      if (change > shown && change != Clock::time_point::max()) {
        next = std::min(next, change + lag_);
      }
    }
  }
  return next;
}

bool TypematicKeyPort::Start(PortTimeline& timeline) {
  reader_.Start([this, &timeline] { Run(timeline); });
  return true;
}

void TypematicKeyPort::Stop() { reader_.Stop(); }

void TypematicKeyPort::Run(PortTimeline& timeline) {
  using Clock = TypematicModel::Clock;
  TypematicModel model(known_delay_);
  KeyDecoder decoder;
  Clock::time_point last_byte = Clock::now();
  // The changes of the model up to here are on the time line.
  Clock::time_point published = last_byte;
  auto arrive = [&model](const std::string& keys, Clock::time_point at) {
    for (uint8_t make_code : MakeCodesOfDosKeys(keys)) model.KeyArrived(make_code, at);
  };
  while (reader_.Running()) {
    Clock::time_point now = Clock::now();
    auto wait = std::min<Clock::duration>(kStopCheck, model.NextChangeAfter(now) - now);
    if (decoder.Pending()) wait = std::min<Clock::duration>(wait, last_byte + kEscapeWait - now);
    int wait_ms = static_cast<int>(
        std::max<int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
    uint8_t bytes[256];
    if (size_t count = ReadTerminalBytes(terminal_fd_, wait_ms, bytes, sizeof bytes); count > 0) {
      last_byte = Clock::now();
      std::string keys;
      for (size_t i = 0; i < count; ++i) decoder.Feed(bytes[i], keys);
      arrive(keys, last_byte);
    }
    now = Clock::now();
    if (decoder.Pending() && now - last_byte >= kEscapeWait) {
      std::string keys;
      decoder.Flush(keys);
      arrive(keys, last_byte);
    }
    model.TimePassed(now);
    // A change is final once its time has come: a key arriving later changes the port only
    // a lag after it, and that lag is longer than the repeat windows.
    for (Clock::time_point change = model.NextChangeAfter(published); change <= now;
         change = model.NextChangeAfter(published)) {
      timeline.Push(change.time_since_epoch().count(), model.PortByteAt(change));
      published = change;
    }
  }
  known_delay_ = model.KnownDelay();
}
