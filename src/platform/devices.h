#pragma once

// platform/: the emulated PC the program sees: devices, console, screen, DOS files, code page
// 437, clock, exit guard. It includes the system's headers and itself, no program, no host room.

#include <climits>
#include <cstdint>
#include <optional>

// The devices of the emulated PC that have more than one backend. Each backend lives in a
// file of its own; the program reaches them only through Machine() (machine.h).

// What reaches the keyboard besides keys. The PC's keyboard types only keys; a terminal also
// pastes text and types characters that code page 437 lacks. The program takes these only
// where it takes text (ReadText in console.h); everywhere else they are passed over.
enum class KeyKind : uint8_t {
  kKey,          // a key typed: a DOS key byte
  kPastedChar,   // a character of pasted text, as its code page 437 code: never a command
  kPastedEnter,  // a line break in pasted text, which acts as ENTER
  kUnmappable,   // a character typed or pasted that code page 437 lacks (the code is 0)
};

// The codes of the keys that act as commands at a prompt or in an editor (bell, Backspace,
// TAB, Ctrl+J, ENTER, ESC), which code page 437 also shows as glyphs (• ◘ ○ ◙ ♪ ←).
constexpr bool IsCommandKeyCode(uint8_t code) {
  return code == 7 || code == 8 || code == 9 || code == 10 || code == 13 || code == 27;
}

struct KeyInput {
  uint8_t code;
  KeyKind kind;
  bool operator==(const KeyInput&) const = default;
};

// DOS key bytes: a plain key gives its code, an extended key 0 and then its scan code.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Keys only: text waiting in front of the first key is dropped.
  virtual bool KeyWaiting() = 0;
  // Blocks until a key byte is there; text that comes first is dropped.
  virtual uint8_t ReadKey() = 0;
  // Blocks until a key byte or a piece of text is there.
  virtual KeyInput ReadInput() { return {ReadKey(), KeyKind::kKey}; }
};

// One change of the key port: from `at_ns` on the monotonic clock the port shows `byte`.
struct PortChange {
  int64_t at_ns;
  uint8_t byte;
};

// The keyboard controller's data port 60h as piano capture reads it: the set-1 make code
// while a key is held, make + 128 after its release. Read as a time line: each change
// carries the time it came (the kernel's for a keyboard device, else when the reader thread
// received it), so a recording can ask what the port showed at any moment since.
class KeyPort {
 public:
  virtual ~KeyPort() = default;
  // Begins and ends one recording; a backend takes or gives back its device here. A
  // recording's time line begins, before any change, with the release of a key.
  virtual void Start() {}
  virtual void Stop() {}
  // The oldest change not yet taken that came at or before `until_ns`, once it has been
  // handed over; none when there is no such change (yet).
  virtual std::optional<PortChange> NextChange(int64_t until_ns) = 0;
  // Empties the BIOS keyboard buffer: keys pressed while recording are not kept.
  virtual void EmptyBuffer() = 0;
};

// The monotonic clock, in nanoseconds from an arbitrary origin that stays put while the
// program runs. Every wait is a sleep until a deadline: nothing spins.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual int64_t NowNs() = 0;
  // Returns at once when the deadline has passed.
  virtual void SleepUntilNs(int64_t deadline_ns) = 0;
  // The finest step the clock can tell apart.
  virtual int64_t ResolutionNs() const { return 1; }
};

// A speaker call's time for "as soon as it is made": the key commands' own tones.
constexpr int64_t kSoundNow = INT64_MIN;

// Timer channel 2 and the speaker gate. The 18 Hz rule is applied in front of it
// (SpeakerTone in console.h), so a backend sees only real requests. Each call carries the
// time on the clock at which it is meant to sound, or kSoundNow; a backend with a fixed
// latency renders it at that time plus its latency, so a caller that wakes a little late
// is still heard on time.
class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void Tone(uint16_t freq_hz, int64_t at_ns) = 0;
  virtual void Off(int64_t at_ns) = 0;
  // How late a call may be made and still sound at its time; with a lead, how much later
  // than that lead.
  virtual int64_t LatencyNs() const { return 0; }
  // How far ahead of its time a call may be made: the speaker holds it and sounds it then.
  // A speaker that sounds each call as it comes (the beeper) has none.
  virtual int64_t LeadNs() const { return 0; }
};

class Screen;

// Shows the emulated screen somewhere real (the terminal).
class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual void Present(const Screen& screen) = 0;
};
