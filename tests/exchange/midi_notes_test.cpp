/*
 * Feeds hand-built MIDI bytes to the parser and the importer and compares what comes out, either
 * one note code per slot or one refusal text, then sends note codes through the exporter. Import
 * chains ParseMidiFile and ImportMidi, so a fault found by either lands in the same error field.
 * The import tests walk tables of cases made with midi_builder. The export tests read the bytes
 * back through Import or compare them with a file written out by hand.
 */
#include "exchange/midi_notes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/midi_builder.h"
#include "exchange/midi_file.h"

namespace {

using namespace midi_builder;

// At 96 ticks a quarter and the default 120 bpm a quarter is half a second: 16 slots.
constexpr int kQ = 96;
// A code is the MIDI key less 12: key 60 is code 48, and code 0 is key 12.
constexpr int kA440 = 69;  // code 57
constexpr int kC5 = 72;    // code 60

// An empty string from the parser means success. A file that does not parse never reaches
// ImportMidi: its problem becomes the result's error, with no notes and a moved count of 0.
MidiImport Import(const std::string& file, const MidiImportOptions& options = {}) {
  MidiSong song;
  std::string problem = ParseMidiFile(file, song);
  if (!problem.empty()) return {problem, {}, 0};
  return ImportMidi(song, options);
}

// One file that must be accepted, the options to import it with, and the codes expected back slot
// for slot. The cases share one set of checks, so `what` is printed to tell which of them failed.
struct ImportCase {
  const char* what;
  std::string file;
  MidiImportOptions options;
  std::vector<uint8_t> notes;
  // Counts notes, not slots, that were shifted by octaves to fit. In the case that sets it, a
  // transposition of 11 takes key 0 to code -1, which goes up to 11, and key 127 to code 126,
  // which comes down to 114: two notes over 32 slots give 2.
  int moved_count = 0;
};

// A slot takes the note that sounds at its middle. With 6 ticks to a slot the first middle is tick
// 3, and a note no longer sounds at the tick of its note-off, so one from tick 1 to tick 3 is
// lost, while one that starts at tick 96 begins slot 16.
TEST(MidiImport, FollowsEachRuleOfTheReduction) {
  // Leaves the clock at tick 96 and writes no end of track, so a case can append further events,
  // whose deltas count from there.
  const std::string a_quarter = At(0, On(0, kA440)) + At(kQ, Off(0, kA440));
  // Lengths follow from the tempo: a quarter of 250000 us is 8 slots, one of 1000000 us is 32. The
  // SMPTE case has 25 * 40 = 1000 ticks a second, so 500 ticks are 16 slots. Each note-on of a
  // pitch needs its own note-off: with starts at ticks 0 and 48 and ends at 96 and 144, the pitch
  // sounds up to tick 144, which is 24 slots.
  const ImportCase cases[] = {
      {"no tempo is 120 bpm", File(0, kQ, {a_quarter + At(0, kEndOfTrack)}), {}, Runs({{57, 16}})},
      {"tempo change in the middle",
       File(0, kQ,
            {At(0, Tempo(500000)) + a_quarter + At(0, Tempo(250000)) + At(0, On(0, kC5)) +
             At(kQ, Off(0, kC5)) + At(0, kEndOfTrack)}),
       {},
       Runs({{57, 16}, {60, 8}})},
      {"first tempo later than time 0",
       File(0, kQ,
            {a_quarter + At(0, Tempo(1000000)) + At(0, On(0, kC5)) + At(kQ, Off(0, kC5)) +
             At(0, kEndOfTrack)}),
       {},
       Runs({{57, 16}, {60, 32}})},
      {"tempo from the first track of format 1 rules the others",
       File(1, kQ, {At(0, Tempo(250000)) + At(0, kEndOfTrack), a_quarter + At(0, kEndOfTrack)}),
       {},
       Runs({{57, 8}})},
      {"running status, velocity 0 as note-off",
       File(0, kQ,
            {At(0, On(0, kA440)) + At(kQ / 2, Bytes({kA440, 0})) + At(0, Bytes({kC5, 64})) +
             At(kQ / 2, Bytes({kC5, 0})) + At(0, kEndOfTrack)}),
       {},
       Runs({{57, 8}, {60, 8}})},
      {"overlapping notes of one pitch sound until the last ends",
       File(0, kQ,
            {At(0, On(0, kA440)) + At(kQ / 2, On(0, kA440)) + At(kQ / 2, Off(0, kA440)) +
             At(kQ / 2, Off(0, kA440)) + At(0, kEndOfTrack)}),
       {},
       Runs({{57, 24}})},
      {"of two voices the higher wins, at each slot's middle",
       File(0, kQ,
            {At(0, On(0, kA440)) + At(kQ / 2, On(1, kC5)) + At(kQ / 2, Off(0, kA440)) +
             At(kQ / 2, Off(1, kC5)) + At(0, kEndOfTrack)}),
       {},
       Runs({{57, 8}, {60, 16}})},
      {"a note shorter than half a slot around no middle is lost",
       File(0, kQ,
            {At(1, On(0, kA440)) + At(2, Off(0, kA440)) + At(kQ - 3, On(0, 60)) +
             At(kQ, Off(0, 60)) + At(0, kEndOfTrack)}),
       {},
       Runs({{143, 16}, {48, 16}})},
      {"channel 10 is ignored",
       File(0, kQ,
            {At(0, On(9, 40)) + At(kQ / 2, On(0, kA440)) + At(kQ / 2, Off(9, 40)) +
             At(0, Off(0, kA440)) + At(0, kEndOfTrack)}),
       {},
       Runs({{143, 8}, {57, 8}})},
      {"unless it is asked for",
       File(0, kQ, {At(0, On(9, 40)) + At(kQ, Off(9, 40)) + At(0, kEndOfTrack)}),
       {.channels = {10}},
       Runs({{28, 16}})},
      {"--channel keeps only that channel",
       File(0, kQ,
            {At(0, On(0, kA440)) + At(0, On(1, kC5)) + At(kQ, Off(0, kA440)) + At(0, Off(1, kC5)) +
             At(0, kEndOfTrack)}),
       {.channels = {1}},
       Runs({{57, 16}})},
      {"--track keeps only that track",
       File(1, kQ,
            {At(0, On(0, kC5)) + At(kQ, Off(0, kC5)) + At(0, kEndOfTrack),
             a_quarter + At(0, kEndOfTrack)}),
       {.tracks = {2}},
       Runs({{57, 16}})},
      {"every track chosen: a note-off in another track ends the note, as merged",
       File(1, kQ,
            {At(0, On(0, kA440)) + At(2 * kQ, kEndOfTrack),
             At(kQ, Off(0, kA440)) + At(kQ, kEndOfTrack)}),
       {},
       Runs({{57, 16}, {143, 16}})},
      {"tracks chosen with --track pair their notes each on its own",
       File(1, kQ,
            {At(0, On(0, kA440)) + At(2 * kQ, kEndOfTrack),
             At(kQ, Off(0, kA440)) + At(kQ, kEndOfTrack)}),
       {.tracks = {1, 2}},
       Runs({{57, 32}})},
      {"--transpose moves by semitones",
       File(0, kQ, {a_quarter + At(0, kEndOfTrack)}),
       {.transpose_semitones = -2},
       Runs({{55, 16}})},
      {"notes below code 0 and above hearing move by octaves",
       File(0, kQ,
            {At(0, On(0, 0)) + At(kQ, Off(0, 0)) + At(0, On(0, 127)) + At(kQ, Off(0, 127)) +
             At(0, kEndOfTrack)}),
       {.transpose_semitones = 11},
       Runs({{11, 16}, {114, 16}}),
       2},
      {"a leading rest and the rest until the end of track stay",
       File(0, kQ, {At(kQ / 4, On(0, kA440)) + At(kQ / 4, Off(0, kA440)) + At(kQ, kEndOfTrack)}),
       {},
       Runs({{143, 4}, {57, 4}, {143, 16}})},
      {"a note left on lasts to the end of its track",
       File(0, kQ, {At(0, On(0, kA440)) + At(kQ, kEndOfTrack)}),
       {},
       Runs({{57, 16}})},
      {"a track without end-of-track ends with its last event",
       File(0, kQ, {a_quarter}),
       {},
       Runs({{57, 16}})},
      {"SMPTE time: 25 frames of 40 ticks, tempo ignored",
       File(0, 0xE728,
            {At(0, Tempo(100000)) + At(0, On(0, kA440)) + At(500, Off(0, kA440)) +
             At(0, kEndOfTrack)}),
       {},
       Runs({{57, 16}})},
      {"silence past slot 62515 is dropped",
       File(0, kQ, {a_quarter + At(70000 * 6, kEndOfTrack)}),
       {},
       Runs({{57, 16}, {143, 62515 - 16}})},
      {"--cut keeps the first 62515 slots",
       File(0, kQ, {At(0, On(0, kA440)) + At(62516 * 6, Off(0, kA440)) + At(0, kEndOfTrack)}),
       {.cut = true},
       std::vector<uint8_t>(62515, 57)},
  };
  for (const ImportCase& c : cases) {
    MidiImport result = Import(c.file, c.options);
    EXPECT_EQ(result.error, "") << c.what;
    EXPECT_EQ(result.notes, c.notes) << c.what;
    // Compared for each case, so those that leave the count at 0 also check that no note was
    // shifted.
    EXPECT_EQ(result.moved_count, c.moved_count) << c.what;
  }
}

// Cases that turn on an option can only be refused by ImportMidi, because the parser is not given
// the options.
TEST(MidiImport, RefusesWhatItCannotReadWithOneReason) {
  const std::string a_quarter = At(0, On(0, kA440)) + At(kQ, Off(0, kA440));
  // A header of 14 bytes, a chunk head of 8 and 12 bytes of events make 34 bytes. Cutting off 5
  // leaves 7 of the 12, the numbers the truncation message must show.
  const std::string good =
      File(0, kQ, {At(0, On(0, kA440)) + At(kQ, Off(0, kA440)) + At(0, kEndOfTrack)});
  std::string past_end = good;
  // The big-endian length fills bytes 18 to 21, so this changes its lowest byte, from 12 to 100.
  past_end[21] = 100;  // the track chunk's length
  struct Case {
    const char* what;
    std::string file;
    MidiImportOptions options;
    // Compared in full, so a change to a message's wording, number or offset has to be made here
    // too.
    std::string error;
  };
  // Offsets count from the start of the file. The first event begins at 14 + 8 = 22 (0x16) with
  // its delta time, so its status byte is at 0x17 and its first data byte at 0x18. When the first
  // track holds 12 bytes of events, the second track's first status byte is at 34 + 8 + 1 = 43
  // (0x2B). The tune that is too long is a single slot over the limit.
  const Case cases[] = {
      {"format 2",
       File(2, kQ, {At(0, kEndOfTrack)}),
       {},
       "format 2 MIDI files (independent sequences) are not supported"},
      {"not MIDI", "RIFF....WAVE", {}, "not a MIDI file: it does not begin with MThd"},
      {"truncated header", good.substr(0, 10), {}, "truncated MIDI header"},
      {"truncated in a track",
       good.substr(0, good.size() - 5),
       {},
       "truncated: the chunk at offset 0xE is 12 bytes long, the file holds 7 of them"},
      {"truncated before a track",
       Header(1, 2, kQ) + Track(At(0, kEndOfTrack)),
       {},
       "truncated: the header announces 2 tracks, the file holds 1"},
      {"truncated before the one track",
       Header(0, 1, kQ),
       {},
       "truncated: the header announces 1 track, the file holds 0"},
      {"chunk length past the end",
       past_end,
       {},
       "truncated: the chunk at offset 0xE is 100 bytes long, the file holds 12 of them"},
      {"an event cut at its chunk's end",
       File(0, kQ, {At(0, Bytes({0x90, kA440}))}),
       {},
       "track 1: the event at offset 0x16 runs past the end of its chunk"},
      {"data without a status",
       File(0, kQ, {At(0, Bytes({kA440, 64}))}),
       {},
       "track 1: data byte without a status byte at offset 0x17"},
      {"a system real-time byte in the second track: the offset is the file's",
       File(1, kQ, {a_quarter + At(0, kEndOfTrack), At(0, Bytes({0xF8}))}),
       {},
       "track 2: unexpected status byte 0xF8 at offset 0x2B"},
      {"a status where a data byte belongs",
       File(0, kQ, {At(0, Bytes({0x90, 0x90, 64}))}),
       {},
       "track 1: status byte 0x90 where a data byte belongs at offset 0x18"},
      {"zero division",
       Header(0, 1, 0) + Track(At(0, kEndOfTrack)),
       {},
       "division of 0 ticks per quarter note"},
      {"too long",
       File(0, kQ, {At(0, On(0, kA440)) + At(62516 * 6, Off(0, kA440)) + At(0, kEndOfTrack)}),
       {},
       "the tune is 62516 slots long, more than the 62515 of a note file (--cut keeps the first)"},
      {"no such track", good, {.tracks = {2}}, "there is no track 2 (the file has 1 track)"},
      {"nothing in it", File(0, kQ, {At(0, kEndOfTrack)}), {}, "the file holds no music"},
      // A tick is 5.2 ms at 120 quarters a minute.
      {"a note shorter than a slot, in a file shorter than one",
       File(0, kQ, {At(0, On(0, kA440)) + At(1, Off(0, kA440)) + At(0, kEndOfTrack)}),
       {},
       "the only note lasts 5 ms, shorter than a slot (1/32 s)"},
      {"notes that all fall between two slot middles",
       File(0, kQ,
            {At(1, On(0, kA440)) + At(2, Off(0, kA440)) + At(kQ - 3, On(0, 60)) +
             At(1, Off(0, 60)) + At(kQ, kEndOfTrack)}),
       {},
       "all 2 notes are shorter than a slot (1/32 s): the longest lasts 10 ms"},
      {"a length but no note",
       File(0, kQ, {At(0, Tempo(400000)) + At(kQ, kEndOfTrack)}),
       {},
       "the file holds no notes"},
      {"drums only",
       File(0, kQ, {At(0, On(9, 40)) + At(kQ, Off(9, 40)) + At(0, kEndOfTrack)}),
       {},
       "the only notes are drums, on channel 10: --channel 10 takes them"},
      {"drums only in the chosen track",
       File(1, kQ,
            {a_quarter + At(0, kEndOfTrack),
             At(0, On(9, 40)) + At(kQ, Off(9, 40)) + At(0, kEndOfTrack)}),
       {.tracks = {2}},
       "the only notes in track 2 are drums, on channel 10: --channel 10 takes them"},
      {"--channel 10 without drums",
       good,
       {.channels = {10}},
       "no notes on channel 10; there are notes on channel 1: try --channel 1"},
      {"a tempo-only track",
       File(1, kQ,
            {At(0, Tempo(500000)) + At(0, kEndOfTrack), a_quarter + At(0, kEndOfTrack),
             a_quarter + At(0, kEndOfTrack)}),
       {.tracks = {1}},
       "no notes in track 1; there are notes in tracks 2 and 3: try --track 2"},
  };
  for (const Case& c : cases) {
    MidiImport result = Import(c.file, c.options);
    EXPECT_EQ(result.error, c.error) << c.what;
    // A refusal hands back no partial tune, whichever stage it came from.
    EXPECT_TRUE(result.notes.empty()) << c.what;
  }
}

// Every code MIDI holds and rests, in groups of several lengths, come back slot for slot.
TEST(MidiRoundTrip, GivesBackTheNoteFile) {
  std::vector<uint8_t> tune;
  // Code 115 is key 127, the highest MIDI has. Groups last 1 to 5 slots and neighbours differ in
  // code, so a boundary that is off by one slot shows up.
  for (int code = 0; code <= 115; ++code) {
    tune.insert(tune.end(), 1 + code % 5, static_cast<uint8_t>(code));
    // Every seventh code is followed by 1 to 3 rests: one after code 0, two after 7, three after
    // 14.
    if (code % 7 == 0) tune.insert(tune.end(), 1 + code % 3, 143);
  }
  // The short list after the mixed tune holds the extremes: a single slot, one note that fills all
  // 62515 slots, and a one-slot note behind 62514 rests, which would shift or vanish if times
  // drifted along the file. No cut is asked for, so these also show that a length of exactly 62515
  // is accepted.
  const std::vector<std::vector<uint8_t>> tunes = {
      tune, {60}, std::vector<uint8_t>(62515, 57), Runs({{143, 62514}, {0, 1}})};
  for (const std::vector<uint8_t>& notes : tunes) {
    MidiExport exported = ExportMidi(notes, "song.ntz");
    EXPECT_EQ(exported.dropped_count, 0);
    // Import sees only the bytes, so the tempo, the note times and the end of track in them must
    // be enough to restore each slot.
    MidiImport back = Import(exported.bytes);
    EXPECT_EQ(back.error, "");
    EXPECT_EQ(back.notes, notes) << notes.size() << " slots";
  }
  // Rests alone make a file without a note, which the import refuses as it would any other.
  EXPECT_EQ(Import(ExportMidi(Runs({{143, 3}}), "rests.ntz").bytes).error,
            "the file holds no notes");
}

TEST(MidiExport, WritesSilenceForCodesAboveMidiAndCountsThem) {
  // 116..122 are heard but beyond MIDI note 127; 123 and up are silence anyway.
  const std::vector<uint8_t> notes =
      Runs({{115, 2}, {116, 2}, {123, 1}, {116, 1}, {130, 3}, {143, 1}});
  MidiExport exported = ExportMidi(notes, "high.ntz");
  // Counts notes, not slots: code 116 fills three slots, but as two groups parted by the 123.
  // Codes 123 and 130 add nothing to the count.
  EXPECT_EQ(exported.dropped_count, 2);
  // A dropped note keeps its time. After the two slots of 115 come 2 + 1 + 1 + 3 + 1 = 8 rests,
  // the last of them held by the end of track.
  EXPECT_EQ(Import(exported.bytes).notes, Runs({{115, 2}, {143, 8}}));
}

TEST(MidiExport, OpensWithNameTempoAndTime) {
  // Slot-exact: 240 quarters a minute, 4/4.
  MidiExport exported = ExportMidi(Runs({{57, 3}}), "song.ntz", {.exact = true});
  // A quarter of 250000 us is 8 slots, so 96 ticks a quarter make 12 ticks a slot and the three
  // slots end at tick 36. The 8 after 0x03 is the length of the name. The whole file is compared,
  // which also fixes the order of the opening events and the velocity of 100.
  const std::string expected =
      Header(0, 1, 96) +
      Track(At(0, Bytes({0xFF, 0x03, 8}) + "song.ntz") + At(0, Tempo(250000)) +
            At(0, Bytes({0xFF, 0x58, 4, 4, 2, 24, 8})) + At(0, Bytes({0x90, 69, 100})) +
            At(36, Bytes({0x80, 69, 0})) + At(0, kEndOfTrack));
  EXPECT_EQ(exported.bytes, expected);
}

}  // namespace
