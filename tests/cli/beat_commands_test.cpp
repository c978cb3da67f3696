// The beat as a user meets it: the ringtone that comes back as it was written, export abc,
// the options that set the beat by hand, what info tells, and the lines on standard error
// when a tune is moved to its grid.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/run_tunemill.h"
#include "support/fake_pc.h"
#include "support/written_tunes.h"

namespace {

namespace fs = std::filesystem;

// Eighths are the shortest notes here, and the lengths add up to 22 of them:
// 1+1+2+2+1+1+2+2+1+1+2+2+4. The bar splits expected below follow from that sum.
const char kRingtone[] = "Nokia:d=4,o=5,b=180:8e6,8d6,f#,g#,8c#6,8b,d,e,8b,8a,c#,e,2a\n";

TEST(BeatCommands, TheRingtoneComesBackAsItWasWritten) {
  TempDir folder;
  WriteWholeFile("nokia.rtttl", kRingtone);
  ASSERT_EQ(RunTunemill({"import", "nokia.rtttl", "-o", "nokia.ntz"}).status, 0);
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // The first argument is the format, the rest its options. In 3/4 the 22 eighths fill three bars
  // of six and leave four, so z2 completes the last bar; in 6/8 the first bar is a pickup of four
  // and three full bars follow. Halving the tempo to 90 turns eighths into sixteenths, so the
  // sound keeps its length.
  const Case cases[] = {
      {{"rtttl"}, "nokia:d=8,o=5,b=180:e6,d6,4f#,4g#,c#6,b,4d,4e,b,a,4c#,4e,2a\n"},
      {{"play"}, "T180MLO5L4E8D8<F#G#>C#8<B8DEB8A8C#EA2\r\n"},
      {{"abc"},
       "X:1\nT:nokia\nM:3/4\nL:1/8\nQ:1/4=180\nK:A\n"
       "e'd' f2 g2 | c'b d2 e2 | ba c2 e2 | a4 z2 |]\n"},
      {{"abc", "--name", "Grande Valse", "--meter", "6/8"},
       "X:1\nT:Grande Valse\nM:6/8\nL:1/8\nQ:1/4=180\nK:A\n"
       "e' d'f2 | g2c' bd2 | e2b ac2 | e2a4 |]\n"},
      {{"rtttl", "--tempo", "90"}, "nokia:d=16,o=5,b=90:e6,d6,8f#,8g#,c#6,b,8d,8e,b,a,8c#,8e,4a\n"},
      // Slot-exact, as at 240 a minute.
      {{"rtttl", "--exact"},
       "nokia:d=8,o=5,b=240:e6,32e6,d6.,4f#,16f#,4g#,16g#.,c#6,32c#6,b.,4d,16d,4e,16e.,b,32b,"
       "a.,4c#,16c#,4e,16e.,2a,a,32a\n"},
      {{"play", "--exact"},
       "T120MLO5L16EE64D.<F#8F#32G#8G#32.>C#C#64<B.D8D32E8E32.BB64A.C#8C#32E8E32.A4AA64\r\n"},
  };
  for (const Case& c : cases) {
    // Output name "-" sends the tune to standard output, where it can be compared as a whole.
    std::vector<std::string> args = {"export", c.args[0], "nokia.ntz", "-o", "-"};
    args.insert(args.end(), c.args.begin() + 1, c.args.end());
    const TunemillRun run = RunTunemill(args);
    EXPECT_EQ(run.status, 0) << c.args[0];
    // Nothing on standard error means that no note had to be moved to reach the grid.
    EXPECT_EQ(run.err, "") << c.args[0];
    EXPECT_EQ(run.out, c.out) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
  }

  const TunemillRun info = RunTunemill({"info", "nokia.ntz"});
  // At 240 a minute a slot is a 32nd, so an eighth at 180 lasts 8 * 240 / 180 / 2 = 5.33 slots.
  // Starts at 5.33 and 10.67 are stored as slots 5 and 11, each 0.33 away, which still counts as
  // exact.
  EXPECT_NE(info.out.find("  tempo:          180 quarter notes a minute\n"
                          "  meter:          3/4\n"
                          "  fit:            exact: every group starts within 0.33 slots of a "
                          "grid of 5.33\n"),
            std::string::npos)
      << info.out;
}

TEST(BeatCommands, SaysHowFarAPlayedTuneMovesToItsGrid) {
  TempDir folder;
  // The expectations below need the tune at index 4 to be one at 180 a minute in eighths, so a
  // change to the table's order can break this test.
  const std::vector<uint8_t> played = written_tunes::Played(written_tunes::TuneTable()[4], 40);
  WriteWholeFile("played.ntz", std::string(played.begin(), played.end()));
  for (const char* format : {"musicxml", "abc"}) {
    const TunemillRun run = RunTunemill({"export", format, "played.ntz", "-o", "out"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.err.starts_with("tunemill: played.ntz: "));
    EXPECT_NE(run.err.find(" notes moved to the nearest eighth at 180 a minute, by at most "),
              std::string::npos)
        << run.err;
  }
  // RTTTL and PLAY keep the slots, unless told to quantize.
  TunemillRun run = RunTunemill({"export", "rtttl", "played.ntz", "-o", "-"});
  // Slot-exact writing moves nothing, so there is nothing to report.
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find(",b=240:"), std::string::npos);
  run = RunTunemill({"export", "play", "played.ntz", "-o", "-", "--quantize"});
  EXPECT_TRUE(run.out.starts_with("T180ML")) << run.out;
  EXPECT_NE(run.err.find(" moved to the nearest eighth"), std::string::npos);
  const TunemillRun info = RunTunemill({"info", "played.ntz"});
  EXPECT_NE(info.out.find("  fit:            nearest grid: every group starts within "),
            std::string::npos)
      << info.out;
}

TEST(BeatCommands, RefusesABeatThatCannotBe) {
  TempDir folder;
  // Eight slots of one note make a valid tune, so each refusal comes from the options.
  WriteWholeFile("t.ntz", std::string(8, '\x3c'));
  struct Case {
    std::vector<std::string> args;
    std::string first_line;
  };
  const Case cases[] = {
      {{"arduino", "--tempo", "120"}, "tunemill: export arduino takes no --tempo\n"},
      {{"beep", "--exact"}, "tunemill: export beep takes no --exact\n"},
      {{"musicxml", "--quantize"}, "tunemill: export musicxml takes no --quantize\n"},
      {{"abc", "--exact", "--tempo", "100"},
       "tunemill: --exact writes slot-exact: it takes no --tempo, --meter or --quantize\n"},
      {{"abc", "--tempo", "19"}, "tunemill: --tempo: Value 19 not in range 20 to 480\n"},
      {{"abc", "--meter", "7/9"},
       "tunemill: --meter: '7/9' is not a meter: N/D, N from 1 to 16 beats of 1/D, D 2, 4, 8 "
       "or 16\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"export", c.args[0], "t.ntz", "-o", "x"};
    args.insert(args.end(), c.args.begin() + 1, c.args.end());
    const TunemillRun run = RunTunemill(args);
    EXPECT_EQ(run.status, 2) << c.first_line;
    // The usage may follow the message, so only the first line is compared, its newline included.
    // Without a newline, npos + 1 wraps to 0 and the empty string fails the comparison.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), c.first_line);
    // The refusal has to come before the output file is created.
    EXPECT_FALSE(fs::exists("x"));
  }
}

}  // namespace
