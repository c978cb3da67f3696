/*
 * Checks that the beat of a tune can be recovered from its bare slots and that each export format
 * writes the tune at that beat. Known tunes are written as RTTTL, PLAY or MIDI text, imported into
 * slots, grouped, and passed to FindBeat and NotesAtBeat, whose results are compared with the
 * tune's own values. Further tests feed in uneven timing, settings given by hand and a tune
 * without a beat, to pin down when notes are moved and when the plain slot grid is kept. Ticks are
 * 48 to the quarter throughout.
 */
#include "exchange/tune_beat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/abc_writer.h"
#include "exchange/midi_file.h"
#include "exchange/midi_notes.h"
#include "exchange/musicxml.h"
#include "exchange/play_reader.h"
#include "exchange/play_strings.h"
#include "exchange/rtttl_reader.h"
#include "exchange/rtttl_writer.h"
#include "exchange/text_tune.h"
#include "support/written_tunes.h"

namespace {

using namespace written_tunes;

// The count of dropped notes is not handed on; callers get the groups alone.
std::vector<NoteGroup> Groups(const std::vector<uint8_t>& notes) {
  int dropped = 0;
  return GroupsOf(notes, kHighestAudibleCode, dropped);
}

std::vector<uint8_t> FromRtttl(const std::string& line) {
  TextProblem problem;
  std::optional<std::vector<TextNote>> read = ReadRtttl(line, "", problem);
  // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is recorded here
  // and the return below keeps the empty optional from being dereferenced.
  EXPECT_TRUE(read) << problem.reason;
  if (!read) return {};
  int64_t lost = 0;
  return NoteFileOf(*read, 62515, lost);
}

std::vector<uint8_t> FromPlay(const std::string& text) {
  PlayImport read = ImportPlayStrings(text);
  // A reported error fails the test but does not stop it; the caller goes on with whatever notes
  // came back.
  EXPECT_EQ(read.error, "");
  return read.notes;
}

std::vector<uint8_t> FromMidi(const std::string& bytes) {
  MidiSong song;
  EXPECT_EQ(ParseMidiFile(bytes, song), "");
  MidiImport read = ImportMidi(song, {});
  EXPECT_EQ(read.error, "");
  return read.notes;
}

// The written notes as the beat should give them back: a code and ticks each.
std::vector<std::pair<int, int64_t>> Expected(const WrittenTune& tune) {
  std::vector<std::pair<int, int64_t>> notes;
  for (const WrittenNote& note : Melody(tune.melody)) {
    // A tune found at a multiple of its tempo has its values shortened by the same factor. With a
    // factor of 2, an eighth of 24 ticks is expected as 12, a sixteenth.
    notes.emplace_back(note.code, int64_t{note.Ticks()} / FoundDivisionFactor(tune));
  }
  return notes;
}

std::vector<std::pair<int, int64_t>> Written(const BeatNotes& at_beat) {
  std::vector<std::pair<int, int64_t>> notes;
  for (const BeatNote& note : at_beat.notes) notes.emplace_back(note.code, note.tick_count);
  return notes;
}

// The (duration, dotted) of every note of an RTTTL line, its defaults applied.
std::vector<std::string> RtttlValues(const std::string& line, int& tempo) {
  const size_t first = line.find(':');
  const size_t second = line.find(':', first + 1);
  const std::string defaults = line.substr(first + 1, second - first - 1);
  // Relies on the defaults starting with "d=": in "d=8,o=5,b=125" the first comma is at 3, so one
  // character, "8", is taken from position 2.
  const std::string duration = defaults.substr(2, defaults.find(',') - 2);
  tempo = std::stoi(defaults.substr(defaults.find("b=") + 2));
  std::vector<std::string> values;
  std::stringstream notes(line.substr(second + 1));
  for (std::string note; std::getline(notes, note, ',');) {
    // Only leading digits are a duration; in "c5" the digit is the octave, so the position is 0
    // and the default applies. The last piece still carries the line's newline, which neither this
    // nor the dot search minds.
    size_t digits = note.find_first_not_of("0123456789");
    std::string value = digits == 0 ? duration : note.substr(0, digits);
    if (note.find('.') != std::string::npos) value += '.';
    values.push_back(value);
  }
  return values;
}

// The RTTTL values of the notes as found: "8", "4." ...
std::vector<std::string> WrittenValues(const WrittenTune& tune) {
  std::vector<std::string> values;
  for (const WrittenNote& note : Melody(tune.melody)) {
    // The factor multiplies here where Expected divides, because a larger division is a shorter
    // note: 8 with a factor of 2 becomes 16.
    values.push_back(std::to_string(note.division * FoundDivisionFactor(tune)) +
                     (note.dotted ? "." : ""));
  }
  return values;
}

TEST(TuneBeat, FindsTheTempoAndValuesATuneWasWrittenWith) {
  for (const WrittenTune& tune : TuneTable()) {
    struct Import {
      const char* format;
      std::vector<uint8_t> notes;
    };
    std::vector<Import> imports;
    // Each format gets only the tunes it can hold: RTTTL has no triplets, and PLAY has a highest
    // tempo. MIDI takes them all.
    if (!tune.HasTriplets()) imports.push_back({"rtttl", FromRtttl(RtttlOf(tune))});
    if (tune.tempo_bpm <= kHighestPlayTempo) imports.push_back({"play", FromPlay(PlayOf(tune))});
    imports.push_back({"midi", FromMidi(MidiOf(tune))});
    for (const Import& import : imports) {
      const std::string what = std::string(tune.what) + " from " + import.format;
      const std::vector<NoteGroup> groups = Groups(import.notes);
      const TuneBeat beat = FindBeat(groups);
      EXPECT_TRUE(beat.found) << what;
      EXPECT_TRUE(beat.exact) << what;
      EXPECT_EQ(beat.tempo_bpm, FoundTempo(tune)) << what;
      // Below half a slot, rounding a grid point to the nearest slot gives back the slot the note
      // came from, which is what makes the round trip below possible.
      EXPECT_LT(beat.worst_offset_slots, 0.5) << what;
      const BeatNotes at_beat = NotesAtBeat(groups, beat);
      EXPECT_EQ(Written(at_beat), Expected(tune)) << what;
      EXPECT_EQ(at_beat.moved_count, 0) << what;
      // The way back: notes at the beat must give the imported bytes again, slot for slot.
      EXPECT_EQ(NoteFileAtBeat(at_beat.notes, beat.tempo_bpm), import.notes) << what;
      // Above 240 a minute the bars are not the meter's: the values are half as long.
      if (tune.tempo_bpm <= 240) {
        EXPECT_EQ(beat.meter, (Meter{tune.beats, tune.beat_type})) << what;
        EXPECT_EQ(beat.pickup_ticks, 0) << what;
      }
    }
  }
}

TEST(TuneBeat, EachFormatWritesItBackAsItWasWritten) {
  for (const WrittenTune& tune : TuneTable()) {
    {
      // MIDI: the tempo of the tune as found, its meter, and the same notes.
      const std::vector<uint8_t> notes = FromMidi(MidiOf(tune));
      const MidiExport exported = ExportMidi(notes, "tune");
      EXPECT_TRUE(exported.at_beat) << tune.what;
      MidiSong song;
      ASSERT_EQ(ParseMidiFile(exported.bytes, song), "");
      // Asserted, not expected, because the next check reads the first tempo.
      ASSERT_EQ(song.tempos.size(), 1u);
      // MIDI stores the tempo as microseconds per quarter, so 180 a minute is 333333 after
      // rounding.
      EXPECT_EQ(song.tempos[0].us_per_quarter, std::lround(60e6 / FoundTempo(tune))) << tune.what;
      EXPECT_EQ(FromMidi(exported.bytes), notes) << tune.what;
    }
    if (!tune.HasTriplets()) {
      const std::string line = RtttlOf(tune);
      const std::vector<uint8_t> notes = FromRtttl(line);
      const RtttlExport exported = ExportRtttl(notes, "tune");
      EXPECT_TRUE(exported.at_beat) << tune.what;
      EXPECT_EQ(exported.beat_notice, "") << tune.what;
      int tempo = 0;
      // Durations are compared with the defaults applied, so the writer may choose its default
      // duration freely. The call also fills tempo, which is checked after it.
      EXPECT_EQ(RtttlValues(exported.line, tempo), WrittenValues(tune))
          << tune.what << ": " << exported.line;
      EXPECT_EQ(tempo, FoundTempo(tune)) << tune.what;
      EXPECT_EQ(FromRtttl(exported.line), notes) << tune.what << ": " << exported.line;
    }
    if (tune.tempo_bpm <= kHighestPlayTempo) {
      const std::vector<uint8_t> notes = FromPlay(PlayOf(tune));
      const PlayExport exported = ExportPlayStrings(notes);
      ASSERT_EQ(exported.strings.size(), 1u) << tune.what;
      EXPECT_TRUE(exported.at_beat) << tune.what;
      // The "ML" directly after the number makes the match complete: without it, T12 would also
      // accept T120. ML is PLAY's legato, where a note sounds for its full length.
      EXPECT_TRUE(exported.strings[0].starts_with("T" + std::to_string(tune.tempo_bpm) + "ML"))
          << tune.what << ": " << exported.strings[0];
      EXPECT_EQ(FromPlay(PlayStringsText(exported.strings)), notes) << exported.strings[0];
    }
  }
}

}  // namespace

