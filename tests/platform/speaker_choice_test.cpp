/*
 * Opens a ChosenSpeaker for different settings and checks which kind of speaker comes out and what
 * is said on stderr. Each case gets a fresh NamedBeeper, whose environment names a temporary file
 * as the beeper device, so a beeper that was opened shows by the bytes in that file. Stderr is
 * captured from before Open, so the notice, or the lack of one, is checked to the letter.
 */
#include "platform/speaker_choice.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/fake_pc.h"
#include "support/scoped_env.h"

namespace {

// A stand-in beeper node: opening the beeper writes its off event into the file.
struct NamedBeeper {
  // The members are set up in the order folder, path, env, each needing the one before, and this
  // body runs last. The file starts empty, so bytes found in it later came from the speaker.
  NamedBeeper() { WriteWholeFile(path, ""); }
  TempDir folder;
  std::filesystem::path path = folder.Path() / "beeper";
  ScopedEnv env{{{"TUNEMILL_BEEPER_DEVICE", path.string()}, {"SDL_AUDIODRIVER", "dummy"}}};
};

}  // namespace

TEST(ChosenSpeaker, OpensTheBeeperOnlyWhenAskedFor) {
  struct Case {
    const char* setting;
    bool beeper;
  } const cases[] = {
      {"beeper", true}, {nullptr, false}, {"", false},
      {"auto", false},  {"card", false},  {"off", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "unset");
    NamedBeeper node;
    testing::internal::CaptureStderr();
    {
      ChosenSpeaker chosen = ChosenSpeaker::Open(c.setting, -1);
      EXPECT_EQ(dynamic_cast<BeeperSpeaker*>(&chosen.Get()) != nullptr, c.beeper);
      EXPECT_EQ(ReadWholeFile(node.path).empty(), !c.beeper);
      if (c.setting && std::string(c.setting) == "off") {
        EXPECT_NE(dynamic_cast<SilentSpeaker*>(&chosen.Get()), nullptr);
      }
    }
    // Read after the inner block, so that words from the speaker's destructor would count as well.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

TEST(ChosenSpeaker, SaysWhatIsWrongAtOnceAndAgainAtTheEnd) {
  struct Case {
    const char* setting;
    const char* device;
    const char* notice;
  } const cases[] = {
      {"bepper", nullptr,
       "tunemill: TUNEMILL_SPEAKER=bepper is none of auto, card, beeper, off; taken as auto\n"},
      {"beeper", "/no-such-folder/beeper",
       "tunemill: no beeper: cannot write to /no-such-folder/beeper (No such file or directory); "
       "playing through the sound card\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    NamedBeeper node;
    ScopedEnv env({{"TUNEMILL_BEEPER_DEVICE", c.device ? std::optional<std::string>(c.device)
                                                       : std::optional<std::string>()}});
    testing::internal::CaptureStderr();
    ChosenSpeaker chosen = ChosenSpeaker::Open(c.setting, -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.notice);
    EXPECT_EQ(dynamic_cast<BeeperSpeaker*>(&chosen.Get()), nullptr);
    // A second capture, so that the comparison sees only what RepeatNotice writes.
    testing::internal::CaptureStderr();
    chosen.RepeatNotice();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.notice);
  }
}
