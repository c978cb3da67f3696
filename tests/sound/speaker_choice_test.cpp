/*
 * Opens a ChosenSpeaker under many mixes of environment settings and command-line choice, then
 * checks which concrete speaker came back and what reached stderr. Each table row builds its own
 * NamedBeeper first, giving it a fresh folder and default environment, and then layers a second
 * ScopedEnv with the row's values on top. The first test covers choices that must stay quiet, the
 * second those that must produce a notice.
 */
#include "sound/speaker_choice.h"

#include <gtest/gtest.h>

#include "sound/beeper_speaker.h"
#include "sound/silent_speaker.h"
#include "support/fake_pc.h"
#include "support/scoped_env.h"

namespace {

// A stand-in beeper node: opening the beeper writes its off event into the file.
struct NamedBeeper {
  // Starts the file empty, so any content found later shows that the beeper was opened.
  NamedBeeper() { WriteWholeFile(path, ""); }
  // Declaration order matters: path is built from folder and env from path, and all three are
  // ready before the constructor body writes the file.
  TempDir folder;
  std::filesystem::path path = folder.Path() / "beeper";
  ScopedEnv env{{{"TUNEMILL_BEEPER_DEVICE", path.string()}, {"SDL_AUDIODRIVER", "dummy"}}};
};

std::optional<std::string> Unset() { return std::nullopt; }

}  // namespace

TEST(ChosenSpeaker, OpensTheBeeperOnlyWhenAskedFor) {
  struct Case {
    std::optional<std::string> setting;  // TUNEMILL_SPEAKER
    std::optional<SpeakerKind> asked;    // --speaker
    // With both flags false, the row expects a speaker that is neither a BeeperSpeaker nor a
    // SilentSpeaker.
    bool beeper;
    bool silent;
  } const cases[] = {
      {"beeper", std::nullopt, true, false},
      {Unset(), std::nullopt, false, false},
      {"", std::nullopt, false, false},
      {"auto", std::nullopt, false, false},
      {"card", std::nullopt, false, false},
      {"off", std::nullopt, false, true},
      // The command line has the last word.
      {"off", SpeakerKind::Beeper, true, false},
      {"beeper", SpeakerKind::Card, false, false},
      {"beeper", SpeakerKind::Off, false, true},
      {"bepper", SpeakerKind::Auto, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting.value_or("unset") + (c.asked ? " with --speaker" : ""));
    NamedBeeper node;
    ScopedEnv env({{"TUNEMILL_SPEAKER", c.setting}});
    testing::internal::CaptureStderr();
    {
      ChosenSpeaker chosen = ChosenSpeaker::Open(c.asked, -1);
      EXPECT_EQ(dynamic_cast<BeeperSpeaker*>(&chosen.Get()) != nullptr, c.beeper);
      EXPECT_EQ(dynamic_cast<SilentSpeaker*>(&chosen.Get()) != nullptr, c.silent);
      // Read while the speaker is still alive, so the content comes from opening it and not from
      // closing it.
      EXPECT_EQ(ReadWholeFile(node.path).empty(), !c.beeper);
    }
    // The inner block has already destroyed the speaker, so its shutdown must be quiet too. So
    // must the misspelt "bepper" row, where --speaker overrides the setting.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

TEST(ChosenSpeaker, SaysWhatIsWrongAtOnceAndAgainAtTheEnd) {
  struct Case {
    const char* setting;
    std::optional<std::string> device;
    const char* notice;
    // Only the row naming "no-such-driver" replaces this default, making the sound card fail as
    // well so that the notice ends in "silent".
    const char* audio_driver = "dummy";
  } const cases[] = {
      {"bepper", Unset(),
       "tunemill: TUNEMILL_SPEAKER=bepper is none of auto, card, beeper, off; taken as auto\n"},
      {"beeper", "/no-such-folder/beeper",
       "tunemill: no beeper: cannot write to /no-such-folder/beeper (No such file or directory); "
       "playing through the sound card\n"},
      {"beeper", "/no-such-folder/beeper",
       "tunemill: no beeper: cannot write to /no-such-folder/beeper (No such file or directory); "
       "no sound card either: silent\n",
       "no-such-driver"},
      {"beeper", Unset(),
       "tunemill: no beeper: the pcspkr module is not loaded (load it with: sudo modprobe "
       "pcspkr); playing through the sound card\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice);
    NamedBeeper node;
    // Must come after node, whose device and driver values it overrides.
    ScopedEnv env({{"TUNEMILL_SPEAKER", c.setting},
                   {"TUNEMILL_BEEPER_DEVICE", c.device},
                   {"SDL_AUDIODRIVER", c.audio_driver}});
    // The search's own machine: a PC speaker without its module.
    const std::filesystem::path root = node.folder.Path() / "root";
    std::filesystem::create_directories(root / "dev/input");
    std::filesystem::create_directories(root / "sys/bus/platform/devices/pcspkr");
    testing::internal::CaptureStderr();
    ChosenSpeaker chosen = ChosenSpeaker::Open(std::nullopt, -1, root);
    chosen.Sounds();  // a sound card opens aside, with stderr quiet: done before it is read
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.notice);
    EXPECT_EQ(dynamic_cast<BeeperSpeaker*>(&chosen.Get()), nullptr);
    // Reading the captured text ended the first capture, so the repeat needs its own.
    testing::internal::CaptureStderr();
    chosen.RepeatNotice();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.notice);
  }
}