namespace {

// The written values of a score's notes, a note's tied pieces taken together, in quarters.
std::vector<double> ScoreValues(const std::string& text) {
  pugi::xml_document score;
  EXPECT_TRUE(score.load_string(text.c_str()));
  const pugi::xml_node part = score.child("score-partwise").child("part");
  // The number of duration units in a quarter, read from the first measure and used for the whole
  // score. With 48 of them, a duration of 24 is 0.5 quarters.
  const double divisions =
      part.child("measure").child("attributes").child("divisions").text().as_double();
  std::vector<double> values;
  // Kept outside the measure loop so that a tie across a bar line still joins its two pieces.
  bool tied = false;
  for (pugi::xml_node measure : part.children("measure")) {
    for (pugi::xml_node note : measure.children("note")) {
      const double quarters = note.child("duration").text().as_double() / divisions;
      if (tied) {
        // The list cannot be empty here, since tied is set only after a note has been added. Rests
        // are note elements too, so they get entries of their own.
        values.back() += quarters;
      } else {
        values.push_back(quarters);
      }
      // Cleared after each piece and set again only by a "start", so a middle piece with both a
      // stop and a start carries the chain on, and a last piece ends it.
      tied = false;
      for (pugi::xml_node tie : note.children("tie")) {
        tied = tied || std::string(tie.attribute("type").value()) == "start";
      }
    }
  }
  return values;
}

TEST(TuneBeat, WritesARecordingOfUnevenTimingInItsWrittenValues) {
  for (const WrittenTune& tune : TuneTable()) {
    // Timing that varies by 40 ms leaves a note on its grid point only when the grid's points
    // lie more than twice that apart; a grid of triplets and plain values lies closer.
    int shortest_ticks = 192;
    for (const WrittenNote& note : Melody(tune.melody)) {
      shortest_ticks = std::min(shortest_ticks, note.Ticks());
    }
    // A tick lasts 60000 / 48 / tempo = 1250 / tempo ms. At 180 a minute an eighth of 24 ticks
    // lasts 166 ms and is tested; a sixteenth lasts 83 ms and the tune is skipped.
    if (shortest_ticks * 1250 / tune.tempo_bpm < 100 || tune.HasTriplets()) continue;
    const std::vector<uint8_t> played = Played(tune, 40);
    const MusicXmlExport score = ExportMusicXml(played, "played");
    EXPECT_NE(score.beat_notice, "") << tune.what;
    std::vector<double> values = ScoreValues(score.text);
    std::vector<double> written;
    for (const WrittenNote& note : Melody(tune.melody)) {
      // Without triplets these are binary fractions such as 0.5 or 1.5, which doubles hold
      // exactly, so the comparison below can use ==.
      written.push_back(note.Ticks() / 48.0 / FoundDivisionFactor(tune));
    }
    // The moment of silence before the first key is no part of the tune, nor are the rests
    // that fill its last bar.
    if (values.size() > written.size()) values.erase(values.begin());
    // Keeps values[i] within bounds in the loop below.
    ASSERT_GE(values.size(), written.size()) << tune.what;
    size_t same = 0;
    for (size_t i = 0; i < written.size(); ++i) same += values[i] == written[i] ? 1 : 0;
    // At least 95 in 100 must match, in whole numbers: of 40 notes, two may differ. Notes are
    // compared by position, so one note too many or too few shifts all that follow and fails the
    // test.
    EXPECT_GE(same * 100, written.size() * 95)
        << tune.what << ": " << same << " of " << written.size() << "; " << score.beat_notice;
  }
}

}  // namespace

