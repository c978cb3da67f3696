#include "sound/beeper_speaker.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "platform/exit_guard.h"
#include "sound/speaker_synth.h"
#include "shell/workspace.h"

namespace {

struct Event {
  uint16_t type, code;
  int32_t value;
  bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Event& event) {
  return out << "{" << event.type << ", " << event.code << ", " << event.value << "}";
}

constexpr Event Sound(int32_t value) { return {EV_SND, SND_TONE, value}; }

// A beeper whose events go into a pipe, where the test reads them back.
class PipedBeeper {
 public:
  PipedBeeper() {
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    read_end_ = fds[0];
    beeper = std::make_unique<BeeperSpeaker>(fds[1], BeeperProtocol::InputEvents, "pipe");
  }
  ~PipedBeeper() {
    beeper.reset();
    close(read_end_);
  }
  // Whole events waiting in the pipe; to the end once the beeper is gone.
  std::vector<Event> Read() {
    std::vector<Event> events;
    int flags = fcntl(read_end_, F_GETFL);
    fcntl(read_end_, F_SETFL, beeper ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
    input_event event;
    while (read(read_end_, &event, sizeof event) == static_cast<ssize_t>(sizeof event)) {
      events.push_back({event.type, event.code, event.value});
    }
    return events;
  }

  std::unique_ptr<BeeperSpeaker> beeper;

 private:
  int read_end_ = -1;
};

}  // namespace

TEST(BeeperSpeaker, SendsEachChangeAsAToneEventAndEndsWithOff) {
  PipedBeeper piped;
  piped.beeper->Tone(440, kSoundNow);
  // A group's tone, repeated every slot, reaches the beeper once.
  piped.beeper->Tone(440, 1'000'000);
  piped.beeper->Tone(880, 2'000'000);
  piped.beeper->Off(3'000'000);
  piped.beeper->Tone(440, kSoundNow);
  piped.beeper.reset();
  EXPECT_EQ(piped.Read(),
            (std::vector<Event>{Sound(0), Sound(440), Sound(880), Sound(0), Sound(440), Sound(0)}));
}

TEST(BeeperSpeaker, SendsTonesOfTwentyKilohertzAndAboveAsOff) {
  struct Case {
    uint16_t freq_hz;
    int32_t sent;
  } const cases[] = {
      {19, 19},   {439, 439}, {19999, 19999}, {20000, 0}, {63217, 0},  // code 143, the rest
      {65535, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.freq_hz);
    PipedBeeper piped;
    piped.beeper->Tone(1000, kSoundNow);
    piped.beeper->Tone(c.freq_hz, kSoundNow);
    EXPECT_EQ(piped.Read(), (std::vector<Event>{Sound(0), Sound(1000), Sound(c.sent)}));
  }
}

TEST(BeeperSpeaker, IsSilencedOnTheWaysOutOfTheProgram) {
  PipedBeeper piped;
  piped.beeper->Tone(523, kSoundNow);
  // What the exit signals and the crash signals run before the program ends.
  RunRestoreActions();
  EXPECT_EQ(piped.Read(), (std::vector<Event>{Sound(0), Sound(523), Sound(0)}));
}

TEST(BeeperSpeaker, GivesTheConsoleThePcTimersDivisor) {
  EXPECT_EQ(ConsoleSoundValue(0), 0);
  EXPECT_EQ(ConsoleSoundValue(20000), 0);
  EXPECT_EQ(ConsoleSoundValue(19), 62798);
  EXPECT_EQ(ConsoleSoundValue(1000), 1193);
  // The divisor the sound card's imitation programs for every note of the table.
  for (uint16_t freq_hz : FrequencyTable) {
    if (freq_hz <= 18 || freq_hz >= 20000) continue;
    EXPECT_EQ(ConsoleSoundValue(freq_hz), TimerDivisor(freq_hz)) << freq_hz;
  }
}
