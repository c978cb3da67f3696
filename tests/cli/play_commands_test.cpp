// `export play` and `import --from play` as a user runs them: exit status, the lines on
// standard error, and which files are there afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/run_tunemill.h"
#include "support/fake_pc.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;

// Hidden names and subfolders are listed too, so a leftover temporary file counts whatever its
// name. The order is unspecified: compare only the size.
std::vector<fs::path> FilesHere() {
  return {fs::directory_iterator("."), fs::directory_iterator()};
}

TEST(PlayImportCommand, BadStringsGiveOneLineWithTheirPlaceAndNoNoteFile) {
  TempDir folder;
  // Columns count from 1 over the whole BASIC line, not within the string: the opening quote is 9,
  // F 10, G 11, the blank 12, L 13 and the refused 0 is 14.
  WriteWholeFile("bad.bas", "10 PLAY \"T120L8CDE\"\r\n20 PLAY \"FG L0A\"\r\n");
  TunemillRun run = RunTunemill({"import", "bad.bas", "--from", "play", "-o", "new.ntz"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tunemill: bad.bas:2:14: L takes 1 to 64, not 0\n");
  EXPECT_FALSE(fs::exists("new.ntz"));

  // A failed import must leave an older output file as it was. The two files counted below are
  // bad.bas and good.ntz.
  WriteWholeFile("good.ntz", "\x39\x39");
  EXPECT_EQ(RunTunemill({"import", "bad.bas", "--from", "play", "-o", "good.ntz"}).status, 1);
  EXPECT_EQ(ReadWholeFile("good.ntz"), "\x39\x39");
  EXPECT_EQ(FilesHere().size(), 2u) << "no temporary file stays";

  WriteWholeFile("rests.play", "P4\n");
  EXPECT_EQ(RunTunemill({"import", "rests.play", "--from", "play", "-o", "new.ntz"}).err,
            "tunemill: rests.play: the PLAY strings hold no note\n");
  EXPECT_EQ(RunTunemill({"import", "none.play", "--from", "play", "-o", "new.ntz"}).err,
            "tunemill: none.play: No such file or directory\n");
  EXPECT_FALSE(fs::exists("new.ntz"));
}

TEST(PlayImportCommand, SaysHowManyNotesWereTooShortForASlot) {
  TempDir folder;
  // At T255 a quarter note lasts 60/255 s, so an L64 is 0.0147 s. The notes end at 0.47, 0.94,
  // 1.41, 1.88, 2.35, 2.82 and 3.29 slots, rounded to 0, 1, 1, 2, 2, 3 and 3: only D, F and A
  // reach a new slot, as codes 62, 65 and 69.
  WriteWholeFile("fast.play", "T255L64MLCDEFGAB\n");
  TunemillRun fast = RunTunemill({"import", "fast.play", "--from", "play", "-o", "fast.ntz"});
  // Notes left out are a warning, not a failure: the file is still written.
  EXPECT_EQ(fast.status, 0);
  EXPECT_EQ(fast.err,
            "tunemill: fast.play: 4 notes were too short to fill a slot (1/32 s) of their own "
            "and left out\n");
  // 0.47 slots each: C, E, G and B end on the slot boundary they start on.
  EXPECT_EQ(ReadWholeFile("fast.ntz"), "\x3E\x41\x45");
}

TEST(PlayImportCommand, RefusesMidiOptionsAndUnknownFormats) {
  TempDir folder;
  WriteWholeFile("a.play", "L8C\n");
  for (std::vector<std::string> args :
       std::vector<std::vector<std::string>>{{"--from", "play", "--track", "1"},
                                             {"--from", "play", "--cut"},
                                             {"--from", "play", "--legato"},
                                             {"--from", "xyz"}}) {
    // With these four words in front, args[5] in the messages is the format after --from. The loop
    // copies each row because it is changed here.
    args.insert(args.begin(), {"import", "a.play", "-o", "a.ntz"});
    TunemillRun run = RunTunemill(args);
    EXPECT_EQ(run.status, 2) << args[5];
    EXPECT_NE(run.err.find("Usage: tunemill import"), std::string::npos) << args[5];
  }
  EXPECT_TRUE(RunTunemill({"import", "a.play", "-o", "a.ntz", "--from", "play", "--channel", "1"})
                  .err.starts_with("tunemill: --channel is for MIDI files, and a.play is play\n"));
  EXPECT_FALSE(fs::exists("a.ntz"));
}

TEST(PlayExportCommand, LongestTuneGoesOutAndComesBack) {
  TempDir folder;
  // 62515 slots of every code PLAY reaches, each group its own length, rests between some:
  // far more text than one read of the file takes.
  std::string notes;
  for (int i = 0; notes.size() < 62515; ++i) {
    // 5 and 84 share no factor, so 84 rounds visit every code from 12 to 95 (12, 17 ... 92, 13).
    // Neighbouring groups never share a code, so they cannot run together.
    notes.append(static_cast<size_t>(1 + i % 3), static_cast<char>(12 + (i * 5) % 84));
    if (i % 3 == 0) notes.append(static_cast<size_t>(1 + i % 5), '\x8F');
  }
  // The last round may overshoot by a few slots; this only ever cuts.
  notes.resize(62515);
  WriteWholeFile("long.ntz", notes);
  TunemillRun text = RunTunemill({"export", "play", "long.ntz", "-o", "long.play"});
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.err, "");
  ASSERT_GT(fs::file_size("long.play"), 65536u);
  EXPECT_EQ(RunTunemill({"import", "long.play", "--from", "play", "-o", "back.ntz"}).status, 0);
  EXPECT_EQ(ReadWholeFile("back.ntz"), notes);

  ASSERT_EQ(RunTunemill({"export", "play", "long.ntz", "--basic", "-o", "LONG.BAS"}).status, 0);
  const std::string program = ReadWholeFile("LONG.BAS");
  EXPECT_TRUE(
      program.starts_with("10 ' Made by TUNEMILL 1.0 from long.ntz: plays it with PLAY.\r\n"
                          "20 play \"T120MLO"));
  EXPECT_TRUE(program.ends_with("0 end\r\n"));
  // A pipe has no size to go by: it is read to its end, as a file is.
  CommandResult piped = RunCommand(
      {"sh", "-c", "cat LONG.BAS | \"$0\" import /dev/stdin --from play -o - | cmp - long.ntz",
       TUNEMILL_BINARY});
  // The shell gets the binary's path as $0. The status is that of cmp, last in the pipe, so a
  // failed import shows as missing bytes.
  EXPECT_EQ(piped.status, 0) << piped.output;
}

TEST(PlayExportCommand, CountsWhatPlayCannotReach) {
  TempDir folder;
  // 11 lies below O0, 96 and 100 above O6; 130 is not heard anyway.
  WriteWholeFile("wide.ntz", "\x0B\x30\x60\x64\x82\x30");
  TunemillRun run = RunTunemill({"export", "play", "wide.ntz", "-o", "-"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "tunemill: wide.ntz: 3 groups outside PLAY's octaves O0 to O6 (codes 12 to 95) "
            "written as silence\n");
  // Code 11 becomes P64 and 48 is the C of O3. Codes 96, 100 and 130 join into one three-slot
  // rest, the dotted P32, though 130 is not in the count of 3.
  EXPECT_EQ(run.out, "T120MLO3L64P64CP32.C\r\n");
  TunemillRun midi = RunTunemill({"export", "midi", "wide.ntz", "--basic", "-o", "wide.mid"});
  EXPECT_EQ(midi.status, 2);
  EXPECT_TRUE(midi.err.starts_with("tunemill: export midi takes no --basic\n"));
  EXPECT_FALSE(fs::exists("wide.mid"));
}

}  // namespace
