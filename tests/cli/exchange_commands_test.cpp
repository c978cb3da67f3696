// The import and the exchange exports as a user runs them: exit status, the lines on
// standard error, and which files are there afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/run_tunemill.h"
#include "exchange/arduino_sketch.h"
#include "exchange/midi_builder.h"
#include "support/fake_pc.h"
#include "support/tmux_session.h"

namespace {

using namespace midi_builder;
namespace fs = std::filesystem;

// Turns codes into the bytes a note file holds, one per slot, so that expected tunes compare
// directly with what ReadWholeFile returns.
std::string AsText(const std::vector<uint8_t>& notes) {
  return std::string(notes.begin(), notes.end());
}

// One track at 96 ticks a quarter note. Without a tempo event MIDI plays 120 beats a minute, so
// the 96 ticks last 0.5 s, or 16 slots of 1/32 s: 6 ticks a slot. The byte layout matters below: a
// 14-byte header, the track chunk at 0xE, its events from offset 22, 12 bytes of them.
const std::string kQuarterOfA =
    File(0, 96, {At(0, On(0, 69)) + At(96, Off(0, 69)) + At(0, kEndOfTrack)});

TEST(ImportCommand, BadFilesGiveOneLineAndNoNoteFile) {
  std::string past_end = kQuarterOfA;
  // The chunk length is four big-endian bytes at offsets 18 to 21, after the four-byte tag.
  // Changing the last one turns 12 into 100 while the data stays 12 bytes.
  past_end[21] = 100;
  struct Case {
    const char* what;
    std::string file;
    std::string error;
    // Empty by default, so that the cases which need no extra option can leave it out.
    std::vector<std::string> options = {};
  };
  // Channels count from 0 in the file and from 1 for the user: 9 here is the channel 10 of the
  // messages and of --channel.
  const std::string drums =
      File(0, 96, {At(0, On(9, 40)) + At(96, Off(9, 40)) + At(0, kEndOfTrack)});
  // The numbers in the messages follow from the bytes. Cutting 3 bytes leaves 9 of the track's 12.
  // 70000 * 6 ticks at 6 ticks a slot are 70000 slots. The byte 0xF8 follows a one-byte delta time
  // at offset 22, hence 0x17. substr(22) drops both chunk headers, leaving the bare events for
  // File to wrap again as track 2.
  const Case cases[] = {
      {"format 2", File(2, 96, {At(0, kEndOfTrack)}),
       "format 2 MIDI files (independent sequences) are not supported"},
      {"truncated", kQuarterOfA.substr(0, kQuarterOfA.size() - 3),
       "truncated: the chunk at offset 0xE is 12 bytes long, the file holds 9 of them"},
      {"chunk length past the end", past_end,
       "truncated: the chunk at offset 0xE is 100 bytes long, the file holds 12 of them"},
      {"too long", File(0, 96, {At(0, On(0, 69)) + At(70000 * 6, Off(0, 69)) + At(0, kEndOfTrack)}),
       "the tune is 70000 slots long, more than the 62515 of a note file (--cut keeps the first)"},
      {"a real-time byte", File(0, 96, {At(0, Bytes({0xF8}))}),
       "track 1: unexpected status byte 0xF8 at offset 0x17"},
      {"drums only", drums, "the only notes are drums, on channel 10: --channel 10 takes them"},
      {"--channel 10 without drums",
       kQuarterOfA,
       "no notes on channel 10; there are notes on channel 1: try --channel 1",
       {"--channel", "10"}},
      {"a tempo-only track",
       File(1, 96, {At(0, Tempo(500000)) + At(0, kEndOfTrack), kQuarterOfA.substr(22)}),
       "no notes in track 1; there are notes in track 2: try --track 2",
       {"--track", "1"}},
  };
  for (const Case& c : cases) {
    // A new folder for each case keeps the count of directory entries below independent of the
    // cases before it.
    TempDir folder;
    WriteWholeFile("bad.mid", c.file);
    std::vector<std::string> args = {"import", "bad.mid", "-o", "new.ntz"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // Comparing the whole of standard error, not searching in it, is what proves that there is one
    // line and no more.
    EXPECT_EQ(RunTunemill(args).err, "tunemill: bad.mid: " + c.error + "\n") << c.what;
    EXPECT_FALSE(fs::exists("new.ntz")) << c.what;
    // A good note file stays as it was.
    WriteWholeFile("good.ntz", "\x39\x39");
    // Index 3 is the name after -o. The case's options were appended behind it, so it stays at
    // that place.
    args[3] = "good.ntz";
    TunemillRun run = RunTunemill(args);
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(ReadWholeFile("good.ntz"), "\x39\x39") << c.what;
    // The two entries are bad.mid and good.ntz. new.ntz must be missing too, so this also covers
    // the first run.
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator("."), fs::directory_iterator()).size(),
              2u)
        << c.what << ": no temporary file stays";
  }
  TempDir folder;
  EXPECT_EQ(RunTunemill({"import", "none.mid", "-o", "new.ntz"}).err,
            "tunemill: none.mid: No such file or directory\n");
  // Without --from, what is neither MIDI nor RTTTL by its content is a usage error.
  WriteWholeFile("bad.mid", "MThe end");
  // The content shares only "MTh" with a real header. Naming the format skips the guess by
  // content, so the complaint comes from the MIDI reader and is no usage error.
  EXPECT_EQ(RunTunemill({"import", "bad.mid", "-o", "new.ntz", "--from", "midi"}).err,
            "tunemill: bad.mid: not a MIDI file: it does not begin with MThd\n");
  EXPECT_FALSE(fs::exists("new.ntz"));
}