namespace {

// Neighbouring runs of one code merge into a single stretch of slots; a rest run between them is
// what keeps two strikes apart.
std::vector<uint8_t> Slots(const std::vector<std::pair<int, int>>& runs) {
  std::vector<uint8_t> notes;
  for (auto [code, count] : runs) notes.insert(notes.end(), static_cast<size_t>(count), code);
  return notes;
}

TEST(TuneBeat, ReadsAOneSlotRestBeforeTheSamePitchAsTwoStrikes) {
  // Three eighths of one pitch at 180 as the readers write repeated notes: each but the last
  // a slot short, then a quarter and a half.
  const std::vector<uint8_t> notes =
      Slots({{60, 4}, {143, 1}, {60, 5}, {143, 1}, {60, 5}, {62, 11}, {64, 21}, {65, 11}});
  // An eighth at 180 is 5.33 slots, so the notes start at 0, 5.33, 10.67 and 16, rounded to 0, 5,
  // 11 and 16. The first two eighths therefore take 5 and 6 slots, each including its one-slot
  // rest.
  const std::vector<NoteGroup> groups = Groups(notes);
  const TuneBeat beat = FindBeat(groups);
  EXPECT_EQ(beat.tempo_bpm, 180);
  EXPECT_TRUE(beat.exact);
  const BeatNotes at_beat = NotesAtBeat(groups, beat);
  EXPECT_EQ(Written(at_beat), (std::vector<std::pair<int, int64_t>>{
                                  {60, 24}, {60, 24}, {60, 24}, {62, 48}, {64, 96}, {65, 48}}));
  // The one-slot rests are gone from the beat's notes but must return when slots are made from
  // them.
  EXPECT_EQ(NoteFileAtBeat(at_beat.notes, beat.tempo_bpm), notes);
  // Written as three notes, none tied to the next.
  const std::string abc = ExportAbc(notes, "t").text;
  // Counts over the whole text, header included, so the title must hold neither a "c" nor, for the
  // next check, a "-", which is ABC's tie.
  EXPECT_EQ(std::count(abc.begin(), abc.end(), 'c'), 3) << abc;
  EXPECT_EQ(abc.find('-'), std::string::npos) << abc;
}

TEST(TuneBeat, TakesTheTempoAndMeterGivenByHand) {
  const std::vector<uint8_t> notes = FromRtttl(RtttlOf(TuneTable()[4]));  // 180, 3/4
  const std::vector<NoteGroup> groups = Groups(notes);
  // Half the tune's own tempo: each note keeps its length in time but has half the ticks, so the
  // fit stays exact.
  TuneBeat beat = FindBeat(groups, {.tempo_bpm = 90});
  EXPECT_EQ(beat.tempo_bpm, 90);
  EXPECT_EQ(beat.grid_ticks, 12);  // the eighths are sixteenths
  EXPECT_TRUE(beat.exact);
  // With only the meter given, the tempo is still found from the notes.
  beat = FindBeat(groups, {.meter = {4, 4}});
  EXPECT_EQ(beat.tempo_bpm, 180);
  EXPECT_EQ(beat.meter, (Meter{4, 4}));
  // A tempo that fits no grid of the tune: its nearest sixty-fourths, moved.
  beat = FindBeat(groups, {.tempo_bpm = 97});
  EXPECT_EQ(beat.tempo_bpm, 97);
  EXPECT_FALSE(beat.exact);
  const BeatNotes moved = NotesAtBeat(groups, beat);
  EXPECT_GT(moved.moved_count, 0);
  // A sixty-fourth is 3 ticks, at 97 a minute about 1.24 slots, so the nearest one is at most
  // about 0.62 slots away.
  EXPECT_LT(moved.most_moved_slots, 1.0);
  EXPECT_NE(MovedNotice(moved, beat)
                .find(" moved to the nearest sixty-fourth at 97 a minute, by "
                      "at most 0."),
            std::string::npos)
      << MovedNotice(moved, beat);
  // --exact: the slot grid, whatever the tune.
  beat = FindBeat(groups, {.exact = true});
  // At 240 a minute 6 ticks are a thirty-second, 31.25 ms, which is one slot. Every note then fits
  // exactly, though no beat was found.
  EXPECT_EQ(beat.tempo_bpm, 240);
  EXPECT_EQ(beat.grid_ticks, 6);
  EXPECT_FALSE(beat.found);
  EXPECT_TRUE(beat.exact);
}

TEST(TuneBeat, KeepsTheSlotGridForATuneThatShowsNoBeat) {
  // Uneven lengths that no plain values make.
  const std::vector<uint8_t> notes =
      Slots({{60, 7}, {62, 3}, {64, 11}, {65, 2}, {67, 13}, {69, 5}, {71, 1}, {72, 9}});
  const TuneBeat beat = FindBeat(Groups(notes));
  EXPECT_FALSE(beat.found);
  EXPECT_EQ(beat.tempo_bpm, 240);
  EXPECT_EQ(beat.meter, (Meter{4, 4}));
  EXPECT_TRUE(ExportRtttl(notes, "t").line.starts_with("t:d=32,o=5,b=240:"));
  EXPECT_FALSE(ExportRtttl(notes, "t").at_beat);
  // PLAY's slot grid is at 120 rather than 240, where one slot is a sixty-fourth.
  EXPECT_TRUE(ExportPlayStrings(notes).strings[0].starts_with("T120ML"));
}

TEST(TuneBeat, RtttlAndPlayKeepSlotsWhereTheBeatMovesNotesUnlessToldToQuantize) {
  const std::vector<uint8_t> played = Played(TuneTable()[4], 40);
  const RtttlExport exact = ExportRtttl(played, "t");
  // By default these two formats use the beat only if no note has to move; the same tune without
  // the uneven timing is written at 180.
  EXPECT_FALSE(exact.at_beat);
  EXPECT_TRUE(exact.line.find(",b=240:") != std::string::npos);
  EXPECT_EQ(exact.beat_notice, "");
  const RtttlExport quantized = ExportRtttl(played, "t", {.quantize = true});
  EXPECT_TRUE(quantized.at_beat);
  EXPECT_TRUE(quantized.line.find(",b=180:") != std::string::npos) << quantized.line;
  // Moving notes must be reported; the exact export above moved none and says nothing.
  EXPECT_NE(quantized.beat_notice, "");
  const PlayExport play = ExportPlayStrings(played, {.quantize = true});
  EXPECT_TRUE(play.at_beat);
  EXPECT_TRUE(play.strings[0].starts_with("T180ML")) << play.strings[0];
  EXPECT_TRUE(ExportPlayStrings(played).strings[0].starts_with("T120ML"));
}

TEST(TuneBeat, MusicXmlWritesTheTempoMeterPickupAndTriplets) {
  // The jig without its first note: a pickup of four eighths before 6/8 bars.
  const std::vector<uint8_t> jig =
      FromRtttl("jig:d=8,o=5,b=125:e,4d,b4,4c,e,4d,p,4g,a,4b,g,4a.,4p.,4g,e,4d,b4,4c.,4p.\n");
  pugi::xml_document score;
  ASSERT_TRUE(score.load_string(ExportMusicXml(jig, "jig").text.c_str()));
  const pugi::xml_node first = score.child("score-partwise").child("part").child("measure");
  // MusicXML's way of marking a pickup: measure 0, implicit, so that the first full bar is number
  // 1.
  EXPECT_STREQ(first.attribute("number").value(), "0");
  EXPECT_STREQ(first.attribute("implicit").value(), "yes");
  EXPECT_STREQ(first.child("attributes").child("time").child_value("beats"), "6");
  EXPECT_STREQ(first.child("attributes").child("time").child_value("beat-type"), "8");
  EXPECT_STREQ(first.child("direction").child("sound").attribute("tempo").value(), "125");
  EXPECT_STREQ(
      first.child("direction").child("direction-type").child("metronome").child_value("per-minute"),
      "125");

  // Taken through PLAY because RTTTL cannot write triplets.
  const std::vector<uint8_t> triplets = FromPlay(PlayOf(TuneTable()[8]));
  // Loading again discards the previous tree, so the nodes taken from the jig's score must not be
  // used after this.
  ASSERT_TRUE(score.load_string(ExportMusicXml(triplets, "t").text.c_str()));
  int triplet_count = 0;
  for (pugi::xml_node measure : score.child("score-partwise").child("part").children("measure")) {
    for (pugi::xml_node note : measure.children("note")) {
      if (note.child("time-modification")) {
        ++triplet_count;
        // Three notes in the time of two: a triplet eighth is 16 ticks instead of 24 but is still
        // printed as an eighth.
        EXPECT_STREQ(note.child("time-modification").child_value("actual-notes"), "3");
        EXPECT_STREQ(note.child_value("type"), "eighth");
      }
      EXPECT_FALSE(note.child("tie")) << "no note of this tune needs a tie";
    }
  }
  EXPECT_EQ(triplet_count, 12);
}

}  // namespace
