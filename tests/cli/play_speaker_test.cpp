/*
 * Runs the real play command with an ordinary file in place of the beeper device, then decodes the
 * bytes left in it as input events and compares their tones. ALSA is pointed at a missing
 * configuration, so no case can fall back on a real sound card. The cases cover who decides the
 * speaker, option or environment, and what happens when nothing can sound.
 */
#include <gtest/gtest.h>
#include <linux/input.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli/run_tunemill.h"
#include "shell/workspace.h"
#include "support/fake_pc.h"

namespace {

// The values of the SND_TONE events written to a stand-in beeper node.
std::vector<int32_t> ToneValues(const std::string& bytes) {
  std::vector<int32_t> values;
  // Only whole records are read, and an empty file gives an empty list, which is what the silent
  // case expects.
  for (size_t at = 0; at + sizeof(input_event) <= bytes.size(); at += sizeof(input_event)) {
    input_event event;
    // Copied out because the string's bytes need not be aligned for an input_event.
    std::memcpy(&event, bytes.data() + at, sizeof event);
    EXPECT_EQ(event.type, EV_SND);
    EXPECT_EQ(event.code, SND_TONE);
    values.push_back(event.value);
  }
  return values;
}

// ALSA without its configuration: no sound card on any machine.
const std::vector<std::string> kNoSoundCard = {"SDL_AUDIODRIVER=alsa",
                                               "ALSA_CONFIG_PATH=/no-such-folder/alsa.conf"};

std::vector<std::string> With(std::vector<std::string> environment,
                              const std::vector<std::string>& more) {
  environment.insert(environment.end(), more.begin(), more.end());
  return environment;
}

}  // namespace

TEST(PlaySpeaker, PlaysThroughTheSpeakerChosen) {
  TempDir folder;
  WriteWholeFile("tune.ntz", std::string(4, 57) + std::string(4, 69));
  // One event for each group of four equal slots, not one for each slot, between a zero before the
  // first tone and two after the last.
  const std::vector<int32_t> played = {0, FrequencyTable[57], FrequencyTable[69], 0, 0};
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> environment;
    std::vector<int32_t> beeper;
  } const cases[] = {
      {{"--speaker", "beeper", "play", "tune.ntz"}, {}, played},
      {{"play", "tune.ntz"}, {"TUNEMILL_SPEAKER=beeper"}, played},
      // Nothing heard, as asked: no error for the missing sound card.
      {{"--speaker", "off", "play", "tune.ntz"}, {"TUNEMILL_SPEAKER=beeper"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) + testing::PrintToString(c.environment));
    // Emptied for each case, or tones from the case before could pass for this one's.
    WriteWholeFile("beeper", "");
    TunemillRun run = RunTunemill(
        c.args, With(With(kNoSoundCard, {"TUNEMILL_BEEPER_DEVICE=beeper"}), c.environment));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ToneValues(ReadWholeFile("beeper")), c.beeper);
  }
}

TEST(PlaySpeaker, WithNeitherBeeperNorSoundCardItSaysWhyAndFails) {
  TempDir folder;
  WriteWholeFile("tune.ntz", std::string(4, 57));
  // The beeper's folder does not exist, so opening it fails, and the sound card tried next is
  // missing too. Unlike the speaker being off, this is an error.
  TunemillRun run =
      RunTunemill({"--speaker", "beeper", "play", "tune.ntz"},
                  With(kNoSoundCard, {"TUNEMILL_BEEPER_DEVICE=/no-such-folder/beeper"}));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "tunemill: no beeper: cannot write to /no-such-folder/beeper (No such file or "
            "directory); no sound card either: silent\n"
            "tunemill: no sound device could be opened\n");
}
