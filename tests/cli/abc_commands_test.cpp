// The import of ABC, the format told by a file's name, standard input, and the exports of a
// tune of rests, as a user runs them: exit status, the lines on standard error, and which
// files are there afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/run_tunemill.h"
#include "support/fake_pc.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;

size_t FilesHere() {
  return static_cast<size_t>(std::distance(fs::directory_iterator("."), fs::directory_iterator()));
}

constexpr const char* kReel =
    "X:1\nT:Reel\nM:4/4\nL:1/8\nQ:1/4=120\nK:D\n"
    "|:de|f2 ed c2 A2:|\n"
    "\n"
    "X:2\nT:Air\nL:1/4\nK:C\nc d e\n";

TEST(AbcImportCommand, ImportsTheChosenTuneAndReportsAFaultWhereItIs) {
  TempDir folder;
  WriteWholeFile("tunes.abc", kReel);
  TunemillRun run = RunTunemill({"import", "tunes.abc", "-o", "reel.ntz"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // d e f2 e d c2 A2, twice, at 8 slots an eighth: the repeat played out.
  const std::string once = std::string(8, 62) + std::string(8, 64) + std::string(16, 66) +
                           std::string(8, 64) + std::string(8, 62) + std::string(16, 61) +
                           std::string(16, 57);
  EXPECT_EQ(ReadWholeFile("reel.ntz"), once + once);
  run = RunTunemill({"import", "tunes.abc", "-o", "-", "--tune", "air"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, std::string(16, 60) + std::string(16, 62) + std::string(16, 64));

  WriteWholeFile("bad.abc", "X:1\nL:1/8\nK:G\nabc|de?f|\n");
  WriteWholeFile("good.ntz", "\x39\x39");
  run = RunTunemill({"import", "bad.abc", "-o", "good.ntz"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tunemill: bad.abc:4:7: '?' is not ABC music\n");
  EXPECT_EQ(ReadWholeFile("good.ntz"), "\x39\x39");
  EXPECT_EQ(RunTunemill({"import", "bad.abc", "-o", "new.ntz"}).status, 1);
  EXPECT_FALSE(fs::exists("new.ntz"));
  EXPECT_EQ(FilesHere(), 4u) << "no temporary file stays";

  run = RunTunemill({"import", "tunes.abc", "-o", "x.ntz", "--tune", "3"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tunemill: tunes.abc: no tune has X:3 or T:3\n");
  run = RunTunemill({"import", "tunes.abc", "-o", "x.ntz", "--voice", "2"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tunemill: tunes.abc: there is no voice 2 (the tune has 1)\n");
}

TEST(AbcImportCommand, TellsTheFormatByTheNameWhereTheContentDoesNot) {
  TempDir folder;
  struct Case {
    const char* name;
    std::string content;
    int status;
    std::string err;  // or the note file written
  };
  const Case cases[] = {
      // Told by their names: a fragment of ABC without X:, an RTTTL tune whose defaults hold
      // what no content test takes, PLAY strings.
      {"tune.abc", "K:G\nf2\n", 0, std::string(16, 66)},
      {"tune.RTX", "x:d=8,o=5,b=240,x=1:c", 1,
       "tunemill: tune.RTX:1:17: 'x' is not a default: d=, o= or b=\n"},
      {"tune.bas", "10 PLAY \"L8C\"\n", 0, std::string(7, 60) + "\x8F"},
      {"song.mid", "RIFF....WAVE", 1,
       "tunemill: song.mid: not a MIDI file: it does not begin with MThd\n"},
      {"song.KAR", "hello", 1,
       "tunemill: song.KAR: not a MIDI file: it does not begin with MThd\n"},
      // The content tells, whatever the name.
      {"abc.mid", "X:1\nL:1/8\nK:C\nc\n", 0, std::string(8, 60)},
      {"tune.abc", "Tune:d=4,o=5,s=N,b=240:c_,SS,d", 0, std::string(8, 61) + std::string(8, 62)},
  };
  for (const Case& c : cases) {
    WriteWholeFile(c.name, c.content);
    TunemillRun run = RunTunemill({"import", c.name, "-o", "out.ntz"});
    EXPECT_EQ(run.status, c.status) << c.name;
    if (c.status == 0) {
      EXPECT_EQ(run.err, "") << c.name;
      EXPECT_EQ(ReadWholeFile("out.ntz"), c.err) << c.name;
    } else {
      EXPECT_EQ(run.err, c.err) << c.name;
      EXPECT_FALSE(fs::exists("out.ntz")) << c.name;
    }
    fs::remove("out.ntz");
  }
  // --from says what a file is; a file that is not is a fault of the file.
  WriteWholeFile("tune.txt", "X:1\nK:C\nc\n");
  TunemillRun run = RunTunemill({"import", "tune.txt", "-o", "x.ntz", "--from", "midi"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tunemill: tune.txt: not a MIDI file: it does not begin with MThd\n");
}

TEST(AbcImportCommand, ReadsStandardInput) {
  TempDir folder;
  WriteWholeFile("tunes.abc", kReel);
  CommandResult piped = RunCommand(
      {"sh", "-c", "\"$0\" import - -o - --tune 2 < tunes.abc | wc -c", TUNEMILL_BINARY});
  EXPECT_EQ(piped.output, "48\n");
  piped = RunCommand({"sh", "-c",
                      "printf 'X:1\\nK:C\\nc ? d\\n' | \"$0\" import - -o x.ntz 2>&1; echo $?",
                      TUNEMILL_BINARY});
  EXPECT_EQ(piped.output, "tunemill: standard input:3:3: '?' is not ABC music\n1\n");
  EXPECT_FALSE(fs::exists("x.ntz"));
  // Two c in a row: the first ends a slot early, to be struck again.
  RunCommand(
      {"sh", "-c", "printf 'x:d=4,o=5,b=240:c,c' | \"$0\" import - -o piped.ntz", TUNEMILL_BINARY});
  EXPECT_EQ(ReadWholeFile("piped.ntz"), std::string(7, 60) + "\x8F" + std::string(8, 60));
}

TEST(AbcImportCommand, EveryExportRefusesATuneOfRestsInOneLine) {
  TempDir folder;
  WriteWholeFile("bounce.rtttl", "Bounce:d=32,o=5,b=300:4p.,2p.,8p.");
  ASSERT_EQ(RunTunemill({"import", "bounce.rtttl", "-o", "bounce.ntz"}).status, 0);
  EXPECT_EQ(ReadWholeFile("bounce.ntz"), std::string(34, '\x8F'));
  for (const char* format : {"midi", "musicxml", "beep", "rtttl", "play", "arduino"}) {
    TunemillRun run = RunTunemill({"export", format, "bounce.ntz", "-o", "out"});
    EXPECT_EQ(run.status, 1) << format;
    EXPECT_EQ(run.err,
              "tunemill: bounce.ntz: the note file holds rests alone: there is no tune to write\n")
        << format;
    EXPECT_FALSE(fs::exists("out")) << format;
  }
}

}  // namespace
