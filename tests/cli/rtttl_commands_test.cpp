// `export rtttl` and the import of RTTTL as a user runs them: exit status, the lines on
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

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n') + 1); }

size_t FilesHere() {
  return static_cast<size_t>(std::distance(fs::directory_iterator("."), fs::directory_iterator()));
}

TEST(RtttlCommands, ExportWritesOneLineAndSaysWhatMoved) {
  TempDir folder;
  // An octave-2 tune, moved up two octaves; 130 is above hearing and a rest already.
  WriteWholeFile("My_Tune-2.ntz", "\x18\x18\x18\x18\x82\x82\x23\x23");
  TunemillRun run = RunTunemill({"export", "rtttl", "My_Tune-2.ntz", "-o", "tune.txt"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "tunemill: My_Tune-2.ntz: moved up 2 octaves into octaves 4 to 7, which RTTTL "
            "players agree on\n");
  EXPECT_EQ(ReadWholeFile("tune.txt"), "My Tune 2:d=16,o=4,b=240:8c,p,b\n");

  // Five octaves apart: one of them stays out whatever the move.
  WriteWholeFile("wide.ntz", "\x24\x60");
  run = RunTunemill({"export", "rtttl", "wide.ntz", "-o", "-", "--name", "Wide 1"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "Wide 1:d=32,o=7,b=240:p,c\n");
  EXPECT_EQ(run.err,
            "tunemill: wide.ntz: moved down 1 octave into octaves 4 to 7, which RTTTL players "
            "agree on\n"
            "tunemill: wide.ntz: 1 group still outside octaves 4 to 7 written as silence\n");

  // What RTTTL names cannot hold, and an option of another format.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--name", "a:b"}, {"--name", "Eleven char"}, {"--name", ""}, {"--name", "   "}}) {
    std::vector<std::string> all = {"export", "rtttl", "wide.ntz", "-o", "x.txt"};
    all.insert(all.end(), args.begin(), args.end());
    run = RunTunemill(all);
    EXPECT_EQ(run.status, 2) << args[1];
    EXPECT_NE(run.err.find("Usage: tunemill export"), std::string::npos) << args[1];
  }
  EXPECT_EQ(FirstLine(RunTunemill({"export", "rtttl", "wide.ntz", "-o", "x", "--name", "a:b"}).err),
            "tunemill: --name: 'a:b' is not an RTTTL name: at most 10 letters, digits and "
            "spaces\n");
  run = RunTunemill({"export", "midi", "wide.ntz", "-o", "x.mid", "--name", "x"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(FirstLine(run.err), "tunemill: export midi takes no --name\n");
  WriteWholeFile("empty.ntz", "");
  run = RunTunemill({"export", "rtttl", "empty.ntz", "-o", "x.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tunemill: empty.ntz: empty note file\n");
  EXPECT_FALSE(fs::exists("x.txt"));
  EXPECT_NE(RunTunemill({"export", "--help"})
                .out.find("RTTTL ringtone line for buzzers, at the tune's beat"),
            std::string::npos);
}

TEST(RtttlCommands, ImportTakesATuneOfACollection) {
  TempDir folder;
  WriteWholeFile("tunes.txt",
                 "First:d=8,o=5,b=240:c,d\r\n"
                 "Second:d=8,o=5,b=240:e,\r\n"
                 "  f.\r\n");
  TunemillRun run = RunTunemill({"import", "tunes.txt", "-o", "first.ntz"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadWholeFile("first.ntz"), std::string(4, 60) + std::string(4, 62));
  for (const char* tune : {"2", "second"}) {
    run = RunTunemill({"import", "tunes.txt", "-o", "-", "--tune", tune});
    EXPECT_EQ(run.status, 0) << tune;
    EXPECT_EQ(run.out, std::string(4, 64) + std::string(6, 65)) << tune;
  }
  run = RunTunemill({"import", "tunes.txt", "-o", "x.ntz", "--tune", "3"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tunemill: tunes.txt: there is no tune 3 (the file has 2)\n");

  // A pipe is read to its end, and --from names the format of any file.
  CommandResult piped = RunCommand(
      {"sh", "-c", "cat tunes.txt | \"$0\" import /dev/stdin -o - --tune 2 --from rtttl | wc -c",
       TUNEMILL_BINARY});
  EXPECT_EQ(piped.output, "10\n");

  // b=1: a whole note is four minutes, nine of them longer than a note file; the rest
  // after them would be dropped. Each c but the last ends a slot early, to be heard again.
  WriteWholeFile("long.txt", "Long:d=1,b=1:c,c,c,c,c,c,c,c,c,p");
  run = RunTunemill({"import", "long.txt", "-o", "long.ntz"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "tunemill: long.txt: the tune is 69120 slots long, more than the 62515 of a note "
            "file (--cut keeps the first)\n");
  EXPECT_EQ(RunTunemill({"import", "long.txt", "-o", "long.ntz", "--cut"}).status, 0);
  std::string struck;
  for (int note = 0; note < 8; ++note) struck += std::string(7679, 72) + "\x8F";
  EXPECT_EQ(ReadWholeFile("long.ntz"), struck + std::string(62515 - 8 * 7680, 72));
  EXPECT_EQ(RunTunemill({"import", "long.txt", "-o", "long.ntz", "--cut", "--legato"}).status, 0);
  EXPECT_EQ(ReadWholeFile("long.ntz"), std::string(62515, 72));
}

TEST(RtttlCommands, ImportReportsAFaultByLineAndColumnAndWritesNothing) {
  TempDir folder;
  WriteWholeFile("bad.txt", "Bad:d=8,o=5,b=240:c,\n  d,x,e\n");
  WriteWholeFile("good.ntz", "\x39\x39");
  TunemillRun run = RunTunemill({"import", "bad.txt", "-o", "good.ntz"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tunemill: bad.txt:2:5: no note here: a to g, h, or p for a rest\n");
  EXPECT_EQ(ReadWholeFile("good.ntz"), "\x39\x39");
  EXPECT_EQ(FilesHere(), 2u) << "no temporary file stays";
  EXPECT_EQ(RunTunemill({"import", "bad.txt", "-o", "new.ntz"}).status, 1);
  EXPECT_FALSE(fs::exists("new.ntz"));
}

TEST(RtttlCommands, ImportAsksForTheFormatItCannotTell) {
  TempDir folder;
  WriteWholeFile("play.txt", "T120 O3 L8 C D E\n");
  WriteWholeFile("tune.txt", "x:d=4:c\n");
  WriteWholeFile("a.mid", std::string("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\4\0\xFF\x2F\0", 26));
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"play.txt"},
       "play.txt: neither MIDI, MusicXML, ABC nor RTTTL by its content or name; name its format "
       "with --from midi, musicxml, abc, rtttl or play"},
      {{"play.txt", "--from", "basic"}, "--from: basic not in {midi,musicxml,abc,rtttl,play}"},
      {{"tune.txt", "--track", "1"}, "--track is for MIDI files, and tune.txt is read as rtttl"},
      {{"tune.txt", "--from", "rtttl", "--channel", "1"},
       "--channel is for MIDI files, and tune.txt is rtttl"},
      {{"a.mid", "--tune", "1"}, "--tune chooses among the tunes of an RTTTL or ABC file"},
      {{"tune.txt", "--voice", "1"},
       "--voice is for MusicXML and ABC files, and tune.txt is read as rtttl"},
      {{"tune.txt", "--tune", ""}, "--tune: the name is empty"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"import"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-o", "out.ntz"});
    TunemillRun run = RunTunemill(args);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(FirstLine(run.err), "tunemill: " + c.message + "\n");
    EXPECT_NE(run.err.find("\nUsage: tunemill import IN -o NOTES.NTZ [--from midi]"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists("out.ntz")) << c.message;
  }
}

// Every code RTTTL holds, octaves 4 to 7, and rests, through the real binary both ways. A
// group longer than RTTTL's longest value goes out as several notes of its pitch, which
// come back as one only with --legato: without it they are notes struck again.
TEST(RtttlCommands, ExportThenImportGivesBackTheNoteFile) {
  TempDir folder;
  std::string notes;
  for (int code = 48; code <= 95; ++code) {
    notes.append(1 + code * 7 % 61, static_cast<char>(code));
    if (code % 3 == 0) notes.append(1 + code % 5, '\x8F');
  }
  WriteWholeFile("every.ntz", notes);
  ASSERT_EQ(RunTunemill({"export", "rtttl", "every.ntz", "-o", "every.txt"}).status, 0);
  TunemillRun run = RunTunemill({"import", "every.txt", "-o", "back.ntz", "--legato"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadWholeFile("back.ntz"), notes);
  ASSERT_EQ(RunTunemill({"import", "every.txt", "-o", "struck.ntz"}).status, 0);
  const std::string struck = ReadWholeFile("struck.ntz");
  EXPECT_EQ(struck.size(), notes.size());
  EXPECT_NE(struck, notes);
}

}  // namespace
