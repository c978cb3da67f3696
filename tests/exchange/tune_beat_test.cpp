#include "exchange/tune_beat.h"

#include <gtest/gtest.h>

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

std::vector<NoteGroup> Groups(const std::vector<uint8_t>& notes) {
  int dropped = 0;
  return GroupsOf(notes, kHighestAudibleCode, dropped);
}

std::vector<uint8_t> FromRtttl(const std::string& line) {
  TextProblem problem;
  std::optional<std::vector<TextNote>> read = ReadRtttl(line, "", problem);
  EXPECT_TRUE(read) << problem.reason;
  if (!read) return {};
  int64_t lost = 0;
  return NoteFileOf(*read, 62515, lost);
}

std::vector<uint8_t> FromPlay(const std::string& text) {
  PlayImport read = ImportPlayStrings(text);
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
  const std::string duration = defaults.substr(2, defaults.find(',') - 2);
  tempo = std::stoi(defaults.substr(defaults.find("b=") + 2));
  std::vector<std::string> values;
  std::stringstream notes(line.substr(second + 1));
  for (std::string note; std::getline(notes, note, ',');) {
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
      EXPECT_LT(beat.worst_offset_slots, 0.5) << what;
      const BeatNotes at_beat = NotesAtBeat(groups, beat);
      EXPECT_EQ(Written(at_beat), Expected(tune)) << what;
      EXPECT_EQ(at_beat.moved_count, 0) << what;
      EXPECT_EQ(NoteFileAtBeat(at_beat.notes, beat.tempo_bpm), import.notes) << what;
      // Above 240 a minute the bars are not the meter's: the values are half as long.
      if (tune.tempo_bpm <= 240) {
        EXPECT_EQ(beat.meter, (Meter{tune.beats, tune.beat_type})) << what;
        EXPECT_EQ(beat.pickup_ticks, 0) << what;
      }
    }
  }
}

TEST(TuneBeat, EachTextFormatWritesItBackAsItWasWritten) {
  for (const WrittenTune& tune : TuneTable()) {
    if (!tune.HasTriplets()) {
      const std::string line = RtttlOf(tune);
      const std::vector<uint8_t> notes = FromRtttl(line);
      const RtttlExport exported = ExportRtttl(notes, "tune");
      EXPECT_TRUE(exported.at_beat) << tune.what;
      EXPECT_EQ(exported.beat_notice, "") << tune.what;
      int tempo = 0;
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
  const double divisions =
      part.child("measure").child("attributes").child("divisions").text().as_double();
  std::vector<double> values;
  bool tied = false;
  for (pugi::xml_node measure : part.children("measure")) {
    for (pugi::xml_node note : measure.children("note")) {
      const double quarters = note.child("duration").text().as_double() / divisions;
      if (tied) {
        values.back() += quarters;
      } else {
        values.push_back(quarters);
      }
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
    if (shortest_ticks * 1250 / tune.tempo_bpm < 100 || tune.HasTriplets()) continue;
    const std::vector<uint8_t> played = Played(tune, 40);
    const MusicXmlExport score = ExportMusicXml(played, "played");
    EXPECT_NE(score.beat_notice, "") << tune.what;
    std::vector<double> values = ScoreValues(score.text);
    std::vector<double> written;
    for (const WrittenNote& note : Melody(tune.melody)) {
      written.push_back(note.Ticks() / 48.0 / FoundDivisionFactor(tune));
    }
    // The moment of silence before the first key is no part of the tune, nor are the rests
    // that fill its last bar.
    if (values.size() > written.size()) values.erase(values.begin());
    ASSERT_GE(values.size(), written.size()) << tune.what;
    size_t same = 0;
    for (size_t i = 0; i < written.size(); ++i) same += values[i] == written[i] ? 1 : 0;
    EXPECT_GE(same * 100, written.size() * 95)
        << tune.what << ": " << same << " of " << written.size() << "; " << score.beat_notice;
  }
}

}  // namespace
