#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/run_tunemill.h"
#include "support/fake_pc.h"

// Without a terminal play reads no keys and shows no progress; it plays and ends.
TEST(PlayCommand, ErrorsAndAPlayWithoutATerminal) {
  TempDir folder;
  WriteWholeFile("tune.ntz", std::string(10, '\x39'));
  WriteWholeFile("empty.ntz", "");
  const std::vector<std::string> disk = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=sound.raw"};
  // ALSA without its configuration: no device on any machine.
  const std::vector<std::string> no_device = {"SDL_AUDIODRIVER=alsa",
                                              "ALSA_CONFIG_PATH=/no-such-folder/alsa.conf"};
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> environment;
    int status;
    std::string err;  // its start
  };
  const std::vector<Case> cases = {
      {{"play", "tune.ntz", "--from", "3", "--to", "4"}, disk, 0, ""},
      {{"play", "tune.ntz"}, no_device, 1, "tunemill: no sound device could be opened\n"},
      {{"play", "gone.ntz"}, disk, 1, "tunemill: gone.ntz: No such file or directory\n"},
      {{"play", "empty.ntz"}, disk, 1, "tunemill: empty.ntz: empty note file\n"},
      {{"play", "tune.ntz", "--from", "11"},
       disk,
       1,
       "tunemill: tune.ntz: --from 11 is past its last slot, 10\n"},
      // Decimal, as GNU tools read numbers: 011 is eleven, not octal nine.
      {{"play", "tune.ntz", "--from", "011"},
       disk,
       1,
       "tunemill: tune.ntz: --from 11 is past its last slot, 10\n"},
      {{"play", "tune.ntz", "--from", "5", "--to", "4"},
       disk,
       2,
       "tunemill: --to: comes before --from\nUsage: tunemill play"},
      {{"play", "tune.ntz", "--from", "0"}, disk, 2, "tunemill: --from: Value 0 not in range"},
      {{"play"}, disk, 2, "tunemill: NOTES.NTZ is required\nUsage: tunemill play"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    TunemillRun run = RunTunemill(c.args, c.environment);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "");
    }
  }
  // Two slots of 31 ms at 48 kHz in 32-bit floats, and the device's last buffer at most.
  EXPECT_GE(ReadWholeFile("sound.raw").size(), 2u * 1488 * 4);
}
