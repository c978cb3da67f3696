// MusicXML import and the chord rules as a user runs them: exit status, the lines on standard
// error, and the note file written or not.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/run_tunemill.h"
#include "exchange/midi_builder.h"
#include "support/fake_pc.h"
#include "support/zip_builder.h"

namespace {

using namespace midi_builder;
namespace fs = std::filesystem;

// Built from the two ends of the vector, so a code 0 is kept as a byte and does not end the
// string. The result can be compared with a file's bytes or with standard output.
std::string AsText(const std::vector<uint8_t>& notes) {
  return std::string(notes.begin(), notes.end());
}

// A C major triad of a quarter note, then an A, at 120 a quarter.
const std::string kTriadThenA =
    "<?xml version=\"1.0\"?>\n<score-partwise><part-list><score-part id=\"P1\"><part-name>Piano"
    "</part-name></score-part></part-list><part id=\"P1\"><measure number=\"1\">"
    "<attributes><divisions>1</divisions></attributes>"
    "<note><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration></note>"
    "<note><chord/><pitch><step>E</step><octave>4</octave></pitch><duration>1</duration></note>"
    "<note><chord/><pitch><step>G</step><octave>4</octave></pitch><duration>1</duration></note>"
    "<note><pitch><step>A</step><octave>4</octave></pitch><duration>1</duration></note>"
    "</measure></part></score-partwise>\n";

// Takes one score through both ways in, as plain XML and inside a zip container, and through two
// chord rules. The default rule keeps the top note, the arpeggio plays them all.
TEST(MusicXmlImportCommand, WritesTheVoiceAndSaysWhatItLeftOut) {
  TempDir folder;
  WriteWholeFile("triad.musicxml", kTriadThenA);
  TunemillRun run = RunTunemill({"import", "triad.musicxml", "-o", "triad.ntz"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            "tunemill: triad.musicxml: 2 notes were left out: a higher note sounded at once "
            "(--chords)\n");
  // At 120 a quarter lasts half a second, 16 slots of 1/32 s. Of C, E and G (48, 52, 55) the top
  // one stays, which makes the two notes left out; the A is 57.
  EXPECT_EQ(ReadWholeFile("triad.ntz"), AsText(Runs({{55, 16}, {57, 16}})));

  // The container, told by its content whatever its name.
  const std::string container =
      "<container><rootfiles><rootfile full-path=\"s.xml\"/></rootfiles></container>";
  WriteWholeFile("triad.bin",
                 ZipOf({{"META-INF/container.xml", container}, {"s.xml", kTriadThenA}}));
  // With "-o -" the notes go to standard output, so they are compared apart from the message on
  // standard error.
  run = RunTunemill(
      {"import", "triad.bin", "-o", "-", "--chords", "arpeggio", "--arpeggio-slots", "2"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            "tunemill: triad.bin: 1 chord played as an arpeggio, each note 2 slots in turn\n");
  // The chord's 16 slots hold 16 / 2 = 8 steps, so the cycle of three notes is cut after its third
  // E and the A still starts at slot 16.
  EXPECT_EQ(
      run.out,
      AsText(Runs(
          {{48, 2}, {52, 2}, {55, 2}, {48, 2}, {52, 2}, {55, 2}, {48, 2}, {52, 2}, {57, 16}})));
}

TEST(MusicXmlImportCommand, ABadScoreGivesItsPlaceAndNoNoteFile) {
  struct Case {
    std::string name;
    std::string text;
    std::string error;
  };
  // A fault in the XML text is given as line and column: "3:5" is the name in the end tag, after
  // two spaces and "</", and "3:3" is the "<" of the root. The container without its index has no
  // such place, so only the file is named.
  const Case cases[] = {
      {"score.xml", "<score-partwise>\n  <part-list>\n  </part>\n</score-partwise>\n",
       "score.xml:3:5: not well-formed XML: an end tag that does not match its start tag"},
      // Told by the name: the content has no score to tell it by.
      {"page.musicxml", "<?xml version=\"1.0\"?>\n<!-- a page -->\n  <html></html>\n",
       "page.musicxml:3:3: not a MusicXML score: its root is <html>, not <score-partwise> or "
       "<score-timewise>"},
      {"empty.mxl", ZipOf({{"mimetype", "application/vnd.recordare.musicxml"}}),
       "empty.mxl: not a compressed MusicXML file: it holds no META-INF/container.xml"},
  };
  for (const Case& c : cases) {
    // A new folder for each row, so that no row can meet a note file left by another.
    TempDir folder;
    WriteWholeFile(c.name, c.text);
    TunemillRun run = RunTunemill({"import", c.name, "-o", "new.ntz"});
    // A file that cannot be read as a score gives 1; status 2 is for wrong options, as in the last
    // test below.
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(run.err, "tunemill: " + c.error + "\n");
    EXPECT_FALSE(fs::exists("new.ntz")) << c.name;
  }
}

// One MIDI file is imported under three sets of options, so the differences between the rows come
// from the options alone.
TEST(MusicXmlImportCommand, ChordRulesAndLegatoAlsoReadMidi) {
  TempDir folder;
  // Two A's struck one after the other under a held C.
  WriteWholeFile("a.mid",
                 File(0, 96,
                      {At(0, On(0, 60)) + At(0, On(0, 69)) + At(96, Off(0, 69)) + At(0, On(0, 69)) +
                       At(96, Off(0, 69)) + At(0, Off(0, 60)) + At(0, kEndOfTrack)}));
  struct Case {
    std::vector<std::string> options;
    std::vector<uint8_t> notes;
    std::string err;
  };
  const std::string c_left_out =
      "tunemill: a.mid: 1 note was left out: a higher note sounded at once (--chords)\n";
  // Each A lasts 96 ticks, a quarter, so 16 slots. By default the first gives up its last slot to
  // a 143, above hearing, or the two would run together as one note of 32; --legato lets them.
  // With "bottom" the held C (48) fills all 32 slots and both A's are left out.
  const Case cases[] = {
      {{}, Runs({{57, 15}, {143, 1}, {57, 16}}), c_left_out},
      {{"--legato"}, Runs({{57, 32}}), c_left_out},
      {{"--chords", "bottom"},
       Runs({{48, 32}}),
       "tunemill: a.mid: 2 notes were left out: a lower note sounded at once (--chords)\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"import", "a.mid", "-o", "-"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    TunemillRun run = RunTunemill(args);
    EXPECT_EQ(run.status, 0) << run.err;
    // The last argument tells the rows apart in a failure: "-" for the row without options, then
    // "--legato" and "bottom".
    EXPECT_EQ(run.out, AsText(c.notes)) << args.back();
    EXPECT_EQ(run.err, c.err) << args.back();
  }
}

// The input files are good ones, so a refusal can only come from the options. It has to come
// before new.ntz is made.
TEST(MusicXmlImportCommand, RefusesOptionsForOtherFormatsAsUsageErrors) {
  TempDir folder;
  WriteWholeFile("a.mid",
                 File(0, 96, {At(0, On(0, 69)) + At(96, Off(0, 69)) + At(0, kEndOfTrack)}));
  WriteWholeFile("tune.txt", "tune:d=4:a");
  WriteWholeFile("s.musicxml", kTriadThenA);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // An option is refused for three reasons here: the input is of another format, the option it
  // depends on was not given (--arpeggio-slots without --chords arpeggio), or its value is not in
  // the list.
  const Case cases[] = {
      {{"a.mid", "--part", "1"}, "--part is for MusicXML files, and a.mid is read as midi"},
      {{"tune.txt", "--chords", "newest"},
       "--chords is for MIDI, MusicXML and ABC files, and tune.txt is read as rtttl"},
      {{"a.mid", "--arpeggio-slots", "2"}, "--arpeggio-slots is for --chords arpeggio"},
      {{"s.musicxml", "--track", "1"},
       "--track is for MIDI files, and s.musicxml is read as musicxml"},
      {{"s.musicxml", "--chords", "loudest"},
       "--chords: loudest not in {top,bottom,newest,arpeggio}"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"import"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-o", "new.ntz"});
    TunemillRun run = RunTunemill(args);
    EXPECT_EQ(run.status, 2) << c.message;
    // Compares the first line alone, whatever usage text comes after it.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "tunemill: " + c.message);
    EXPECT_FALSE(fs::exists("new.ntz"));
  }
}

}  // namespace
