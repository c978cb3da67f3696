#include "sound/sdl_speaker.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/monotonic_clock.h"
#include "sound/speaker_synth.h"
#include "support/audio_analysis.h"
#include "support/fake_pc.h"
#include "support/scoped_env.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// Everything written to stdout and stderr while `action` runs.
template <typename Action>
std::string Printed(Action action) {
  std::fflush(stdout);
  std::fflush(stderr);
  char path[] = "/tmp/tunemill-printed-XXXXXX";
  const int capture = mkstemp(path);
  const int saved_out = dup(STDOUT_FILENO);
  const int saved_err = dup(STDERR_FILENO);
  dup2(capture, STDOUT_FILENO);
  dup2(capture, STDERR_FILENO);
  action();
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(saved_out, STDOUT_FILENO);
  dup2(saved_err, STDERR_FILENO);
  close(saved_out);
  close(saved_err);
  close(capture);
  std::string printed = ReadWholeFile(path);
  unlink(path);
  return printed;
}

std::vector<float> ReadSamples(const std::string& path) {
  const std::string bytes = ReadWholeFile(path);
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

double Pitch(uint32_t freq_hz) { return HeardPitchHz(TimerDivisor(freq_hz)); }

// Opens the speaker, which must print nothing while it looks for a device.
std::unique_ptr<SdlSpeaker> OpenQuietly() {
  std::unique_ptr<SdlSpeaker> speaker;
  EXPECT_EQ(Printed([&] { speaker = SdlSpeaker::Open(); }), "");
  return speaker;
}

}  // namespace

