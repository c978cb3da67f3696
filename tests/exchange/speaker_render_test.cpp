#include "exchange/speaker_render.h"

#include <gtest/gtest.h>

#include <vector>

#include "noteedit/playback.h"
#include "shell/workspace.h"
#include "support/fake_pc.h"

// The offline render hears the calls the live playback makes: the same tones in the same
// order, each at its slot's start on the same 31 ms time line, and the speaker off at the
// end. (Codes of 18 Hz or less are passed over by both, before the speaker and in the
// synthesis.)
TEST(SpeakerRender, TheCallsAreThoseOfTheLivePlayback) {
  FakePc pc;
  const std::vector<uint8_t> notes = {48, 48, 0, 2, 57, 143, 143, 3, 143, 60};
  for (size_t i = 0; i < notes.size(); ++i) Workspace[1 + i] = notes[i];
  const int64_t start_ns = pc.clock.NowNs();
  PlayNotes(1, static_cast<int>(notes.size()), [](int) { return true; });

  struct Call {
    bool tone;
    uint32_t freq_hz;
    int64_t at_ns;
    bool operator==(const Call&) const = default;
  };
  std::vector<Call> live;
  for (size_t i = 0; i < pc.speaker.calls.size(); ++i) {
    live.push_back({pc.speaker.calls[i].kind == SpeakerCall::kTone, pc.speaker.calls[i].freq_hz,
                    pc.speaker.AtNs()[i] - start_ns});
  }
  std::vector<Call> offline;
  for (const SpeakerEvent& event : SlotEvents(notes, kPlaybackSlotUnits)) {
    bool tone = event.kind == SpeakerEvent::Kind::kTone;
    if (tone && TimerDivisor(event.freq_hz) == 0) continue;
    // Synthesis units to nanoseconds: 31 ms slots are whole in both.
    offline.push_back(
        {tone, tone ? event.freq_hz : 0u, event.at * 1'000'000'000 / kUnitsPerSecond});
  }
  EXPECT_EQ(offline, live);
}

TEST(SpeakerRender, LengthsAreWholeSlotsAtEveryRate) {
  EXPECT_EQ(RenderedLength(1, kPlaybackSlotUnits, 48000), 1488);
  EXPECT_EQ(RenderedLength(1, kRecordingSlotUnits, 48000), 1500);
  EXPECT_EQ(RenderedLength(62515, kRecordingSlotUnits, 48000), 62515 * 1500);
  EXPECT_EQ(RenderedLength(62515, kPlaybackSlotUnits, 192000), 62515LL * 1488 * 4);
  EXPECT_EQ(RenderedLength(3, kPlaybackSlotUnits, 44100), 4101);  // 4101.3
}
