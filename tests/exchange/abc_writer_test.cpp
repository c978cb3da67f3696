/*
 * Checks the ABC text written from a note file. The tests list notes in ticks, NotesOf lays them
 * end to end and has NoteFileAtBeat turn them into the file's bytes at a tempo, and ExportAbc
 * makes the tune from these. The bytes carry no tempo, meter or key, so the writer has to find
 * what its options do not give. Most expectations compare the text literally, spaces and line
 * breaks included.
 */
#include "exchange/abc_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/tune_beat.h"

namespace {

// A quarter is 48 ticks, so an eighth is 24, an eighth of a triplet 16 and a whole note 192. Code
// 60 is written c, and 48, an octave lower, C.
struct Note {
  int code;  // 143 a rest
  int ticks;
};

// The note file of notes written at `tempo_bpm`, as a reader makes it.
std::vector<uint8_t> NotesOf(const std::vector<Note>& notes, int tempo_bpm) {
  std::vector<BeatNote> written;
  int64_t at = 0;
  for (const Note& note : notes) {
    // The start is the sum of the lengths before it, so rests must be listed as notes of code 143
    // to take up their time.
    written.push_back({static_cast<uint8_t>(note.code), at, note.ticks});
    at += note.ticks;
  }
  return NoteFileAtBeat(written, tempo_bpm);
}

// The tune's lines after its header.
std::string Body(const std::string& text) { return text.substr(text.find("\nK:") + 1); }

TEST(AbcExport, WritesTheHeaderAndTheBarsOfTheBeat) {
  // The ringtone: three bars of 3/4 at 180 in A major, then a half note and the rest that
  // fills its bar.
  const std::vector<uint8_t> notes = NotesOf({{76, 24},
                                              {74, 24},
                                              {66, 48},
                                              {68, 48},
                                              {73, 24},
                                              {71, 24},
                                              {62, 48},
                                              {64, 48},
                                              {71, 24},
                                              {69, 24},
                                              {61, 48},
                                              {64, 48},
                                              {69, 96}},
                                             180);
  // With no options given, the tempo, the meter and the key in the expected header are all found
  // from the notes. The last note fills 4 of the 6 eighths in its bar, and the writer adds z2 for
  // the rest.
  const AbcExport tune = ExportAbc(notes, "Nokia tune");
  EXPECT_EQ(tune.text,
            "X:1\nT:Nokia tune\nM:3/4\nL:1/8\nQ:1/4=180\nK:A\n"
            "e'd' f2 g2 | c'b d2 e2 | ba c2 e2 | a4 z2 |]\n");
  EXPECT_EQ(tune.beat_notice, "");
  // By hand: the same notes at half the tempo are sixteenths, in 6/8 they fall in other bars.
  EXPECT_EQ(ExportAbc(notes, "t", {.tempo_bpm = 90}).text.substr(0, 39),
            "X:1\nT:t\nM:3/4\nL:1/8\nQ:1/4=90\nK:A\ne'/d'/");
  EXPECT_NE(ExportAbc(notes, "t", {.meter = {6, 8}}).text.find("M:6/8\n"), std::string::npos);
}

TEST(AbcExport, SpellsInTheKeyWithTheFewestNotesOutsideIt) {
  struct Case {
    const char* what;
    std::vector<Note> notes;
    std::string body;
  };
  // In the second case C major leaves the two F sharps outside it and G major the two F naturals,
  // so the count is a tie. In the third, bars counted from the first note would cut four notes;
  // after a pickup of 96 ticks the bar lines at 96, 288, 480, 672 and 864 cut the first note
  // alone, which is written as C4- and C2.
  const Case cases[] = {
      {"F major: B flat in the key; B natural outside it, then B flat again in its bar",
       {{53, 48}, {58, 48}, {59, 48}, {58, 48}, {57, 96}, {58, 48}, {53, 48}},
       "K:F\nF2 B2 =B2 _B2 | A4 B2 F2 |]\n"},
      {"C major beside G major, F sharp and F as often: the key of fewer sharps; accidentals "
       "last to the bar line, written where their octave or their letter would read otherwise",
       {{60, 48}, {66, 48}, {54, 48}, {65, 48}, {67, 48}, {65, 48}, {64, 48}, {69, 48}},
       "K:C\nc2 ^f2 ^F2 =f2 | g2 f2 e2 a2 |]\n"},
      {"a pickup where bar lines would cut fewer notes, a note tied across a bar line, a rest, "
       "and bars of few notes: more of them to a line",
       {{48, 144}, {50, 96}, {143, 48}, {52, 192}, {53, 192}, {55, 192}, {57, 48}, {143, 144}},
       "K:C\nC4- | C2 D4 z2 | E8 | F8 | G8 |\nA2 z6 |]\n"},
      {"a line ends where it fills the page",
       {{48, 48},
        {50, 48},
        {52, 48},
        {53, 48},
        {48, 48},
        {50, 48},
        {52, 48},
        {53, 48},
        {48, 48},
        {50, 48},
        {52, 48},
        {53, 48},
        {48, 48},
        {50, 48},
        {52, 48},
        {53, 48},
        {55, 192}},
       "K:C\nC2 D2 E2 F2 | C2 D2 E2 F2 | C2 D2 E2 F2 |\nC2 D2 E2 F2 | G8 |]\n"},
      {"the octaves below middle C", {{36, 48}, {24, 48}, {47, 96}}, "K:C\nC,2 C,,2 B,4 |]\n"},
  };
  for (const Case& c : cases) {
    // Tempo and meter are fixed here, so the cases turn on the key, the place of the bar lines and
    // the line breaks.
    const AbcExport tune =
        ExportAbc(NotesOf(c.notes, 120), "t", {.tempo_bpm = 120, .meter = {4, 4}});
    EXPECT_EQ(Body(tune.text), c.body) << c.what;
  }
}

// At 120 a quarter is 16 slots, so an eighth of a triplet is 16/3 and has no exact length in whole
// slots. The writer must recognise the three uneven notes as one beat and write (3.
TEST(AbcExport, WritesTripletsAndMovesAnUnevenTuneToItsGrid) {
  // Eighth triplets at 120 beside plain eighths.
  const std::vector<uint8_t> triplets = NotesOf({{60, 24},
                                                 {62, 24},
                                                 {64, 16},
                                                 {65, 16},
                                                 {67, 16},
                                                 {69, 48},
                                                 {71, 48},
                                                 {72, 16},
                                                 {71, 16},
                                                 {69, 16},
                                                 {67, 48},
                                                 {65, 48},
                                                 {64, 48},
                                                 {62, 96},
                                                 {143, 96}},
                                                120);
  const AbcExport tune = ExportAbc(triplets, "t");
  EXPECT_EQ(Body(tune.text), "K:C\ncd (3efg a2 b2 | (3c'ba g2 f2 e2 | d4 z4 |]\n");

  // Slot-exact: the thirty-second a slot at 240, in 4/4.
  const AbcExport exact = ExportAbc(triplets, "t", {.exact = true});
  // The exact tune keeps the slots instead of looking for a beat, so its tempo is 240 although the
  // notes were laid out at 120.
  EXPECT_NE(exact.text.find("M:4/4\nL:1/8\nQ:1/4=240\n"), std::string::npos);
  EXPECT_EQ(exact.beat_notice, "");
}

TEST(AbcExport, KeepsTheTitleOnItsLine) {
  // A line break would end the T: field and % would start a comment, so both become spaces. The 14
  // characters reach to the start of M:, which shows that the title stayed on one line.
  EXPECT_EQ(ExportAbc(std::vector<uint8_t>(8, 60), "a\nb%c").text.substr(0, 14),
            "X:1\nT:a b c\nM:");
  // A tune of rests alone is a bar of rest.
  EXPECT_NE(ExportAbc(std::vector<uint8_t>(16, 143), "t").text.find("z"), std::string::npos);
}

}  // namespace
