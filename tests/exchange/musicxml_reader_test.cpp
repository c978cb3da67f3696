/*
 * Builds scores as strings, reads them with ReadMusicXml and compares the slots, folded into
 * (code, slots) runs, or the fault with its place. Read and RunsOf do that folding for the table
 * tests, so a success is an empty string plus runs and a refusal is one line of text. Further
 * tests cover the zip container and reading back ExportMusicXml's output. The ChordRules tests
 * send the same music through the MIDI import as well and require equal slots from both paths.
 */
#include "exchange/musicxml_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "exchange/midi_builder.h"
#include "exchange/midi_file.h"
#include "exchange/midi_notes.h"
#include "exchange/musicxml.h"
#include "exchange/musicxml_builder.h"
#include "support/zip_builder.h"

namespace {

using namespace musicxml_builder;
using Runs = std::vector<std::pair<int, int>>;  // (code, slots); at 120 a quarter is 16 slots

// Folds equal neighbours together: slots 48, 48, 143 become {48, 2}, {143, 1}, and no slots give
// no runs. Two notes of one pitch with no rest between them would look like one, so the gaps
// between repeated notes matter in the expected runs. Inside this file's namespace the name Runs
// means this list type, even where a test also opens midi_builder, whose function of that name has
// to be qualified.
Runs RunsOf(const std::vector<uint8_t>& slots) {
  Runs runs;
  for (uint8_t code : slots) {
    if (runs.empty() || runs.back().first != code) runs.push_back({code, 0});
    ++runs.back().second;
  }
  return runs;
}

// The runs, or the fault as "line:column: reason".
std::string Read(const std::string& bytes, Runs& runs, const TuneReadOptions& options = {}) {
  TuneRead read = ReadMusicXml(bytes, options);
  if (!read.ok) {
    // A refused score must not hand back part of a tune. `runs` is left as it was on this path.
    EXPECT_TRUE(read.notes.empty());
    return std::to_string(read.fault.line) + ":" + std::to_string(read.fault.column) + ": " +
           read.fault.reason;
  }
  runs = RunsOf(read.notes);
  return "";
}

// A score that must be accepted and the runs it must sound as. The options come last with a
// default, so a case that needs none can stop after its runs.
struct ScoreCase {
  const char* what;
  std::string score;
  Runs runs;
  TuneReadOptions options = {};
};

// Slot boundaries are rounded from the running total, not note by note. A triplet over one quarter
// of 16 slots ends its notes at 5.33, 10.67 and 16, rounded to 5, 11 and 16, which gives 5, 6 and
// 5 slots with nothing lost at the end.
TEST(MusicXmlImport, PlaysTheScoreAsItSounds) {
  // The backup of 2 returns to the start of the measure, so C4 and D4 of voice 2 lie under the E4
  // of voice 1 and do not follow it.
  const std::string two_voices =
      Divisions(1) + Note("E4", 2, "<voice>1</voice>") + "<backup><duration>2</duration></backup>" +
      Note("C4", 1, "<voice>2</voice>") + Note("D4", 1, "<voice>2</voice>");
  // Has a display position but no pitch, so a part made only of these is passed over when no part
  // is asked for.
  const std::string percussion =
      "<note><unpitched><display-step>C</display-step><display-octave>5</display-octave>"
      "</unpitched><duration>1</duration></note>";
  // A note followed at once by another of its pitch gives up its last slot to a rest: the tied C4
  // of 2 + 1 quarters is 47 slots and a rest, not 48. Jumps replay measures: in D.S. al Fine the
  // Fine is passed the first time and ends the tune only after the jump back to the segno. A
  // dotted half at 40 is 3 * 40 = 120 quarters a minute. C9 is code 108, plus 24 is 132, an octave
  // down is 120.
  const ScoreCase cases[] = {
      {"<divisions> changing in the middle",
       Score({Divisions(1) + Note("C4", 1), Divisions(4) + Note("D4", 2) + Note("E4", 2)}),
       {{48, 16}, {50, 8}, {52, 8}}},
      {"<backup> into a second voice: the first voice by default", Score({two_voices}), {{52, 32}}},
      {"--voice 2", Score({two_voices}), {{48, 16}, {50, 16}}, {.voice = "2"}},
      {"--voice all --chords bottom",
       Score({two_voices}),
       {{48, 16}, {50, 16}},
       {.voice = "all", .chords = ChordRule::Bottom}},
      {"<forward> leaves a voice's rest",
       Score({Divisions(1) + "<forward><duration>1</duration></forward>" + Note("C4", 1)}),
       {{143, 16}, {48, 16}}},
      {"a tie across the bar line sounds as one note; <tied> alone is only drawn",
       Score({Divisions(1) + Note("C4", 2, "<tie type=\"start\"/>"),
              Note("C4", 1, "<tie type=\"stop\"/>") +
                  Note("C4", 1, "<notations><tied type=\"start\"/></notations>"),
              Note("C4", 1, "<notations><tied type=\"stop\"/></notations>")}),
       {{48, 47}, {143, 1}, {48, 15}, {143, 1}, {48, 16}}},
      {"a triplet by its durations, by the running total",
       Score({Divisions(3) +
              Note("C4", 1,
                   "<time-modification><actual-notes>3</actual-notes>"
                   "<normal-notes>2</normal-notes></time-modification>") +
              Note("D4", 1) + Note("E4", 1)}),
       {{48, 5}, {50, 6}, {52, 5}}},
      {"a chord: the highest, or by the rule",
       Score(
           {Divisions(1) + Note("C4", 1) + Note("E4", 1, "<chord/>") + Note("G4", 1, "<chord/>")}),
       {{55, 16}}},
      {"a measure rest and a rest",
       Score({Divisions(1) + "<note><rest measure=\"yes\"/><duration>2</duration></note>",
              Rest(1) + Note("A4", 1)}),
       {{143, 48}, {57, 16}}},
      {"first and second endings",
       Score({Divisions(1) + Barline("left", "<repeat direction=\"forward\"/>") + Note("C4", 1),
              Barline("left", "<ending number=\"1\" type=\"start\"/>") + Note("D4", 1) +
                  Barline("right",
                          "<ending number=\"1\" type=\"stop\"/><repeat direction=\"backward\"/>"),
              Barline("left", "<ending number=\"2\" type=\"start\"/>") + Note("E4", 1) +
                  Barline("right", "<ending number=\"2\" type=\"discontinue\"/>"),
              Note("F4", 1)}),
       {{48, 16}, {50, 16}, {48, 16}, {52, 16}, {53, 16}}},
      {"an ending for two times through and one for the third",
       Score(
           {Divisions(1) + Note("C4", 1),
            Barline("left", "<ending number=\"1, 2\" type=\"start\"/>") + Note("D4", 1) +
                Barline("right",
                        "<ending number=\"1, 2\" type=\"stop\"/><repeat direction=\"backward\"/>"),
            Barline("left", "<ending number=\"3\" type=\"start\"/>") + Note("E4", 1) +
                Barline("right", "<ending number=\"3\" type=\"stop\"/>")}),
       {{48, 16}, {50, 16}, {48, 16}, {50, 16}, {48, 16}, {52, 16}}},
      {"D.S. al Fine",
       Score({Divisions(1) + Note("C4", 1), Sound("segno=\"s1\"") + Note("D4", 1),
              Note("E4", 1) + Sound("fine=\"yes\""), Note("F4", 1) + Sound("dalsegno=\"s1\"")}),
       {{48, 16}, {50, 16}, {52, 16}, {53, 16}, {50, 16}, {52, 16}}},
      {"D.C. al Coda, the repeats not taken again",
       Score({Divisions(1) + Barline("left", "<repeat direction=\"forward\"/>") + Note("C4", 1) +
                  Barline("right", "<repeat direction=\"backward\"/>"),
              Note("D4", 1) + Sound("tocoda=\"c\""), Note("E4", 1) + Sound("dacapo=\"yes\""),
              Sound("coda=\"c\"") + Note("F4", 1)}),
       {{48, 15}, {143, 1}, {48, 16}, {50, 16}, {52, 16}, {48, 16}, {50, 16}, {53, 16}}},
      {"a B-flat clarinet sounds a tone lower than written",
       Score({"<attributes><divisions>1</divisions><transpose><diatonic>-1</diatonic>"
              "<chromatic>-2</chromatic></transpose></attributes>" +
              Note("D4", 1)}),
       {{48, 16}}},
      {"a percussion part first: the first pitched part is read",
       Parts({{"P1", "Drums", {Divisions(1) + percussion}},
              {"P2", "Flute", {Divisions(1) + Note("A4", 1)}}}),
       {{57, 16}}},
      {"--part by name",
       Parts({{"P1", "Oboe", {Divisions(1) + Note("C4", 1)}},
              {"P2", "Flute", {Divisions(1) + Note("A4", 1)}}}),
       {{57, 16}},
       {.part = "flute"}},
      {"--part by number",
       Parts({{"P1", "Oboe", {Divisions(1) + Note("C4", 1)}},
              {"P2", "Flute", {Divisions(1) + Note("A4", 1)}}}),
       {{57, 16}},
       {.part = "2"}},
      {"a grace note takes no time and is left out; a cue note sounds nothing",
       Score({Divisions(1) +
              "<note><grace/><pitch><step>D</step><octave>4</octave></pitch></note>" +
              Note("C4", 1) + Note("E4", 1, "<cue/>") + Note("C4", 1)}),
       {{48, 16}, {143, 16}, {48, 16}}},
      {"tempo from <sound>, changing in the measure; <metronome> where no <sound> is",
       Score({Divisions(1) + Note("C4", 1) + Sound("tempo=\"60\"") + Note("D4", 1),
              "<direction><direction-type><metronome><beat-unit>half</beat-unit>"
              "<beat-unit-dot/><per-minute>40</per-minute></metronome></direction-type>"
              "</direction>" +
                  Note("E4", 1)}),
       {{48, 16}, {50, 32}, {52, 16}}},
      {"--transpose and notes moved by octaves",
       Score({Divisions(1) + Note("C9", 1)}),
       {{120, 16}},
       {.transpose_semitones = 24}},
      {"timewise",
       "<score-timewise><part-list><score-part id=\"P1\"/></part-list>"
       "<measure number=\"1\"><part id=\"P1\">" +
           Divisions(1) + Note("C4", 1) +
           "</part></measure><measure number=\"2\"><part id=\"P1\">" + Note("D4", 1) +
           "</part></measure></score-timewise>",
       {{48, 16}, {50, 16}}},
  };
  for (const ScoreCase& c : cases) {
    Runs runs;
    // The empty string means the score was read. A fault would appear here with its line, column
    // and reason.
    EXPECT_EQ(Read(c.score, runs, c.options), "") << c.what;
    EXPECT_EQ(runs, c.runs) << c.what;
  }
}

// Faults in the XML or in an element carry the place they were found at. Those about the choice of
// part or voice, or about the tune as a whole, belong to no single place and read 0:0.
TEST(MusicXmlImport, RefusesWithThePlaceAndOneReason) {
  const std::string flute = Score({Divisions(1) + Note("C4", 1)});
  const std::string drums_and_flute =
      Parts({{"P1", "Drums", {Divisions(1) + "<note><unpitched/><duration>1</duration></note>"}},
             {"P2", "Flute", {Divisions(1) + Note("A4", 1)}}});
  struct Case {
    const char* what;
    std::string score;
    std::string fault;
    TuneReadOptions options = {};
  };
  const Case cases[] = {
      {"not well-formed", "<score-partwise>\n  <part-list>\n</score-partwise>",
       "3:3: not well-formed XML: an end tag that does not match its start tag"},
      {"not MusicXML", "<?xml version=\"1.0\"?>\n<html/>",
       "2:1: not a MusicXML score: its root is <html>, not <score-partwise> or <score-timewise>"},
      {"bad divisions",
       "<score-partwise><part id=\"P1\"><measure>\n<attributes><divisions>0"
       "</divisions></attributes></measure></part></score-partwise>",
       "2:13: <divisions> must be a number above 0"},
      {"a note without duration",
       Score({"<note><pitch><step>C</step><octave>4</octave></pitch></note>"}),
       "3:149: <note> without a <duration>"},
      {"a bad step", Score({Note("H4", 1)}), "3:155: a <step> must be one of A to G"},
      {"no such part", flute, "0:0: there is no part 2; the parts are 1 Flute", {.part = "2"}},
      {"no part of the name",
       flute,
       "0:0: there is no part named Oboe; the parts are 1 Flute",
       {.part = "Oboe"}},
      {"a percussion part asked for",
       drums_and_flute,
       "0:0: part 1 (Drums) is percussion, whose notes have no pitch",
       {.part = "1"}},
      {"no such voice",
       flute,
       "0:0: part 1 (Flute) has no notes in voice 3; its voice is 1",
       {.voice = "3"}},
      {"percussion alone",
       Parts({{"P1", "Drums", {"<note><unpitched/><duration>1</duration></note>"}}}),
       "0:0: the score holds only percussion, whose notes have no pitch"},
      {"too long", Score({Divisions(1) + Note("C4", 4000)}),
       "0:0: the tune is 64000 slots long, more than the 62515 of a note file (--cut keeps the "
       "first)"},
  };
  for (const Case& c : cases) {
    Runs runs;
    EXPECT_EQ(Read(c.score, runs, c.options), c.fault) << c.what;
  }
  Runs runs;
  // The score refused above as too long, 4000 * 16 = 64000 slots, is accepted once cutting is
  // allowed.
  EXPECT_EQ(Read(Score({Divisions(1) + Note("C4", 4000)}), runs, {.cut = true}), "");
  // The parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(runs, (Runs{{48, 62515}}));
}

TEST(MusicXmlImport, ReadsTheCompressedContainer) {
  const std::string score = Score({Divisions(1) + Note("A4", 1)});
  // The first rootfile is a picture, and the score comes second without a media type, so taking
  // the first entry listed would fail. The picture is not even in the archives built below.
  const std::string container =
      "<?xml version=\"1.0\"?><container><rootfiles>"
      "<rootfile full-path=\"cover.png\" media-type=\"image/png\"/>"
      "<rootfile full-path=\"music/tune.xml\"/></rootfiles></container>";
  const std::string mxl = ZipOf({{"mimetype", "application/vnd.recordare.musicxml"},
                                 {"META-INF/container.xml", container},
                                 {"music/tune.xml", score}});
  // Detection has to accept both forms a score comes in, the zip archive and the plain XML.
  EXPECT_TRUE(LooksLikeMusicXml(mxl));
  EXPECT_TRUE(LooksLikeMusicXml(score));
  // Without a mimetype entry, as several programs write it.
  const std::string bare =
      ZipOf({{"META-INF/container.xml", container}, {"music/tune.xml", score}});
  EXPECT_TRUE(LooksLikeMusicXml(bare));
  // Being a zip archive or being XML is not enough: another program's archive and an HTML root are
  // both turned down.
  EXPECT_FALSE(LooksLikeMusicXml(ZipOf({{"word/document.xml", "<w/>"}})));
  EXPECT_FALSE(LooksLikeMusicXml("<?xml version=\"1.0\"?><html/>"));
  for (const std::string& file : {mxl, bare}) {
    Runs runs;
    EXPECT_EQ(Read(file, runs), "");
    EXPECT_EQ(runs, (Runs{{57, 16}}));
  }
  Runs runs;
  // The archive itself is readable here. What is missing is the container file that names the
  // score, and the message says so.
  EXPECT_EQ(Read(ZipOf({{"word/document.xml", "<w/>"}}), runs),
            "0:0: not a compressed MusicXML file: it holds no META-INF/container.xml");
  // The place counts within the unpacked entry, not the archive, so the message names the entry
  // before the reason.
  EXPECT_EQ(Read(ZipOf({{"META-INF/container.xml", container},
                        {"music/tune.xml", "<score-partwise>\n<part"}}),
                 runs),
            "2:5: music/tune.xml: not well-formed XML: a bad start tag");
  // A small archive that unpacks larger than any score is refused before it is unpacked.
  const std::string zeros(size_t{65} << 20, '0');
  // The zeros are 65 * 2^20 = 68157440 bytes once unpacked. The refusal names the entry and has no
  // place, since no XML was looked at.
  EXPECT_EQ(Read(ZipOf({{"META-INF/container.xml", container}, {"music/tune.xml", zeros}}), runs),
            "0:0: music/tune.xml is too large to unpack");
  // Has the signature of a zip entry but no archive behind it. Only the start of the message is
  // compared, which leaves the detail after the colon free to change.
  EXPECT_TRUE(Read(std::string("PK\x03\x04", 4) + "garbage", runs)
                  .starts_with("0:0: not a compressed MusicXML file: "));
}

// Our own export, read back, gives the note file.
TEST(MusicXmlImport, ReadsOurExportBack) {
  std::vector<uint8_t> tune;
  // Takes every seventh code up to 119, four above the highest that MIDI holds. Groups last from 1
  // to 37 slots, so many lengths are not a plain note value and have to survive being written as a
  // score.
  for (int code = 0; code <= 119; code += 7) {
    tune.insert(tune.end(), 1 + code % 37, static_cast<uint8_t>(code));
    // Codes 0, 21, 42, 63, 84 and 105 are followed by 1 to 5 rests, so some notes meet directly
    // and others across a gap. The tune ends on a note.
    if (code % 3 == 0) tune.insert(tune.end(), 1 + code % 5, 143);
  }
  // The third tune begins and ends with rests: the 5 in front must come back, the 3 behind must
  // not. Each tune holds a note, so stripping the rests from its end stops before the vector is
  // empty.
  for (const std::vector<uint8_t>& notes :
       {tune, std::vector<uint8_t>{60}, midi_builder::Runs({{143, 5}, {57, 40}, {143, 3}})}) {
    // Writes the score with the exact option and reads it with default options, so its slots must
    // follow from what the text says.
    TuneRead read = ReadMusicXml(ExportMusicXml(notes, "tune", {.exact = true}).text, {});
    EXPECT_TRUE(read.ok) << read.fault.reason;
    // The rests after the last note in the last bar are the bar's filling, which the export
    // writes and the import leaves out: the tune reads back to its last note.
    std::vector<uint8_t> expected = notes;
    while (expected.back() == 143) expected.pop_back();
    EXPECT_EQ(read.notes, expected);
  }
}

// The same music as a MIDI file and as a score: a low C held under E and then G.
TEST(ChordRules, GiveTheSameVoiceFromMidiAndMusicXml) {
  using namespace midi_builder;
  // At 96 ticks a quarter, 192 ticks are 32 slots. The C is released only after both upper notes,
  // at tick 384, so it sounds for all 64 slots.
  const std::string midi =
      File(0, 96,
           {At(0, On(0, 60)) + At(0, On(0, 64)) + At(192, Off(0, 64)) + At(0, On(0, 67)) +
            At(192, Off(0, 67)) + At(0, Off(0, 60)) + At(0, kEndOfTrack)});
  // The same lengths in quarters: 4 for the C and 2 each for E and G. The backup of 4 puts the
  // second voice on top of the first, so reading it needs voice "all".
  const std::string score =
      Score({Divisions(1) + Note("C4", 4, "<voice>1</voice>") +
             "<backup><duration>4</duration></backup>" + Note("E4", 2, "<voice>2</voice>") +
             Note("G4", 2, "<voice>2</voice>")});
  struct Case {
    ChordRule rule;
    Runs runs;
  };
  // Top and Newest agree here because each new upper note is also the highest one sounding. The
  // arpeggio's runs are left empty and filled in below, as they alternate slot by slot.
  const Case cases[] = {
      {ChordRule::Top, {{52, 32}, {55, 32}}},
      {ChordRule::Bottom, {{48, 64}}},
      {ChordRule::Newest, {{52, 32}, {55, 32}}},
      {ChordRule::Arpeggio, {}},
  };
  for (const Case& c : cases) {
    MidiSong song;
    ASSERT_EQ(ParseMidiFile(midi, song), "");
    MidiImport from_midi = ImportMidi(song, {.one_voice = {.chords = c.rule}});
    TuneRead from_score = ReadMusicXml(score, {.voice = "all", .chords = c.rule});
    // Compares the two imports with each other first, so a difference between the formats shows
    // apart from a rule that is wrong in both.
    EXPECT_EQ(from_midi.notes, from_score.notes) << static_cast<int>(c.rule);
    Runs expected = c.runs;
    // With no length set, each note gets one slot at a time. Two held notes over 32 slots make 16
    // pairs, first C and E, then C and G, with the C leading both times.
    if (c.rule == ChordRule::Arpeggio) {
      for (int i = 0; i < 16; ++i) expected.insert(expected.end(), {{48, 1}, {52, 1}});
      for (int i = 0; i < 16; ++i) expected.insert(expected.end(), {{48, 1}, {55, 1}});
    }
    EXPECT_EQ(RunsOf(from_score.notes), expected) << static_cast<int>(c.rule);
  }
}

// With arpeggio every note of each chord sounds within the chord's span, lowest first.
TEST(ChordRules, ArpeggioSoundsEveryChordNoteInOrder) {
  using namespace midi_builder;
  // Chords are MIDI keys from low to high, the order in which they must first be heard, because
  // the lists are compared directly at the end.
  const std::vector<std::vector<int>> chords = {
      {60, 64, 67}, {62, 65, 69, 72}, {59, 62}, {55, 60, 64, 67, 72}, {57, 60, 64}};
  std::string events;
  // Two divisions a quarter make a duration of 3 one and a half quarters, 24 slots, the same as
  // the 144 ticks used for MIDI.
  std::string measures = Divisions(2);
  for (const std::vector<int>& chord : chords) {
    for (size_t i = 0; i < chord.size(); ++i) {
      events += At(0, On(0, chord[i]));
      // Spells a key as a note name: 59 is index 11, B, in octave 59 / 12 - 1 = 3. The question
      // marks stand at the black keys, so a chord added above may use white keys only.
      measures +=
          Note(std::string(1, "C?D?EF?G?A?B"[chord[i] % 12]) + std::to_string(chord[i] / 12 - 1), 3,
               i == 0 ? "" : "<chord/>");
    }
    // Only the first note-off carries the 144 ticks. The others follow at the same tick, and the
    // next chord starts there too.
    for (size_t i = 0; i < chord.size(); ++i) events += At(i == 0 ? 144 : 0, Off(0, chord[i]));
  }
  MidiSong song;
  ASSERT_EQ(ParseMidiFile(File(0, 96, {events + At(0, kEndOfTrack)}), song), "");
  // The largest chord has 5 notes, which at 3 slots each need 15 of the 24 slots. A turn of 5
  // slots would need 25, and its last note would not be heard.
  for (int turn : {1, 2, 3}) {
    const OneVoiceOptions options = {.chords = ChordRule::Arpeggio, .arpeggio_slots = turn};
    const std::vector<uint8_t> from_midi = ImportMidi(song, {.one_voice = options}).notes;
    const std::vector<uint8_t> from_score =
        ReadMusicXml(Score({measures}), {.chords = ChordRule::Arpeggio, .arpeggio_slots = turn})
            .notes;
    EXPECT_EQ(from_midi, from_score) << turn;
    // Stops the test on a wrong length, because the loops below index the slots without checking.
    ASSERT_EQ(from_score.size(), chords.size() * 24) << turn;
    for (size_t c = 0; c < chords.size(); ++c) {
      std::vector<int> first_heard;
      for (size_t slot = c * 24; slot < (c + 1) * 24; ++slot) {
        // Back from code to MIDI key, to match the lists of chords. A rest would become 155, which
        // is in no chord, and so fail the comparison.
        const int code = from_score[slot] + 12;
        // Keeps only the first time a key is heard, so later turns of the arpeggio add nothing: C
        // E G C E G gives C E G.
        if (std::find(first_heard.begin(), first_heard.end(), code) == first_heard.end()) {
          first_heard.push_back(code);
        }
      }
      // Checks both that no note of the chord is missing and that the notes enter from the lowest
      // up.
      EXPECT_EQ(first_heard, chords[c]) << "chord " << c << ", " << turn << " slots a note";
    }
  }
}

}  // namespace
