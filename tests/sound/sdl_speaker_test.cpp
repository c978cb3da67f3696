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
#include "support/heard_tune.h"
#include "support/pulse_server.h"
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

double Pitch(uint32_t freq_hz) { return HeardPitchHz(TimerDivisor(freq_hz)); }

// Opens the speaker, which must print nothing while it looks for a device.
std::unique_ptr<SdlSpeaker> OpenQuietly() {
  std::unique_ptr<SdlSpeaker> speaker;
  EXPECT_EQ(Printed([&] { speaker = SdlSpeaker::Open(); }), "");
  return speaker;
}

// A speaker heard through a PulseAudio server of the test's own, its null sink's monitor
// recorded from before the speaker opens.
struct HeardSpeaker {
  HeardSpeaker() {
    if (!server.Running()) return;
    std::vector<std::pair<std::string, std::optional<std::string>>> settings;
    for (const std::string& setting : server.ClientEnvironment()) {
      const size_t equals = setting.find('=');
      settings.push_back({setting.substr(0, equals), setting.substr(equals + 1)});
    }
    env = std::make_unique<ScopedEnv>(settings);
    recording = std::make_unique<PulseRecording>(server);
    if (recording->Flowing()) speaker = OpenQuietly();
  }
  // The speaker closed and the recording ended: what was heard.
  std::vector<float> Heard() {
    speaker.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return recording->Stop();
  }

  PulseServer server;
  std::unique_ptr<ScopedEnv> env;
  std::unique_ptr<PulseRecording> recording;
  std::unique_ptr<SdlSpeaker> speaker;
};

#define ASSERT_HEARD_SPEAKER(heard)                             \
  ASSERT_TRUE((heard).server.Running()) << (heard).server.Error(); \
  ASSERT_TRUE((heard).recording->Flowing());                   \
  ASSERT_NE((heard).speaker, nullptr)

