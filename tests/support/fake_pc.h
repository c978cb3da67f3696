#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices.h"
#include "platform/machine.h"

// Test doubles of the emulated PC's devices, and FakePc, which wires them into Machine().

// Thrown when the program asks for a key the script does not have, so that a test never
// hangs; tests that stop a command part-way catch it.
struct KeysExhausted : std::runtime_error {
  KeysExhausted() : std::runtime_error("the key script ran out") {}
};

// A clock that only tests move: it starts at `start_ns`, a sleep moves it to the deadline
// (plus `oversleep_ns`, for a late wake-up), and Advance moves it by hand.
class FakeClock : public Clock {
 public:
  explicit FakeClock(int64_t start_ns = 1'000'000'000) : now_ns_(start_ns) {}
  int64_t NowNs() override { return now_ns_; }
  void SleepUntilNs(int64_t deadline_ns) override {
    ++sleeps_;
    if (deadline_ns > now_ns_) now_ns_ = deadline_ns;
    now_ns_ += oversleep_ns;
  }
  void Advance(int64_t ns) { now_ns_ += ns; }
  uint64_t Sleeps() const { return sleeps_; }
  int64_t ResolutionNs() const override { return resolution_ns; }

  int64_t oversleep_ns = 0;
  int64_t resolution_ns = 1;

 private:
  int64_t now_ns_;
  uint64_t sleeps_ = 0;
};

class ScriptedKeyboard : public Keyboard {
 public:
  // Keys typed with TypeAtNs show up by this clock; reading one before its time waits for it.
  explicit ScriptedKeyboard(FakeClock& clock) : clock_(clock) {}
  // Queues key bytes; each becomes visible to KeyWaiting only after `after_polls` further
  // calls of KeyWaiting.
  void Type(std::string_view bytes, uint64_t after_polls = 0);
  // Queues key bytes that become visible once the clock reaches `at_ns`: keys pressed in the
  // middle of playback.
  void TypeAtNs(std::string_view bytes, int64_t at_ns);
  void TypeLine(std::string_view line) { Type(std::string(line) + "\r"); }
  void PressExtended(uint8_t scan_code) { Type(std::string{'\0', static_cast<char>(scan_code)}); }
  // Queues pasted text: each byte a code page 437 character, except that '\n' is a line
  // break (so a pasted ♪ is written "\r").
  void Paste(std::string_view codes);
  // Queues a character that code page 437 lacks, as the terminal's keyboard reports it.
  void TypeUnmappable();

  bool KeyWaiting() override;
  uint8_t ReadKey() override;
  KeyInput ReadInput() override;
  size_t Left() const { return keys_.size(); }
  uint64_t Polls() const { return polls_; }

  // Called as each key is read: a test looks at what the screen showed while the program
  // waited for it.
  std::function<void()> before_read;

 private:
  struct Entry {
    KeyInput input;
    uint64_t visible_at_poll;
    int64_t visible_at_ns;
  };
  void DropText();
  Entry TakeFront();

  FakeClock& clock_;
  std::deque<Entry> keys_;
  uint64_t polls_ = 0;
};

struct SpeakerCall {
  enum Kind { kTone, kOff } kind;
  uint16_t freq_hz;
  int64_t made_ns;  // the clock when the call was made
  bool operator==(const SpeakerCall&) const = default;
};

class RecordingSpeaker : public Speaker {
 public:
  explicit RecordingSpeaker(Clock& clock) : clock_(clock), since_ns_(clock.NowNs()) {}
  void Tone(uint16_t freq_hz, int64_t at_ns) override {
    calls.push_back({SpeakerCall::kTone, freq_hz, clock_.NowNs()});
    at_ns_.push_back(at_ns);
  }
  void Off(int64_t at_ns) override {
    calls.push_back({SpeakerCall::kOff, 0, clock_.NowNs()});
    at_ns_.push_back(at_ns);
  }
  int64_t LatencyNs() const override { return latency_ns; }
  int64_t LeadNs() const override { return lead_ns; }

  // The time each call asked to sound at, kSoundNow for "now", in the order of `calls`.
  const std::vector<int64_t>& AtNs() const { return at_ns_; }
  // The frequencies of the tones in order, without the offs.
  std::vector<uint16_t> Tones() const;
  // Forgets the calls so far; SinceNs becomes now.
  void Clear();
  // The clock when the speaker was made or last cleared.
  int64_t SinceNs() const { return since_ns_; }

  std::vector<SpeakerCall> calls;
  int64_t latency_ns = 0;
  int64_t lead_ns = 0;

 private:
  Clock& clock_;
  int64_t since_ns_;
  std::vector<int64_t> at_ns_;
};

// The key port replays a time line of changes given in time order: from `at_ns` on the fake
// clock the port shows `byte`. It notes each time up to which it was asked.
class ScriptedKeyPort : public KeyPort {
 public:
  void ShowAt(int64_t at_ns, uint8_t byte) { changes_.push_back({at_ns, byte}); }
  std::optional<PortChange> NextChange(int64_t until_ns) override;
  void EmptyBuffer() override { ++buffer_empties; }

  std::vector<int64_t> asked_until_ns;
  uint64_t buffer_empties = 0;
  bool started = false;
  bool stopped = false;
  void Start() override { started = true; }
  void Stop() override { stopped = true; }

 private:
  std::vector<PortChange> changes_;
  size_t taken_ = 0;
};

// A temporary folder that is the current directory while it lives.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// Wires the doubles into Machine() and gives the screen back blank; undoes it on
// destruction.
struct FakePc {
  FakePc();
  ~FakePc();

  Screen& screen() { return Machine().screen; }
  std::string Row(int row) { return Machine().screen.RowText(row); }
  // The screen as text, rows without trailing blanks, joined by newlines.
  std::string ScreenText();

  FakeClock clock;
  ScriptedKeyboard keyboard{clock};
  RecordingSpeaker speaker{clock};
  ScriptedKeyPort key_port;
  TempDir folder;
};

// Whole files, byte for byte.
std::string ReadWholeFile(const std::filesystem::path& path);
void WriteWholeFile(const std::filesystem::path& path, std::string_view bytes);
