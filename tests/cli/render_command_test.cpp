#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cli/run_tunemill.h"
#include "render/sound_file.h"
#include "support/audio_analysis.h"
#include "support/fake_pc.h"
#include "support/tmux_session.h"

namespace {

using audio_analysis::Peak;
using audio_analysis::PeakFrequencyHz;

// 32 slots of A4 (439 Hz asked, 1193182 / 2717 heard), 32 of the inaudible rest 143, then 32
// of A5 (880 Hz asked, 1193182 / 1355 heard).
constexpr double kA4Hz = 1193182.0 / 2717;
constexpr double kA5Hz = 1193182.0 / 1355;

void WriteTune() {
  WriteWholeFile("tune.ntz",
                 std::string(32, '\x39') + std::string(32, '\x8f') + std::string(32, '\x45'));
}

std::span<const float> Part(const std::vector<float>& samples, double from, double to) {
  size_t first = static_cast<size_t>(from * static_cast<double>(samples.size()));
  size_t last = static_cast<size_t>(to * static_cast<double>(samples.size()));
  return std::span<const float>(samples).subspan(first, last - first);
}

}  // namespace

// The tune read back with libsndfile: as long as its slots, each note at its pitch and the
// rest silent, in every format, rate and slot length.
TEST(RenderCommand, TheSoundHasTheTunesPitchesAndLength) {
  TempDir folder;
  WriteTune();
  struct Case {
    std::vector<std::string> args;
    std::string file;
    std::string format;
    int rate_hz;
    int64_t length;  // samples; 0: not exact (the Vorbis encoder's own frames)
  };
  const std::vector<Case> cases = {
      {{}, "t.wav", "wav", 48000, 96 * 1488},
      {{"--slot-ms", "31.25"}, "t.wav", "wav", 48000, 96 * 1500},
      {{"--rate", "44100"}, "t.flac", "flac", 44100, 131242},  // 96 x 1488 x 44100 / 48000
      {{"--format", "FLAC"}, "t.sound", "flac", 48000, 96 * 1488},
      {{"--rate", "22050"}, "t.ogg", "ogg", 22050, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + (c.args.empty() ? "" : c.args.front()));
    std::vector<std::string> args = {"render", "tune.ntz", "-o", c.file};
    args.insert(args.end(), c.args.begin(), c.args.end());
    TunemillRun run = RunTunemill(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    std::optional<SoundFileContents> sound = ReadSoundFile(c.file);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->format, c.format);
    EXPECT_EQ(sound->rate_hz, c.rate_hz);
    EXPECT_EQ(sound->channels, 1);
    if (c.length != 0) {
      EXPECT_EQ(static_cast<int64_t>(sound->samples.size()), c.length);
    } else {
      EXPECT_NEAR(static_cast<double>(sound->samples.size()), 96 * 0.031 * c.rate_hz, 2048);
    }
    const std::vector<float>& samples = sound->samples;
    EXPECT_NEAR(PeakFrequencyHz(Part(samples, 0.02, 0.31), c.rate_hz, 200, 2000), kA4Hz, 0.5);
    EXPECT_NEAR(PeakFrequencyHz(Part(samples, 0.69, 0.98), c.rate_hz, 200, 2000), kA5Hz, 0.5);
    EXPECT_GT(Peak(Part(samples, 0.1, 0.3), 0, Part(samples, 0.1, 0.3).size()), 0.1);
    EXPECT_LT(Peak(Part(samples, 0.4, 0.6), 0, Part(samples, 0.4, 0.6).size()), 0.01);
  }
}

// The synthesis renders at the file's rate itself: at 44.1 kHz the same tones as at 48 kHz,
// each at the same pitch, starting and ending at the same time, as loud, in a file as long.
TEST(RenderCommand, AnotherRateGivesTheSameTones) {
  TempDir folder;
  struct Group {
    uint8_t code;  // 143: a rest
    int slot_count;
  };
  const std::vector<Group> groups = {{143, 3}, {57, 16}, {143, 4}, {40, 6},  {143, 5},
                                     {96, 12}, {143, 2}, {72, 3},  {143, 6}, {20, 20}};
  std::string notes;
  for (const Group& group : groups) notes.append(group.slot_count, static_cast<char>(group.code));
  WriteWholeFile("tune.ntz", notes);
  struct Heard {
    double length_s;
    std::vector<double> pitch_hz, start_s, end_s, level;
  };
  auto hear = [&](int rate_hz) {
    const std::string name = "t" + std::to_string(rate_hz) + ".wav";
    TunemillRun run =
        RunTunemill({"render", "tune.ntz", "-o", name, "--rate", std::to_string(rate_hz)});
    EXPECT_EQ(run.status, 0) << run.err;
    std::optional<SoundFileContents> sound = ReadSoundFile(name);
    Heard heard{};
    if (!sound) {
      ADD_FAILURE() << "no sound in " << name;
      return heard;
    }
    EXPECT_EQ(sound->rate_hz, rate_hz);
    const std::vector<float>& samples = sound->samples;
    const double rate = rate_hz;
    heard.length_s = static_cast<double>(samples.size()) / rate;
    int slot = 0;
    for (const Group& group : groups) {
      const double from_s = slot * 0.031;
      const double to_s = (slot += group.slot_count) * 0.031;
      if (group.code == 143) continue;
      // The middle of the tone for its pitch and level; its edges where the sound first and
      // last passes half that level, looked for from 10 ms around.
      const auto first = static_cast<size_t>((from_s + 0.01) * rate);
      const auto last = static_cast<size_t>((to_s - 0.01) * rate);
      const std::span<const float> middle(samples.data() + first, last - first);
      heard.pitch_hz.push_back(PeakFrequencyHz(middle, rate, 20, 8000));
      const double level = Peak(middle, 0, middle.size());
      heard.level.push_back(level);
      auto at = static_cast<size_t>((from_s - 0.01) * rate);
      while (std::abs(samples[at]) < level / 2) ++at;
      heard.start_s.push_back(static_cast<double>(at) / rate);
      at = std::min(static_cast<size_t>((to_s + 0.01) * rate), samples.size() - 1);
      while (std::abs(samples[at]) < level / 2) --at;
      heard.end_s.push_back(static_cast<double>(at) / rate);
    }
    return heard;
  };
  const Heard at48 = hear(48000);
  const Heard at44 = hear(44100);
  EXPECT_NEAR(at44.length_s, static_cast<double>(notes.size()) * 0.031, 1 / 44100.0);
  EXPECT_NEAR(at48.length_s, static_cast<double>(notes.size()) * 0.031, 1 / 48000.0);
  ASSERT_EQ(at44.pitch_hz.size(), 5u);
  ASSERT_EQ(at48.pitch_hz.size(), 5u);
  for (size_t i = 0; i < at48.pitch_hz.size(); ++i) {
    SCOPED_TRACE("tone " + std::to_string(i));
    EXPECT_NEAR(at44.pitch_hz[i] / at48.pitch_hz[i], 1.0, 1e-4);
    // Within a sample or two at 44.1 kHz, where the half-level lands on another cycle.
    EXPECT_NEAR(at44.start_s[i], at48.start_s[i], 0.0005);
    EXPECT_NEAR(at44.end_s[i], at48.end_s[i], 0.0005);
    EXPECT_NEAR(at44.level[i] / at48.level[i], 1.0, 0.05);
  }
}