// Where the recording first sounds.
size_t Onset(const std::vector<float>& samples) {
  size_t onset = 0;
  while (onset < samples.size() && std::abs(samples[onset]) < 1e-3) ++onset;
  return onset;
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

TEST(SdlSpeakerTiming, ASoundServerHearsTheCallsInPitchAndInTime) {
  HeardSpeaker heard;
  ASSERT_HEARD_SPEAKER(heard);

  // Uneven gaps, so that changes that stuck to the callbacks' blocks would show.
  const std::vector<uint16_t> tones = {440, 880, 523, 1046, 784, 659};
  const std::vector<int> gaps_ms = {230, 177, 251, 196, 263, 219};
  // Time for the speaker to learn where the device stands.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  std::vector<int64_t> calls_ns;
  for (size_t i = 0; i < tones.size(); ++i) {
    calls_ns.push_back(MonotonicNs());
    heard.speaker->Tone(tones[i], kSoundNow);
    std::this_thread::sleep_for(std::chrono::milliseconds(gaps_ms[i]));
  }
  heard.speaker->Off(kSoundNow);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const SdlSpeaker::Stats stats = heard.speaker->ReadStats();
  EXPECT_EQ(stats.calls_rendered, static_cast<int64_t>(tones.size() + 1));
  EXPECT_EQ(stats.calls_dropped, 0);
  EXPECT_EQ(stats.calls_late, 0);

  const std::vector<float> samples = heard.Heard();
  const size_t onset = Onset(samples);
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

  // The null sink runs on the system clock: every change lies where its call's time says,
  // at 48 kHz, within what a loaded machine's late callbacks move the speaker's mapping.
  for (size_t i = 0; i < tones.size(); ++i) {
    SCOPED_TRACE("tone " + std::to_string(i));
    const double since_first_s = static_cast<double>(calls_ns[i] - calls_ns[0]) / 1e9;
    EXPECT_NEAR(changes[i] - changes[0], since_first_s * kSynthRateHz, 2e-3 * kSynthRateHz);
    const size_t from = static_cast<size_t>(changes[i]) + 2400;
    const size_t count = static_cast<size_t>(0.1 * kSynthRateHz);
    const double measured =
        audio_analysis::PeakFrequencyHz(std::span<const float>(samples).subspan(from, count),
                                        kSynthRateHz, 0.8 * tones[i], 1.2 * tones[i]);
    EXPECT_NEAR(measured / Pitch(tones[i]), 1.0, 1e-4);
  }
}

// The length of the high tone that begins a pair of a high and a low one, as the zero
// crossings show it: from where its first half period ends back by one, to where the low
// one's first two half periods begin; -1 when there is no such pair from `from` on, which is
// moved on past it.
double HighLength(const std::vector<float>& samples, size_t& from, uint16_t high_hz,
                  uint16_t low_hz) {
  const double high_half = kSynthRateHz / Pitch(high_hz) / 2;
  const double low_half = kSynthRateHz / Pitch(low_hz) / 2;
  while (from < samples.size() && std::abs(samples[from]) < 1e-3) ++from;
  if (from + kSynthRateHz / 10 > samples.size()) return -1;
  const std::vector<double> crossings = audio_analysis::Crossings(
      std::span<const float>(samples).subspan(from, kSynthRateHz / 10), 0);
  const std::vector<double> changes =
      audio_analysis::ToneChanges(crossings, {high_half, low_half}, 0.4);
  from += kSynthRateHz / 5;  // on to the silence after this pair
  return changes.size() == 1 ? changes[0] - (crossings.front() - high_half) : -1;
}

TEST(SdlSpeakerTiming, ACallStampedInThePastWithinTheLatencySoundsAtItsStamp) {
  HeardSpeaker heard;
  ASSERT_HEARD_SPEAKER(heard);
  SdlSpeaker& speaker = *heard.speaker;
  ASSERT_GT(speaker.LatencyNs(), 0);

  // A high tone stamped some way back, then at once a low one stamped now: the high one must
  // last from its stamp to the low one's, however the device's callbacks fall. Both stamps
  // are taken as the calls are made, so a pause of the test between them only lengthens the
  // high tone by what the stamps show.
  const uint16_t high_hz = 3136;
  const uint16_t low_hz = 1568;
  const std::vector<double> backs = {0.3, 0.5};  // of the latency
  std::vector<double> expected_samples;
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  for (double back : backs) {
    const int64_t high_at_ns =
        MonotonicNs() - static_cast<int64_t>(back * static_cast<double>(speaker.LatencyNs()));
    speaker.Tone(high_hz, high_at_ns);
    const int64_t low_at_ns = MonotonicNs();
    speaker.Tone(low_hz, low_at_ns);
    expected_samples.push_back(static_cast<double>(low_at_ns - high_at_ns) * kSynthRateHz / 1e9);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    speaker.Off(MonotonicNs());
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }

  const std::vector<float> samples = heard.Heard();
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
    const double expected = HighLength(rendered, rendered_from, high_hz, low_hz);
    ASSERT_GT(expected, 0);
    // A speaker that took the stamps for "now" would be 12 ms or more out.
    EXPECT_NEAR(HighLength(samples, from, high_hz, low_hz), expected, 1.5e-3 * kSynthRateHz);
  }
}

TEST(SdlSpeakerTiming, ACallForNowSilencesTheMusicAtOnce) {
  HeardSpeaker heard;
  ASSERT_HEARD_SPEAKER(heard);
  SdlSpeaker& speaker = *heard.speaker;
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  // Music: a tone for now and then the next one for a moment later; before that one is heard
  // an off for now drops it. What is heard is the first tone, from its stamp plus the music's
  // latency to the off plus the short one.
  const int64_t first_ns = MonotonicNs();
  speaker.Tone(FrequencyTable[79], first_ns);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  speaker.Tone(FrequencyTable[91], MonotonicNs());
  const int64_t off_ns = MonotonicNs();
  speaker.Off(kSoundNow);
  const SdlSpeaker::Stats stats = speaker.ReadStats();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::vector<float> samples = heard.Heard();

  const double music_ahead_ms = stats.music_latency_ms - stats.latency_ms;
  EXPECT_GT(music_ahead_ms, 20);
  const std::vector<heard_tune::Group> groups = {{79, 1}, {91, 1}};
  const std::vector<heard_tune::Stretch> stretches = heard_tune::Stretches(samples, groups);
  ASSERT_EQ(stretches.size(), 1u);
  EXPECT_EQ(stretches[0].code, 79);
  const double heard_ms = (stretches[0].last - stretches[0].first) * 1e3 / kSynthRateHz;
  const double expected_ms = static_cast<double>(off_ns - first_ns) / 1e6 - music_ahead_ms;
  EXPECT_NEAR(heard_ms, expected_ms, 2.0);
}
