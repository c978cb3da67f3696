#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "keyport/key_port_backend.h"
#include "platform/monotonic_clock.h"
#include "keyport/reader_thread.h"

// The set-1 make codes of the keys that typed these DOS key bytes (KeyDecoder's output: a
// plain key's code, or 0 and an extended key's scan code), as on a US keyboard. Bytes that
// no PC key types are left out.
std::vector<uint8_t> MakeCodesOfDosKeys(std::string_view keys);

// How long keys are held, told only from the characters a terminal sends: a key counts as
// held from its press for as long as its autorepeat keeps arriving. The first repeat comes
// after the terminal's repeat delay (250..600 ms), the next ones every 30..50 ms.
//
// Whether a press was a tap or the start of a held key is known only when its first repeat
// has come or cannot come any more, so the port shows the keyboard as it was kLag ago: then
// a held key gives one unbroken run from its press to just after its last repeat, and a tap
// a short one of kTapLength. Every key, ESC included, reaches the port with the same lag,
// so the recording keeps its rhythm and ends at the ESC it was played up to.
class TypematicModel {
 public:
  // The program's one time line, in chrono's terms.
  using Clock = MonotonicChronoClock;

  // The longest repeat delay, with room for a terminal that is slow to send.
  static constexpr auto kFirstRepeatWindow = std::chrono::milliseconds(650);
  // Repeats further apart than this are a new press.
  static constexpr auto kRepeatWindow = std::chrono::milliseconds(150);
  // A key is let go somewhere between its last repeat and the next one that did not come.
  static constexpr auto kHeldAfterLastRepeat = std::chrono::milliseconds(40);
  // A press with no repeat: about four slots.
  static constexpr auto kTapLength = std::chrono::milliseconds(125);
  static constexpr auto kLag = kFirstRepeatWindow;
  static_assert(kLag >= kFirstRepeatWindow, "a tap must be told from a hold when it is shown");
  static_assert(kLag + kHeldAfterLastRepeat >= kRepeatWindow, "an end must be final when shown");

  // A key (its make code) arrived from the terminal at `at`; calls come in time order.
  void KeyArrived(uint8_t make_code, Clock::time_point at);
  // What the port shows at `now`: the make code of the key held kLag earlier, or the
  // release of the last one.
  uint8_t PortByteAt(Clock::time_point now);
  // The next time after `now` at which PortByteAt changes, if no key arrives before.
  Clock::time_point NextChangeAfter(Clock::time_point now) const;
  // The runs kept: the one shown and those still to be shown. A long recording must not
  // pile them up.
  size_t RunsKept() const { return runs_.size(); }

 private:
  struct Run {
    uint8_t make_code;
    Clock::time_point start;
    Clock::time_point last;  // the last repeat, or the press
    bool repeated;
    Clock::time_point cut;  // another key came
  };
  static Clock::time_point End(const Run& run);

  std::deque<Run> runs_;
};

// The fallback for every terminal: reads the characters the terminal sends for the keys,
// stamped when the reader thread receives them, and models how long each was held. The
// durations are approximate; the model's lag is the same for every key, so the rhythm is
// kept. Each change of the model goes onto the time line at the time the model gives it.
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
};
