#include "render/speaker_render.h"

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
  for (const SpeakerEvent& event : SlotEvents(notes, kPlaybackSlot, kCardRate)) {
    bool tone = event.kind == SpeakerEvent::Kind::kTone;
    if (tone && TimerDivisor(event.freq_hz) == 0) continue;
    // Synthesis units to nanoseconds: 31 ms slots are whole in both.
    offline.push_back(
        {tone, tone ? event.freq_hz : 0u, event.at * 1'000'000'000 / kCardRate.UnitsPerSecond()});
  }
  EXPECT_EQ(offline, live);
}

TEST(SpeakerRender, LengthsAreWholeSlotsAtEveryRate) {
  EXPECT_EQ(RenderedLength(1, kPlaybackSlot, 48000), 1488);
  EXPECT_EQ(RenderedLength(1, kRecordingSlot, 48000), 1500);
  EXPECT_EQ(RenderedLength(62515, kRecordingSlot, 48000), 62515 * 1500);
  EXPECT_EQ(RenderedLength(62515, kPlaybackSlot, 192000), 62515LL * 1488 * 4);
  EXPECT_EQ(RenderedLength(3, kPlaybackSlot, 44100), 4101);          // 4101.3
  EXPECT_EQ(RenderedLength(62515, kPlaybackSlot, 44100), 85464257);  // 85464256.5
}

// Slot starts at a rate where a slot is no whole number of samples (1367.1 at 44.1 kHz):
// each is its own multiple of the slot, so the last is where it belongs to the unit.
TEST(SpeakerRender, SlotStartsNeverDriftAtAnyRate) {
  const std::vector<uint8_t> notes(62515, 57);
  for (int rate_hz : {44100, 22050, 8000, 96000, 192000, 48000}) {
    SCOPED_TRACE(rate_hz);
    const SynthRate rate(rate_hz);
    const std::vector<SpeakerEvent> events = SlotEvents(notes, kPlaybackSlot, rate);
    ASSERT_EQ(events.size(), notes.size() + 1);
    const double units_per_s = static_cast<double>(rate.UnitsPerSecond());
    EXPECT_NEAR(static_cast<double>(events[1].at) / units_per_s, 0.031, 1e-10);
    EXPECT_NEAR(static_cast<double>(events.back().at) / units_per_s, 62515 * 0.031, 1e-10);
  }
}
