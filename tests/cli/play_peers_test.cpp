// The PLAY strings export as hxtools' qplay plays it: every line rendered on its own, and
// the pitches and lengths in its sound against the note file's groups. The file is made by
// the real binary.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_tunemill.h"
#include "support/fake_pc.h"
#include "support/note_groups.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRateHz = 48000;
constexpr int kSamplesPerSlot = kRateHz / 32;

// Every octave PLAY has, every semitone, one to 200 slots, dotted lengths, rests between
// notes and notes side by side, long enough for several strings.
std::vector<Group> TestTune() {
  std::vector<Group> groups = {{143, 3}, {51, 7}, {143, 6}, {63, 12},  {62, 1},  {57, 127},
                               {12, 3},  {95, 5}, {143, 1}, {24, 130}, {143, 2}, {27, 2}};
  const int lengths[] = {1, 2, 3, 4, 5, 6, 7, 8, 12, 15, 16, 24, 31};
  for (int i = 0; i < 140; ++i) {
    groups.push_back({12 + (i * 29) % 84, lengths[i % 13]});
    if (i % 4 == 0) groups.push_back({143, lengths[(i / 4) % 13]});
  }
  return groups;
}

// qplay's own faults, measured: D# sounds as D, and a dotted pause hangs it (as do a blank
// before a length and the N command, which the export never writes). Those are handed to
// it as the same notes without the fault: E- for D#, and a dotted pause as plain pauses.
std::string ForQplay(const std::string& line) {
  std::string fixed;
  for (size_t at = 0; at < line.size(); ++at) {
    if (line.compare(at, 2, "D#") == 0) {
      fixed += "E-";
      ++at;
    } else if (line[at] == 'P') {
      size_t digits = line.find_first_not_of("0123456789", at + 1);
      int length = std::stoi(line.substr(at + 1, digits - at - 1));
      fixed += "P" + std::to_string(length);
      for (at = digits; at < line.size() && line[at] == '.'; ++at) {
        length *= 2;
        fixed += "P" + std::to_string(length);
      }
      --at;
    } else {
      fixed += line[at];
    }
  }
  return fixed;
}

// qplay's pure square wave (no sine mixed in) as 16-bit samples: nothing but silence is 0.
std::vector<int16_t> Qplay(const fs::path& folder, const std::string& strings) {
  WriteWholeFile("line.play", strings);
  // Its own environment; a hung qplay ends at the timeout and fails the status check.
  CommandResult run =
      RunCommand({"env", "-i", "PATH=/usr/bin:/bin", "HOME=" + folder.string(), "LC_ALL=C", "sh",
                  "-c", "exec timeout 30 qplay -q 1 -i 0 -r 48000 line.play 2>/dev/null"});
  EXPECT_EQ(run.status, 0) << strings;
  std::vector<int16_t> samples(run.output.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(static_cast<uint8_t>(run.output[2 * i]) |
                                      static_cast<uint8_t>(run.output[2 * i + 1]) << 8);
  }
  return samples;
}

TEST(PlayExportPeers, QplayPlaysEveryLineAtTheGroupsPitchesAndLengths) {
  ASSERT_EQ(RunCommand({"sh", "-c", "command -v qplay"}).status, 0)
      << "hxtools is needed: scripts/deps.sh test";
  TempDir folder;
  const std::vector<Group> groups = TestTune();
  std::string notes;
  for (const Group& group : groups) notes.append(group.slot_count, static_cast<char>(group.code));
  WriteWholeFile("tune.ntz", notes);
  ASSERT_EQ(RunTunemill({"export", "play", "tune.ntz", "-o", "tune.play"}).status, 0);

  std::vector<int16_t> sound;
  std::istringstream text(ReadWholeFile("tune.play"));
  int line_count = 0;
  for (std::string line; std::getline(text, line); ++line_count) {
    ASSERT_TRUE(line.ends_with('\r')) << line;
    line.pop_back();
    EXPECT_EQ(line.find_first_of(" N"), std::string::npos) << line;
    const std::vector<int16_t> part = Qplay(folder.Path(), ForQplay(line) + "\n");
    sound.insert(sound.end(), part.begin(), part.end());
  }
  EXPECT_GE(line_count, 3);
  ASSERT_EQ(sound.size(), notes.size() * kSamplesPerSlot);

  int slot = 0;
  for (const Group& group : groups) {
    const size_t first = static_cast<size_t>(slot) * kSamplesPerSlot;
    const size_t end = first + static_cast<size_t>(group.slot_count) * kSamplesPerSlot;
    slot += group.slot_count;
    // At T120 an L64 lasts exactly 1500 samples at 48 kHz, so qplay's rounding leaves every
    // boundary where it belongs, to the sample.
    size_t silent = 0;
    for (size_t i = first; i < end; ++i) silent += sound[i] == 0;
    if (group.code == 143) {
      EXPECT_EQ(silent, end - first) << "rest at slot " << slot - group.slot_count;
      continue;
    }
    ASSERT_EQ(silent, 0u) << "code " << group.code << " at slot " << slot - group.slot_count;
    // qplay plays every octave one higher than BASIC (its O2A is 440 Hz, code 57 + 12), and
    // truncates each tone to whole hertz: it sounds within 1 Hz below the exact one.
    const double exact_hz = 440 * std::pow(2.0, (group.code + 12 - 57) / 12.0);
    std::vector<size_t> rises;
    for (size_t i = first + 1; i < end; ++i) {
      if (sound[i - 1] < 0 && sound[i] > 0) rises.push_back(i);
    }
    // qplay starts each note's wave afresh, so where a group is two notes (5 slots are L16
    // and L64) one period is cut short at the slot boundary between them. Within a slot,
    // every period is the note's, to the sample that each rise is rounded to: no neighbour
    // sounds in the group's time.
    const double shortest = kRateHz / exact_hz - 1.5;
    const double longest = kRateHz / (exact_hz - 1) + 1.5;
    double periods = 0;
    int period_count = 0;
    for (size_t i = 1; i < rises.size(); ++i) {
      if (rises[i - 1] / kSamplesPerSlot != rises[i] / kSamplesPerSlot) continue;
      const double period = static_cast<double>(rises[i] - rises[i - 1]);
      ASSERT_GE(period, shortest) << "code " << group.code << " slot " << rises[i] / 1500;
      ASSERT_LE(period, longest) << "code " << group.code << " slot " << rises[i] / 1500;
      periods += period;
      ++period_count;
    }
    ASSERT_GE(period_count, group.slot_count) << "code " << group.code;
    const double mean_period = periods / period_count;
    EXPECT_GE(mean_period, kRateHz / exact_hz - 0.3) << "code " << group.code;
    EXPECT_LE(mean_period, kRateHz / (exact_hz - 1) + 0.3) << "code " << group.code;
  }
}

}  // namespace
