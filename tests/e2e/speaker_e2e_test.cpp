#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sound/speaker_synth.h"
#include "shell/workspace.h"
#include "support/audio_analysis.h"
#include "support/fake_pc.h"
#include "support/tmux_session.h"

namespace {

const std::string kBinary = TUNEMILL_BINARY;

// The binary under SDL's disk driver, which writes what it would play to a file: raw 32-bit
// floats, mono, 48 kHz, as the speaker opens its device.
std::string WithDiskAudio(const std::filesystem::path& file) {
  return "env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + ShellQuote(file.string()) + " " +
         ShellQuote(kBinary);
}

std::vector<float> ReadSamples(const std::filesystem::path& path) {
  const std::string bytes = ReadWholeFile(path);
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

struct Sound {
  size_t first;
  size_t last;  // one past
};

// The stretches that sound, in frames of 10 ms: a frame sounds when its peak passes a tenth of
// the loudest frame's.
std::vector<Sound> SoundingStretches(const std::vector<float>& samples) {
  constexpr size_t kFrame = 480;
  std::vector<double> peaks;
  for (size_t start = 0; start + kFrame <= samples.size(); start += kFrame) {
    peaks.push_back(audio_analysis::Peak(samples, start, start + kFrame));
  }
  const double loudest = peaks.empty() ? 0 : *std::max_element(peaks.begin(), peaks.end());
  std::vector<Sound> stretches;
  for (size_t i = 0; i < peaks.size(); ++i) {
    if (peaks[i] <= loudest / 10) continue;
    if (!stretches.empty() && stretches.back().last == i * kFrame) {
      stretches.back().last = (i + 1) * kFrame;
    } else {
      stretches.push_back({i * kFrame, (i + 1) * kFrame});
    }
  }
  return stretches;
}

double PitchBetween(const std::vector<float>& samples, size_t from, double seconds,
                    double expected_hz) {
  return audio_analysis::PeakFrequencyHz(
      std::span<const float>(samples).subspan(from, static_cast<size_t>(seconds * kSynthRateHz)),
      kSynthRateHz, 0.8 * expected_hz, 1.2 * expected_hz);
}

double PitchOfCode(int code) { return HeardPitchHz(TimerDivisor(FrequencyTable[code])); }

}  // namespace

TEST(SpeakerInTerminal, WithoutASoundDeviceTheProgramRunsTheSame) {
  TempDir folder;
  TmuxSession with_device(kBinary, folder.Path());
  // ALSA without its configuration: no device on any machine.
  TmuxSession without_device(
      "env SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH=/no-such-folder/alsa.conf " + ShellQuote(kBinary),
      folder.Path());
  for (TmuxSession* session : {&with_device, &without_device}) {
    ASSERT_TRUE(session->WaitFor("press ENTER to continue..."));
  }
  EXPECT_EQ(without_device.Capture(), with_device.Capture());
  for (TmuxSession* session : {&with_device, &without_device}) {
    session->SendKeys({"Enter"});
    ASSERT_TRUE(session->WaitFor("Do you need instructions [y/n]?"));
    session->SendKeys({"n"});
    ASSERT_TRUE(session->WaitFor("Q - Quit TUNEMILL 1.0"));
  }
  EXPECT_EQ(without_device.Capture(), with_device.Capture());
  for (TmuxSession* session : {&with_device, &without_device}) {
    session->SendKeys({"Q"});
    EXPECT_EQ(session->WaitForExit(), 0);
  }
}

TEST(SpeakerInTerminal, TheSoundCardIsOpenAndQuietAtTheMenu) {
  TempDir folder;
  const std::filesystem::path audio = folder.Path() / "speaker.raw";
  {
    TmuxSession session(WithDiskAudio(audio), folder.Path());
    ASSERT_TRUE(ReachMainMenu(session));
    // The start-up no longer waits for anything: stay at the menu for a while of audio.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    session.SendKeys({"Q"});
    ASSERT_EQ(session.WaitForExit(), 0);
  }
  const std::vector<float> samples = ReadSamples(audio);
  EXPECT_GT(samples.size(), kSynthRateHz / 10u);
  EXPECT_EQ(audio_analysis::Peak(samples, 0, samples.size()), 0.0);
}

TEST(SpeakerTiming, PlaybackSoundsTheNotesOfTheFile) {
  TempDir folder;
  // A second of A (439 Hz), a second of the A above, half a second of rest (code 143), a
  // second of E (659 Hz).
  const std::string song =
      std::string(32, 57) + std::string(32, 69) + std::string(16, '\x8f') + std::string(32, 64);
  WriteWholeFile(folder.Path() / "song.ntz", song);
  const std::filesystem::path audio = folder.Path() / "speaker.raw";
  {
    TmuxSession session(WithDiskAudio(audio), folder.Path());
    ASSERT_TRUE(ReachMainMenu(session));
    session.SendKeys({"B"});
    ASSERT_TRUE(session.WaitFor("Type in filename of note file (e.g. c:\\tunmil\\lied.ntz)"));
    session.SendText("song.ntz");
    session.SendKeys({"Enter"});
    ASSERT_TRUE(session.WaitFor("COMMAND SUMMARY:"));
    session.SendKeys({"Enter"});
    // Played to the end, the cursor rests on the first note of the last group.
    ASSERT_TRUE(session.WaitFor("[   81]", 15000));
    session.SendKeys({"Escape"});
    ASSERT_TRUE(session.WaitFor("Q - Quit TUNEMILL 1.0"));
    session.SendKeys({"Q"});
    ASSERT_EQ(session.WaitForExit(), 0);
  }

  const std::vector<float> samples = ReadSamples(audio);
  // The two A's run into each other without a gap; the rest parts them from the E.
  const std::vector<Sound> stretches = SoundingStretches(samples);
  ASSERT_EQ(stretches.size(), 2u);
  // In the device's samples: the disk driver runs slower than real time, by how much depends
  // on the machine's load, so the lengths are compared with each other. The slots' own time is
  // the playback benchmark's to show.
  const auto length = [](size_t from, size_t to) { return static_cast<double>(to - from); };
  const double a = length(stretches[0].first, stretches[0].last);
  const double rest = length(stretches[0].last, stretches[1].first);
  const double e = length(stretches[1].first, stretches[1].last);
  // 64, 16 and 32 slots, each edge found to within a 10 ms frame.
  EXPECT_NEAR(a / e, 2.0, 0.05);
  EXPECT_NEAR(rest / e, 0.5, 0.05);
  EXPECT_GT(e, 0.8 * 32 * 0.031 * kSynthRateHz);
  EXPECT_LT(e, 1.02 * 32 * 0.031 * kSynthRateHz);

  const size_t a_first = stretches[0].first;
  EXPECT_NEAR(PitchBetween(samples, a_first + 7200, 0.5, 439) / PitchOfCode(57), 1.0, 1e-4);
  EXPECT_NEAR(PitchBetween(samples, a_first + 60000, 0.5, 880) / PitchOfCode(69), 1.0, 1e-4);
  EXPECT_NEAR(PitchBetween(samples, stretches[1].first + 7200, 0.5, 659) / PitchOfCode(64), 1.0,
              1e-4);
}