// Latin-1 text as UTF-16, little-endian, with its byte-order mark.
std::string Utf16(std::string_view latin1) {
  std::string bytes = "\xFF\xFE";
  // A Latin-1 byte is its own code point, so the high byte is 0: 0xE9 becomes E9 00. The braces
  // make a string of these two characters; parentheses would mean a count and a character.
  for (char c : latin1) bytes += std::string{c, '\0'};
  return bytes;
}

// Each message names what is wrong as the user knows it: the value as written, the
// character as typed, the length of what is too short.
TEST(ImportCommand, MessagesNameTheThingThatIsWrong) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> options;
    std::string error;
  };
  // Columns count from 1: in "x:b=-5:c" the value -5 starts at column 5. The s suffix keeps the
  // text behind the NUL, which would otherwise end the literal. In short.mid 2 ticks of 500/96 ms
  // make 10.4 ms, given as 10, where a slot lasts 31.25 ms.
  const Case cases[] = {
      {"neg.rtttl", "x:b=-5:c", {}, "neg.rtttl:1:5: b=-5: the tempo is 1 to 60000 beats a minute"},
      {"nul.rtttl",
       "x:\0:c"s,
       {"--from", "rtttl"},
       "nul.rtttl:1:3: '\\0' is not a default: d=, o= or b="},
      // UTF-16 is read as its text, whose columns count characters.
      {"u16.rtttl",
       Utf16("x:\xE9:c"),
       {"--from", "rtttl"},
       "u16.rtttl:1:3: '\xC3\xA9' is not a default: d=, o= or b="},
      {"tune.bas",
       "CDE\xEF\xBB\xBF",
       {"--from", "play"},
       "tune.bas:1:4: unknown PLAY command U+FEFF"},
      {"short.mid",
       File(0, 96, {At(0, On(0, 69)) + At(2, Off(0, 69)) + At(0, kEndOfTrack)}),
       {},
       "short.mid: the only note lasts 10 ms, shorter than a slot (1/32 s)"},
  };
  for (const Case& c : cases) {
    TempDir folder;
    WriteWholeFile(c.name, c.file);
    std::vector<std::string> args = {"import", c.name, "-o", "new.ntz"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    TunemillRun run = RunTunemill(args);
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(run.err, "tunemill: " + c.error + "\n") << c.name;
    EXPECT_FALSE(fs::exists("new.ntz")) << c.name;
  }
  // A good UTF-16 file gives the note file its UTF-8 text gives.
  TempDir folder;
  WriteWholeFile("u8.rtttl", "x:d=4,b=240:c,p");
  WriteWholeFile("u16.rtttl", Utf16("x:d=4,b=240:c,p"));
  // Fatal on failure, since the comparison at the end means nothing without this reference file.
  ASSERT_EQ(RunTunemill({"import", "u8.rtttl", "-o", "u8.ntz"}).status, 0);
  // No --from here: the format has to be recognised through the UTF-16 encoding as well.
  TunemillRun run = RunTunemill({"import", "u16.rtttl", "-o", "u16.ntz"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadWholeFile("u16.ntz"), ReadWholeFile("u8.ntz"));
}

TEST(ImportCommand, WritesTheNoteFileAndSaysWhatMoved) {
  TempDir folder;
  WriteWholeFile("low.mid", File(0, 96,
                                 {At(0, On(0, 5)) + At(48, Off(0, 5)) + At(0, On(0, 69)) +
                                  At(48, Off(0, 69)) + At(0, kEndOfTrack)}));
  TunemillRun run = RunTunemill({"import", "low.mid", "-o", "low.ntz", "--transpose", "1"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "tunemill: low.mid: 1 note moved by whole octaves into the audible range\n");
  // A code is the MIDI note less 12. Note 5 transposed by 1 gives 6 - 12 = -6, which one octave up
  // makes 6; note 69 gives 70 - 12 = 58. Each lasts 48 ticks, so 8 slots.
  EXPECT_EQ(ReadWholeFile("low.ntz"), AsText(Runs({{6, 8}, {58, 8}})));

  WriteWholeFile("long.mid",
                 File(0, 96, {At(0, On(0, 69)) + At(70000 * 6, Off(0, 69)) + At(0, kEndOfTrack)}));
  EXPECT_EQ(RunTunemill({"import", "long.mid", "-o", "long.ntz", "--cut"}).status, 0);
  EXPECT_EQ(ReadWholeFile("long.ntz"), std::string(62515, '\x39'));
  // Silence after the last note is no reason to refuse a file: it is dropped.
  WriteWholeFile("quiet.mid",
                 File(0, 96, {At(0, On(0, 69)) + At(96, Off(0, 69)) + At(70000 * 6, kEndOfTrack)}));
  EXPECT_EQ(RunTunemill({"import", "quiet.mid", "-o", "quiet.ntz"}).status, 0);
  // Code 143 is a rest. The silence is kept up to the 62515 slots a note file can have and only
  // the remainder goes, without --cut being asked for.
  EXPECT_EQ(ReadWholeFile("quiet.ntz"), AsText(Runs({{57, 16}, {143, 62515 - 16}})));

  TunemillRun to_stdout = RunTunemill({"import", "low.mid", "-o", "-"});
  EXPECT_EQ(to_stdout.status, 0);
  // The notice goes to standard error in both cases, so standard output carries nothing but notes.
  EXPECT_EQ(to_stdout.err, run.err);
  EXPECT_EQ(to_stdout.out, AsText(Runs({{5, 8}, {57, 8}})));

  // A pipe has no size to go by: it is read to its end, as a file is.
  CommandResult piped = RunCommand(
      {"sh", "-c", "cat low.mid | \"$0\" import /dev/stdin -o - --transpose 1 | od -An -tu1",
       TUNEMILL_BINARY});
  // A pipeline's status is that of its last command, here od. A failing import shows in the
  // comparison below, not in this check.
  EXPECT_EQ(piped.status, 0) << piped.output;
  // low.ntz was made with --transpose 1 too, so the two dumps must agree.
  EXPECT_EQ(piped.output, RunCommand({"sh", "-c", "od -An -tu1 < low.ntz"}).output);
}

TEST(ImportCommand, RefusesBadOptionsAsUsageErrors) {
  TempDir folder;
  WriteWholeFile("a.mid", kQuarterOfA);
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{{"--channel", "0"},
                                                                             {"--channel", "17"},
                                                                             {"--track", "0"},
                                                                             {"--transpose", "x"},
                                                                             {"--cutt"}}) {
    // Four strings go in front, which puts the option under test at args[4], the label of a
    // failure below.
    args.insert(args.begin(), {"import", "a.mid", "-o", "a.ntz"});
    TunemillRun run = RunTunemill(args);
    EXPECT_EQ(run.status, 2) << args[4];
    EXPECT_NE(run.err.find("Usage: tunemill import IN -o NOTES.NTZ [--from midi]"),
              std::string::npos);
  }
  EXPECT_EQ(RunTunemill({"import", "a.mid"}).status, 2);
  // The number is well formed and only this file lacks such a track, so the message names the file
  // instead of showing the usage.
  EXPECT_EQ(RunTunemill({"import", "a.mid", "-o", "a.ntz", "--track", "2"}).err,
            "tunemill: a.mid: there is no track 2 (the file has 1 track)\n");
  EXPECT_FALSE(fs::exists("a.ntz"));
}

TEST(ExchangeExport, ReportsEmptyFilesAndWhatIsLeftSilent) {
  TempDir folder;
  WriteWholeFile("empty.ntz", "");
  for (const char* format : {"midi", "musicxml", "beep", "arduino"}) {
    TunemillRun run = RunTunemill({"export", format, "empty.ntz", "-o", "out"});
    EXPECT_EQ(run.status, 1) << format;
    EXPECT_EQ(run.err, "tunemill: empty.ntz: empty note file\n") << format;
    EXPECT_FALSE(fs::exists("out")) << format;
  }
  // 116 and 120 are heard but beyond MIDI; 120 is beyond MusicXML's octaves too.
  WriteWholeFile("high.ntz", "\x74\x74\x78\x39");
  // Equal neighbours form one group, so 116, 116, 120 are two groups, not three notes. Code 115 is
  // MIDI note 127, the highest there is.
  EXPECT_EQ(RunTunemill({"export", "midi", "high.ntz", "-o", "high.mid"}).err,
            "tunemill: high.ntz: 2 groups above MIDI note 127 (code 115) written as silence\n");
  EXPECT_EQ(RunTunemill({"export", "musicxml", "high.ntz", "-o", "high.musicxml"}).err,
            "tunemill: high.ntz: 1 group above octave 9, which MusicXML cannot spell, written as "
            "silence\n");
  EXPECT_EQ(RunTunemill({"export", "beep", "high.ntz", "-o", "high.sh"}).err, "");
  // A script written to a named file must be executable by its owner; the run to standard output
  // below must leave the mode alone.
  EXPECT_NE(fs::status("high.sh").permissions() & fs::perms::owner_exec, fs::perms::none);
  // Standard output keeps the mode of whatever it is.
  ASSERT_EQ(RunCommand({"sh", "-c", "umask 022; \"$0\" export beep high.ntz -o - > out.sh",
                        TUNEMILL_BINARY})
                .status,
            0);
  EXPECT_EQ(fs::status("out.sh").permissions() & fs::perms::owner_exec, fs::perms::none);
  // t.scn does not exist, yet the status is 2 and not 1: the option itself is refused for this
  // format.
  EXPECT_EQ(RunTunemill({"export", "midi", "--title", "t.scn", "high.ntz", "-o", "x.mid"}).status,
            2);
}

TEST(ArduinoExport, SaysWhatAnUnoCannotPlayOrHold) {
  TempDir folder;
  // Codes 0 to 11 lie below the 31 Hz of tone(); 116 and 120 are played.
  WriteWholeFile("low.ntz", std::string("\x0b\x0b\x00\x74\x78\x39", 6));
  TunemillRun low = RunTunemill({"export", "arduino", "low.ntz", "-o", "low.ino"});
  EXPECT_EQ(low.status, 0);
  EXPECT_EQ(low.err,
            "tunemill: low.ntz: 2 groups below 31 Hz, which tone() cannot play, written as "
            "silence\n");
  // Both silent groups merge into one entry: 3 slots of 31 ms are 93 ms at frequency 0. Each later
  // code lasts one slot.
  EXPECT_NE(ReadWholeFile("low.ino").find("{0, 93}, {13311, 31}, {16744, 31}, {439, 31},"),
            std::string::npos);

  // At the limit, silence; one entry more, a notice, and the sketch still written for a
  // board with more flash.
  std::string notes;
  // The codes alternate between 48 and 49 so that no two neighbours merge and each note takes an
  // entry of its own.
  for (size_t i = 0; i < kUnoTableBytes / kMelodyEntryBytes; ++i)
    notes += static_cast<char>(48 + i % 2);
  WriteWholeFile("full.ntz", notes);
  EXPECT_EQ(RunTunemill({"export", "arduino", "full.ntz", "-o", "full.ino"}).err, "");
  // The prefix keeps the alternation going, so both of its codes add an entry: 2 entries of 4
  // bytes raise 28672 to 28680.
  WriteWholeFile("over.ntz", "\x30\x31" + notes);
  TunemillRun over = RunTunemill({"export", "arduino", "over.ntz", "-o", "over.ino"});
  EXPECT_EQ(over.status, 0);
  EXPECT_EQ(over.err,
            "tunemill: over.ntz: the melody table takes 28680 bytes, more than the 28672 that "
            "fit beside the sketch in an Arduino Uno's flash\n");
  EXPECT_TRUE(fs::exists("over.ino"));
}

TEST(ArduinoExport, TakesAPinAndATitleAndRefusesThemElsewhere) {
  TempDir folder;
  WriteWholeFile("a.ntz", "\x39");
  // 4 + 1916 = 1920 bytes, the least a title screen may have.
  WriteWholeFile("a.scn", "Lied" + std::string(1916, ' '));
  // The leading zero must not survive: 013 in the sketch would be an octal literal, 11 to the
  // compiler.
  TunemillRun run = RunTunemill(
      {"export", "arduino", "a.ntz", "-o", "a.ino", "--pin", "013", "--title", "a.scn"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string sketch = ReadWholeFile("a.ino");
  // The title's trailing spaces are gone, as the line break follows "Lied" directly.
  EXPECT_NE(sketch.find("\n   Lied\n */\n"), std::string::npos) << sketch;
  EXPECT_NE(sketch.find("const uint8_t kSpeakerPin = 13;"), std::string::npos);
  // The comma operator runs the export first and then yields the name to read. Without --pin the
  // sketch uses pin 8.
  EXPECT_NE(ReadWholeFile((RunTunemill({"export", "arduino", "a.ntz", "-o", "b.ino"}), "b.ino"))
                .find("kSpeakerPin = 8;"),
            std::string::npos);

  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"export", "beep", "a.ntz", "-o", "x", "--pin", "8"}, "export beep takes no --pin"},
      {{"export", "arduino", "a.ntz", "-o", "x", "--pin", "70"}, "--pin: Value 70 not in range"},
      {{"export", "arduino", "a.ntz", "-o", "x", "--pin", "-1"}, "--pin: Value -1 not in range"},
      {{"export", "arduino", "a.ntz", "-o", "x", "--pin", "D8"}, "'D8' is not a whole number"},
  };
  for (const Case& c : cases) {
    TunemillRun refused = RunTunemill(c.args);
    EXPECT_EQ(refused.status, 2) << c.error;
    // Searched for, not compared whole, so that the check rests on the reason alone and not on the
    // text around it.
    EXPECT_NE(refused.err.find(c.error), std::string::npos) << refused.err;
  }
  // A short title screen is the same failure as for the menus' formats: no sketch.
  WriteWholeFile("short.scn", "Lied");
  TunemillRun short_title =
      RunTunemill({"export", "arduino", "a.ntz", "-o", "x.ino", "--title", "short.scn"});
  // Status 1, not 2: the command line is right and the file it names is at fault.
  EXPECT_EQ(short_title.status, 1);
  EXPECT_EQ(short_title.err,
            "tunemill: short.scn: not a title screen: it has fewer than 1920 bytes\n");
  EXPECT_FALSE(fs::exists("x.ino"));
}

}  // namespace
