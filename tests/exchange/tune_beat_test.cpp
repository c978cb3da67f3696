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