// A pipe cannot take a WAV header's update at the end: the sound goes through a spool file and
// arrives the same as in a file.
TEST(RenderCommand, StandardOutputGetsTheSameFileEvenThroughAPipe) {
  TempDir folder;
  WriteTune();
  ASSERT_EQ(RunTunemill({"render", "tune.ntz", "-o", "t.wav"}).status, 0);
  CommandResult piped = RunCommand(
      {"sh", "-c", ShellQuote(TUNEMILL_BINARY) + " render tune.ntz -o - --format wav | cat"});
  EXPECT_EQ(piped.status, 0);
  EXPECT_TRUE(piped.output == ReadWholeFile("t.wav"));
}

TEST(RenderCommand, ReportsUsageAndFileErrors) {
  TempDir folder;
  WriteTune();
  WriteWholeFile("empty.ntz", "");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string first_line;
  };
  const std::vector<Case> cases = {
      {{"render", "tune.ntz", "-o", "t.mp3"},
       2,
       "tunemill: --format: needed: the output's name does not end in .wav, .flac or .ogg"},
      {{"render", "tune.ntz", "-o", "-"}, 2, "tunemill: --format: needed"},
      {{"render", "tune.ntz", "-o", "t.wav", "--format", "mp3"},
       2,
       "tunemill: --format: mp3 not in"},
      {{"render", "tune.ntz", "-o", "t.wav", "--rate", "1000"},
       2,
       "tunemill: --rate: Value 1000 not in range"},
      {{"render", "tune.ntz", "-o", "t.wav", "--slot-ms", "30"},
       2,
       "tunemill: --slot-ms: 30 not in"},
      {{"render", "-o", "t.wav"}, 2, "tunemill: NOTES.NTZ is required"},
      {{"render", "gone.ntz", "-o", "t.wav"}, 1, "tunemill: gone.ntz: No such file or directory"},
      {{"render", "empty.ntz", "-o", "t.wav"}, 1, "tunemill: empty.ntz: empty note file"},
      {{"render", "tune.ntz", "-o", "none/t.wav"},
       1,
       "tunemill: none/t.wav: No such file or directory"},
      // The system's reason, whichever format's encoder meets it.
      {{"render", "tune.ntz", "-o", "/dev/full", "--format", "wav"},
       1,
       "tunemill: /dev/full: No space left on device\n"},
      {{"render", "tune.ntz", "-o", "/dev/full", "--format", "flac"},
       1,
       "tunemill: /dev/full: No space left on device\n"},
      {{"render", "tune.ntz", "-o", "/dev/full", "--format", "ogg"},
       1,
       "tunemill: /dev/full: No space left on device\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_line);
    TunemillRun run = RunTunemill(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.substr(0, c.first_line.size()), c.first_line) << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists("t.wav"));
}

// Ended by a signal while it writes, the render leaves the older file as it was and no
// temporary file beside it.
TEST(RenderCommand, ASignalLeavesNoHalfFile) {
  TempDir folder;
  WriteWholeFile("long.ntz", std::string(62515, '\x39'));
  WriteWholeFile("out.wav", "old");
  // The temporary file appears when the render begins, seconds before it ends.
  CommandResult run =
      RunCommand({"sh", "-c",
                  ShellQuote(TUNEMILL_BINARY) + " render long.ntz --rate 192000 -o out.wav & "
                                                "for i in $(seq 2000); do ls -A | grep -q "
                                                "'^[.]out[.]wav[.]' && break; sleep 0.005; done; "
                                                "kill -TERM $!; wait $!; echo $?"});
  EXPECT_EQ(run.output, "143\n");
  EXPECT_EQ(ReadWholeFile("out.wav"), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                          std::filesystem::directory_iterator()),
            2);
}
