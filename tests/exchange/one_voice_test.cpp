/*
 * Checks how overlapping timed notes are reduced to one code per slot, and the sentences that
 * report what was lost on the way. A table pairs notes and options with the expected voice and its
 * two counts, and one loop runs the rows. The second test hands the reduced voice to
 * OneVoiceNotices together with the options that produced it.
 */
#include "exchange/one_voice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/midi_builder.h"

namespace {

using midi_builder::Runs;

// A note from slot `first` to slot `end`, on slot boundaries.
TimedNote Note(double first, double end, int code) {
  // TimedNote counts in seconds, 32 slots to each: Note(2, 6, 60) runs from 0.0625 to 0.1875.
  // Division by a power of two is exact in a double, so 0.5 stays exactly on a slot's middle, as
  // the last row needs.
  return {first / 32, end / 32, static_cast<uint8_t>(code)};
}

// The counts default to zero, so a row that omits them still asserts that nothing was left out or
// spread.
struct ReduceCase {
  const char* what;
  std::vector<TimedNote> notes;
  int64_t slot_count;
  OneVoiceOptions options;
  std::vector<uint8_t> voice;
  // A note too short for a slot is not in this count: the row with Note(0.1, 0.4, 57) expects 0.
  int left_out_count = 0;
  int arpeggio_count = 0;
};

TEST(ReduceToOneVoice, ChoosesByEachRule) {
  // A low note held, a high one over part of it, a middle one struck while both sound.
  const std::vector<TimedNote> three = {Note(0, 8, 48), Note(2, 6, 60), Note(4, 8, 55)};
  // The arpeggio over `three` has 48 alone in slots 0 and 1, then 48 60, then 48 55 of all three
  // notes, then 48 55 again. The chord changes at slots 2, 4 and 6, hence the count of 3.
  const ReduceCase cases[] = {
      {"top: the highest sounding", three, 8, {}, Runs({{48, 2}, {60, 4}, {55, 2}})},
      {"bottom: the lowest; the others are never heard",
       three,
       8,
       {.chords = ChordRule::Bottom},
       Runs({{48, 8}}),
       2},
      {"newest: the last begun, then back to the one before",
       three,
       8,
       {.chords = ChordRule::Newest},
       Runs({{48, 2}, {60, 2}, {55, 4}})},
      {"newest: of notes struck at once, the highest",
       {Note(0, 4, 48), Note(0, 4, 52)},
       4,
       {.chords = ChordRule::Newest},
       Runs({{52, 4}}),
       1},
      {"arpeggio: lowest first, starting again where the chord changes",
       three,
       8,
       {.chords = ChordRule::Arpeggio},
       Runs({{48, 3}, {60, 1}, {48, 1}, {55, 1}, {48, 1}, {55, 1}}),
       0,
       3},
      {"arpeggio of two slots a note, a unison counted once",
       {Note(0, 12, 48), Note(0, 12, 52), Note(0, 12, 55), Note(0, 12, 55)},
       12,
       {.chords = ChordRule::Arpeggio, .arpeggio_slots = 2},
       Runs({{48, 2}, {52, 2}, {55, 2}, {48, 2}, {52, 2}, {55, 2}}),
       0,
       1},
      {"a note struck again ends a slot early",
       {Note(0, 4, 57), Note(4, 8, 57)},
       8,
       {},
       Runs({{57, 3}, {143, 1}, {57, 4}})},
      {"unless --legato", {Note(0, 4, 57), Note(4, 8, 57)}, 8, {.legato = true}, Runs({{57, 8}})},
      {"a note of one slot keeps it", {Note(0, 1, 57), Note(1, 3, 57)}, 3, {}, Runs({{57, 3}})},
      {"struck again under a higher note: nothing heard changes",
       {Note(0, 8, 60), Note(0, 4, 48), Note(4, 8, 48)},
       8,
       {},
       Runs({{60, 8}}),
       2},
      {"struck again in another voice while the first still sounds",
       {Note(0, 8, 57), Note(4, 8, 57)},
       8,
       {},
       Runs({{57, 3}, {143, 1}, {57, 4}})},
      {"shorter than half a slot around no middle: lost; the rest stays, notes past the end "
       "are cut",
       {Note(0.1, 0.4, 57), Note(2, 6, 60)},
       4,
       {},
       Runs({{143, 2}, {60, 2}})},
      {"a slot's middle exactly: the note starts there",
       {Note(0.5, 2.5, 57)},
       3,
       {},
       Runs({{57, 2}, {143, 1}})},
  };
  for (const ReduceCase& c : cases) {
    OneVoice voice = ReduceToOneVoice(c.notes, c.slot_count, c.options);
    EXPECT_EQ(voice.notes, c.voice) << c.what;
    EXPECT_EQ(voice.left_out_count, c.left_out_count) << c.what;
    EXPECT_EQ(voice.arpeggio_count, c.arpeggio_count) << c.what;
  }
}

TEST(ReduceToOneVoice, SaysWhatItLeftOutOrSpread) {
  const std::vector<TimedNote> chord = {Note(0, 8, 48), Note(0, 8, 52), Note(0, 8, 55),
                                        Note(0.1, 0.3, 70)};
  // Under the default options 55 wins, so 48 and 52 are left out, while 70 covers no slot's middle
  // and gets a sentence of its own.
  OneVoiceOptions top;
  EXPECT_EQ(OneVoiceNotices(ReduceToOneVoice(chord, 8, top), top),
            (std::vector<std::string>{
                "2 notes were left out: a higher note sounded at once (--chords)",
                "1 note was too short to fill a slot (1/32 s) of their own and left out"}));
  // Turns of 3 slots start at 0, 3 and 6, all within the chord's 8 slots, so nothing is reported
  // as left out.
  OneVoiceOptions arpeggio = {.chords = ChordRule::Arpeggio, .arpeggio_slots = 3};
  EXPECT_EQ(OneVoiceNotices(ReduceToOneVoice(std::span(chord).first(3), 9, arpeggio), arpeggio),
            (std::vector<std::string>{"1 chord played as an arpeggio, each note 3 slots in turn"}));
  EXPECT_TRUE(OneVoiceNotices(ReduceToOneVoice(std::span(chord).first(1), 8, top), top).empty());
}

}  // namespace
