#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "keyport/key_port_backend.h"
#include "keyport/reader_thread.h"
#include "platform/monotonic_clock.h"

// The set-1 make codes of the keys that typed these DOS key bytes (KeyDecoder's output: a
// plain key's code, or 0 and an extended key's scan code), as on a US keyboard. Bytes that
// no PC key types are left out.
std::vector<uint8_t> MakeCodesOfDosKeys(std::string_view keys);

// How long keys are held, told only from the characters a terminal sends: a key counts as
// held from its press for as long as its autorepeat keeps arriving. The first repeat comes
// after the desktop's repeat delay (X: 660 ms, KDE: 600 ms, GNOME: 500 ms), the next ones
// every 30..50 ms.
//
// A second arrival of the same key is a first repeat only when a further one follows at the
// repeat rate, which no finger can tap: so the same key tapped in a run stays a run of taps,
// at whatever tempo. A press whose repeats never come (a tap, or a hold shorter than the
// repeat delay) lasts kTapLength; a held key lasts until half a repeat interval after its
// last repeat, within a slot of its true release.
//
// Whether a press was a tap is known only when its first repeat cannot come any more, so the
// port shows the keyboard as it was Lag() ago. Every key, ESC included, reaches the port with
// the same lag, so the recording keeps its rhythm and ends at the ESC it was played up to. The
// lag covers the longest usual repeat delay until a held key has shown the desktop's own; a
// later recording, given that delay, has a shorter lag. The delay is learned all the time: a
// hold that shows a longer one than the lag covers (the desktop's setting raised meanwhile)
// lengthens the lag at once, so that this hold is shown at its length (after the tap it was
// first shown as) and the next ones as holds; a shorter one shortens the next recording's.
class TypematicModel {
 public:
  // The program's one time line, in chrono's terms.
  using Clock = MonotonicChronoClock;

  // The longest repeat delay looked for while none has been seen (X's default is 660 ms).
  static constexpr auto kLongestRepeatDelay = std::chrono::milliseconds(1000);
  // A repeat this late is still looked for, so that a desktop's delay raised while the
  // program runs is learned; an arrival later than this is a press of its own.
  static constexpr auto kLatestRepeatDelay = std::chrono::milliseconds(2000);
  // A delay seen once may come this much later another time: the reader thread's stamps
  // wander with the machine's load.
  static constexpr auto kDelayMargin = std::chrono::milliseconds(60);
  // Repeats further apart than this are a new press (the slowest usual rate is 20 a second).
  static constexpr auto kRepeatWindow = std::chrono::milliseconds(100);
  // A press with no repeat: about four slots.
  static constexpr auto kTapLength = std::chrono::milliseconds(125);

  // `known_delay`: the repeat delay seen in an earlier recording, if any.
  explicit TypematicModel(std::optional<Clock::duration> known_delay = std::nullopt);

  // How far behind the keyboard the port is.
  Clock::duration Lag() const { return lag_; }
  // A key (its make code) arrived from the terminal at `at`; calls come in time order.
  void KeyArrived(uint8_t make_code, Clock::time_point at);
  // Nothing arrived up to `now`: a lone second arrival of a key is a press of its own.
  void TimePassed(Clock::time_point now);
  // What the port shows at `now`: the make code of the key held Lag() earlier, or the
  // release of the last one.
  uint8_t PortByteAt(Clock::time_point now);
  // The next time after `now` at which PortByteAt changes, if no key arrives before.
  Clock::time_point NextChangeAfter(Clock::time_point now) const;
  // The runs kept: the one shown and those still to be shown. A long recording must not
  // pile them up.
  size_t RunsKept() const { return runs_.size(); }
  // The repeat delay the last hold showed, in this recording or the earlier ones it was
  // told of.
  std::optional<Clock::duration> KnownDelay() const { return known_delay_; }

 private:
  struct Run {
    uint8_t make_code;
    Clock::time_point start;
    Clock::time_point first_repeat;  // when repeats > 0
    Clock::time_point last;          // the last arrival
    int repeats;                     // 1: a first repeat not yet borne out by a second
    Clock::time_point cut;           // another key came
  };
  Clock::time_point End(const Run& run) const;
  // The last run's unconfirmed first repeat becomes a press of its own.
  void SplitUnconfirmed();
  // A hold has shown the desktop's repeat delay.
  void LearnDelay(Clock::duration delay);

  std::optional<Clock::duration> known_delay_;
  Clock::duration delay_limit_;
  Clock::duration lag_;
  std::deque<Run> runs_;
};

// The fallback for every terminal: reads the characters the terminal sends for the keys,
// stamped when the reader thread receives them, and models how long each was held. The
// model's lag is the same for every key, so the rhythm is kept. Each change of the model
// goes onto the time line at the time the model gives it. The repeat delay a recording has
// seen shortens the lag of the next ones.
class TypematicKeyPort : public KeyPortBackend {
 public:
  explicit TypematicKeyPort(int terminal_fd) : terminal_fd_(terminal_fd) {}
  ~TypematicKeyPort() override { Stop(); }
  const char* Name() const override { return "typematic"; }
  bool Start(PortTimeline& timeline) override;
  void Stop() override;

 private:
  void Run(PortTimeline& timeline);

  int terminal_fd_;
  ReaderThread reader_;
  // Written by the reader thread as it ends, read before the next one starts.
  std::optional<TypematicModel::Clock::duration> known_delay_;
};