TEST(SdlSpeaker, WithoutADeviceOpensNothingAndSaysNothing) {
  const std::vector<std::vector<std::pair<std::string, std::optional<std::string>>>> settings = {
      {{"SDL_AUDIODRIVER", "no-such-driver"}},
      {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", "/no-such-folder/speaker.raw"}},
      // ALSA without its configuration fails on any machine, and tells stderr at length.
      {{"SDL_AUDIODRIVER", "alsa"}, {"ALSA_CONFIG_PATH", "/no-such-folder/alsa.conf"}},
  };
  for (const auto& setting : settings) {
    SCOPED_TRACE(*setting[0].second);
    ScopedEnv env(setting);
    std::unique_ptr<SdlSpeaker> speaker = OpenQuietly();
    EXPECT_EQ(speaker, nullptr);
  }
}

TEST(SdlSpeakerTiming, TheDiskDriverHearsTheCallsInPitchAndInTime) {
  TempDir folder;
  const std::string path = (folder.Path() / "speaker.raw").string();
  ScopedEnv env({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", path}});
  std::unique_ptr<SdlSpeaker> speaker = OpenQuietly();
  ASSERT_NE(speaker, nullptr);

  // Uneven gaps, so that changes that stuck to the callbacks' blocks would show.
  const std::vector<uint16_t> tones = {440, 880, 523, 1046, 784, 659};
  const std::vector<int> gaps_ms = {230, 177, 251, 196, 263, 219};
  // Time for the speaker to learn the device's rate.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  std::vector<SteadyClock::time_point> calls;
  for (size_t i = 0; i < tones.size(); ++i) {
    calls.push_back(SteadyClock::now());
    speaker->Tone(tones[i], kSoundNow);
    std::this_thread::sleep_for(std::chrono::milliseconds(gaps_ms[i]));
  }
  speaker->Off(kSoundNow);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const SdlSpeaker::Stats stats = speaker->ReadStats();
  speaker.reset();  // closes the file
  EXPECT_EQ(stats.calls_rendered, static_cast<int64_t>(tones.size() + 1));
  EXPECT_EQ(stats.calls_dropped, 0);

  const std::vector<float> samples = ReadSamples(path);
  size_t onset = 0;
  while (onset < samples.size() && std::abs(samples[onset]) < 1e-3) ++onset;
  ASSERT_LT(onset, samples.size());
  // The change points: where the zero crossings take on the spacing of the next tone's half
  // periods.
  const std::vector<double> crossings =
      audio_analysis::Crossings(std::span<const float>(samples).subspan(onset), 0);
  std::vector<double> changes = {static_cast<double>(onset)};
  size_t tone = 0;
  for (size_t i = 2; i < crossings.size() && tone + 1 < tones.size(); ++i) {
    const double half_period = kSynthRateHz / Pitch(tones[tone + 1]) / 2;
    if (std::abs(crossings[i] - crossings[i - 1] - half_period) < 0.5 &&
        std::abs(crossings[i - 1] - crossings[i - 2] - half_period) < 0.5) {
      changes.push_back(static_cast<double>(onset) + crossings[i - 2]);
      ++tone;
    }
  }
  ASSERT_EQ(changes.size(), tones.size());

  // The device runs at its own rate (the disk driver a few per cent off real time): fit it from
  // the first and the last change, then every change must lie where its call says. The disk
  // driver paces itself with sleeps, and each late wake-up of its thread delays every sample
  // after it: on a loaded machine its time line wanders from the clock by 10 ms and more over
  // a second. A call's exact sample is the offline renderer's to show, and the stamped calls'
  // test shows the stamps kept to the sample.
  const auto since_first = [&](size_t i) {
    return std::chrono::duration<double>(calls[i] - calls[0]).count();
  };
  const double rate = (changes.back() - changes.front()) / since_first(tones.size() - 1);
  // Sleeping between blocks, the disk driver only ever runs slow; on a loaded machine by
  // more than 5 %.
  EXPECT_GT(rate, 0.8 * kSynthRateHz);
  EXPECT_LT(rate, 1.01 * kSynthRateHz);
  for (size_t i = 0; i < tones.size(); ++i) {
    SCOPED_TRACE("tone " + std::to_string(i));
    EXPECT_NEAR(changes[i] - changes[0], since_first(i) * rate, 0.025 * kSynthRateHz);
    const size_t from = static_cast<size_t>(changes[i]) + 2400;
    const size_t count = static_cast<size_t>(0.1 * kSynthRateHz);
    const double measured =
        audio_analysis::PeakFrequencyHz(std::span<const float>(samples).subspan(from, count),
                                        kSynthRateHz, 0.8 * tones[i], 1.2 * tones[i]);
    EXPECT_NEAR(measured / Pitch(tones[i]), 1.0, 1e-4);
  }
}

TEST(SdlSpeakerTiming, ACallStampedInThePastWithinTheLatencySoundsAtItsStamp) {
  TempDir folder;
  const std::string path = (folder.Path() / "speaker.raw").string();
  ScopedEnv env({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", path}});
  std::unique_ptr<SdlSpeaker> speaker = OpenQuietly();
  ASSERT_NE(speaker, nullptr);
  ASSERT_GT(speaker->LatencyNs(), 0);

  // A high tone stamped some way back, then at once a low one stamped now: the high one must
  // last from its stamp to the low one's, however the device's callbacks fall. Both stamps
  // are taken as the calls are made, so a pause of the test between them only lengthens the
  // high tone by what the stamps show.
  const uint16_t high_hz = 3136;
  const uint16_t low_hz = 1568;
  const std::vector<double> backs = {0.3, 0.5};  // of the latency
  std::vector<double> expected_samples;
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  for (double back : backs) {
    const int64_t high_at_ns =
        MonotonicNs() - static_cast<int64_t>(back * static_cast<double>(speaker->LatencyNs()));
    speaker->Tone(high_hz, high_at_ns);
    const int64_t low_at_ns = MonotonicNs();
    speaker->Tone(low_hz, low_at_ns);
    expected_samples.push_back(static_cast<double>(low_at_ns - high_at_ns) * kSynthRateHz / 1e9);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    speaker->Off(kSoundNow);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  speaker.reset();

  // The high tone's length as the zero crossings show it: from where its first half period
  // ends back by one, to where the low one's first two half periods begin.
  const double high_half = kSynthRateHz / Pitch(high_hz) / 2;
  const double low_half = kSynthRateHz / Pitch(low_hz) / 2;
  const auto high_length = [&](const std::vector<float>& samples, size_t& from) -> double {
    while (from < samples.size() && std::abs(samples[from]) < 1e-3) ++from;
    if (from + kSynthRateHz / 10 > samples.size()) return -1;
    const std::vector<double> crossings = audio_analysis::Crossings(
        std::span<const float>(samples).subspan(from, kSynthRateHz / 10), 0);
    const std::vector<double> changes =
        audio_analysis::ToneChanges(crossings, {high_half, low_half}, 0.4);
    from += kSynthRateHz / 5;  // on to the silence after this pair
    return changes.size() == 1 ? changes[0] - (crossings.front() - high_half) : -1;
  };
  const std::vector<float> samples = ReadSamples(path);
  size_t from = 0;
  for (size_t i = 0; i < backs.size(); ++i) {
    SCOPED_TRACE("stamped " + std::to_string(backs[i]) + " of the latency back");
    // The same two calls rendered offline, exactly as far apart as their stamps.
    const SynthTime start = SampleTime(1000);
    const std::vector<SpeakerEvent> exact = {
        {start, SpeakerEvent::Kind::kTone, high_hz},
        {start + static_cast<SynthTime>(expected_samples[i] * kUnitsPerSample),
         SpeakerEvent::Kind::kTone, low_hz}};
    const std::vector<float> rendered = RenderSpeakerCalls(exact, kSynthRateHz / 5);
    size_t rendered_from = 0;
    const double expected = high_length(rendered, rendered_from);
    ASSERT_GT(expected, 0);
    // Within a millisecond: on a loaded machine the disk driver's callbacks wander by about
    // that against the clock. A speaker that took the stamps for "now" would be 3 ms or more
    // out.
    EXPECT_NEAR(high_length(samples, from), expected, 1e-3 * kSynthRateHz);
  }
}
