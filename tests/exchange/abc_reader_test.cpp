/*
 * Feeds short ABC texts to the reader and compares the single line of notes that comes out, or the
 * fault that stops it. Read is the common path: it calls ReadAbc with the options of the case and
 * turns the note file into runs of a code and its length in slots, with 143 as the rest. An empty
 * string from Read means success, so a test can check the outcome first and the runs after it. The
 * options choose the tune, the voice, the chord rule and whether repeated notes are joined.
 */
#include "exchange/abc_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "exchange/note_groups.h"
#include "support/byte_runs.h"

namespace {

using Runs = std::vector<std::pair<int, int>>;  // (code, slots)

// The runs of the tune, or its fault as "line:column: reason".
std::string Read(const std::string& text, Runs& runs, TuneReadOptions options = {}) {
  // On a fault `runs` is left as the caller passed it, so a case that expects a fault can expect
  // its fresh, empty runs as well.
  TuneRead read = ReadAbc(text, options);
  if (!read.ok) {
    return std::to_string(read.fault.line) + ":" + std::to_string(read.fault.column) + ": " +
           read.fault.reason;
  }
  runs = RunsOf(read.notes);
  return "";
}

// At Q:1/4=120 and L:1/8 an eighth is 8 slots. C is middle C, code 48.
const std::string kHeader = "X:1\nT:t\nM:4/4\nL:1/8\nQ:1/4=120\nK:C\n";

// The lengths follow from 32 slots a second: a quarter at 120 lasts half a second, 16 slots. A
// case that begins with X: brings its own header and tests the defaults. With M:2/4 and no L: the
// unit is a sixteenth, so c is 4 slots; Q:3/8=80 gives a dotted quarter 0.75 s, so c3 is 24.
TEST(AbcImport, ReadsTheNotationOfOneVoice) {
  struct Case {
    const char* what;
    std::string body;  // after kHeader, or a whole tune when it begins with X:
    Runs runs;
  };
  // Lengths that do not divide evenly are rounded at the note's end, not one by one, so the error
  // does not add up. Five eighths in the time of three take 24 slots, 4.8 each: the ends 4.8, 9.6,
  // 14.4, 19.2 and 24 become 5, 10, 14, 19 and 24, which gives 5, 5, 4, 5, 5. In [c2e] the top
  // note e sounds for 8 slots and a rest fills the other 8 of c2.
  const Case cases[] = {
      {"octaves and lengths",
       "C, C c c' A2 A/2 A/ B3/2 d//",
       {{36, 8}, {48, 8}, {60, 8}, {72, 8}, {57, 16 + 4 + 4}, {59, 12}, {62, 2}}},
      {"broken rhythm both ways and doubled",
       "c>d e<f g>>a",
       {{60, 12}, {62, 4}, {64, 4}, {65, 12}, {67, 14}, {69, 2}}},
      {"accidentals last to the bar line, by octave",
       "^c c c' =c | c __e ^^f _B",
       {{61, 8}, {143, 0}, {61, 8}, {72, 8}, {60, 8}, {60, 8}, {62, 8}, {67, 8}, {58, 8}}},
      {"ties, also across bars and in chords",
       "c2-c2 | [ce]-[ce] d- | d",
       {{60, 32}, {64, 16}, {62, 16}}},
      {"a tie across a bar line keeps its accidental, for the tied note alone",
       "^f-|f f ^g-g",
       {{66, 16}, {65, 8}, {68, 16}}},
      {"a tie to another pitch is no tie", "c-d", {{60, 8}, {62, 8}}},
      // A triplet eighth is 16/3 slots: the notes end at 5.33, 10.67 and 16.
      {"tuplets",
       "(3cde f (3:2:2gab (5cdefg",
       {{60, 5},
        {62, 6},
        {64, 5},
        {65, 8},
        {67, 5},
        {69, 6},
        {71, 8},
        {60, 3},
        {62, 3},
        {64, 3},
        {65, 3},
        {67, 4}}},
      {"rests and bar rests",
       "c z d x2 | Z | Z2 | e",
       {{60, 8}, {143, 8}, {62, 8}, {143, 16 + 64 + 128}, {64, 8}}},
      {"repeats played out",
       "|: c d :| e f :: g a :|",
       {{60, 8},
        {62, 8},
        {60, 8},
        {62, 8},
        {64, 8},
        {65, 8},
        {64, 8},
        {65, 8},
        {67, 8},
        {69, 8},
        {67, 8},
        {69, 8}}},
      {"a repeat with no start goes back to the tune's start",
       "c d :| e",
       {{60, 8}, {62, 8}, {60, 8}, {62, 8}, {64, 8}}},
      {"first and second endings",
       "|: c |1 d :|2 e || f",
       {{60, 8}, {62, 8}, {60, 8}, {64, 8}, {65, 8}}},
      {"endings in brackets, for several passes",
       "|: c [1,3 d :| [2 e :| [4 f |]",
       {{60, 8}, {62, 8}, {60, 8}, {64, 8}, {60, 8}, {62, 8}, {60, 8}, {65, 8}}},
      {"a chord gives its highest note, and lasts its first note's length",
       "[CEG] [c2e] [g/b/]2 d",
       {{55, 8}, {64, 8}, {143, 8}, {71, 8}, {62, 8}}},
      {"what is read and left out",
       "\"Am\"c !trill!d +fermata+e {ga}f ~g .a Tb (c d) \"^words\"e `f y $g",
       {{60, 8},
        {62, 8},
        {64, 8},
        {65, 8},
        {67, 8},
        {69, 8},
        {71, 8},
        {60, 8},
        {62, 8},
        {64, 8},
        {65, 8},
        {67, 8}}},
      {"comments, continuations, lyrics and body fields",
       "c d % a comment\\\nw: la la\ne f\\\nT:Part two\nP:B\nC: Trad\nB:O'Neill\ng\n",
       {{60, 8}, {62, 8}, {64, 8}, {65, 8}, {67, 8}}},
      {"inline fields",
       "c [K:G] f [L:1/4] f [M:3/4] [Q:1/4=60] f [K:F] B",
       {{60, 8}, {66, 8}, {66, 16}, {66, 32}, {58, 32}}},
      {"a voice overlay is left out with the bar", "c d & e f | g", {{60, 8}, {62, 8}, {67, 8}}},
      {"the defaults: L: from the meter, Q:1/4=120, K:C",
       "X:1\nM:2/4\nK:\nc d4\n",
       {{60, 4}, {62, 16}}},
      {"M:6/8 keeps the eighth, and a 6/8 tuplet of 5 is in the time of 3",
       "X:1\nM:6/8\nK:C\n(5cdefg\n",
       {{60, 5}, {62, 5}, {64, 4}, {65, 5}, {67, 5}}},
      {"Q: of another beat", "X:1\nL:1/8\nQ:3/8=80\nK:C\nc3\n", {{60, 24}}},
      {"Q: of the unit length, as older tunes write it", "X:1\nL:1/8\nQ:240\nK:C\nc\n", {{60, 8}}},
      {"Q: with words", "X:1\nL:1/8\nQ:\"Allegro\" 1/4=120\nK:C\nc\n", {{60, 8}}},
  };
  // Repeated notes joined: their break has a test of its own.
  TuneReadOptions legato;
  legato.legato = true;
  for (const Case& c : cases) {
    Runs runs;
    const std::string text = c.body.starts_with("X:") ? c.body : kHeader + c.body + "\n";
    EXPECT_EQ(Read(text, runs, legato), "") << c.what;
    Runs wanted;
    // Entries of 0 slots must go before the merge, or they would keep equal neighbours apart. In
    // the accidentals case {61, 8}, {143, 0}, {61, 8} becomes {61, 16}, which is what legato
    // reading gives for ^c c.
    for (auto run : c.runs) {
      if (run.second > 0) wanted.push_back(run);
    }
    // Neighbouring runs of a code make one.
    Runs merged;
    for (auto run : wanted) {
      if (!merged.empty() && merged.back().first == run.first) {
        merged.back().second += run.second;
      } else {
        merged.push_back(run);
      }
    }
    EXPECT_EQ(runs, merged) << c.what;
  }
}

// Only the codes are compared, not the lengths. The cases cover major and minor keys, modes, added
// accidentals and a clef that changes nothing. In "Dm ^g" the B flat of D minor stays and g is
// raised, giving 68 and 70; "D exp ^f" takes the written sharp alone, so c stays 60.
TEST(AbcImport, KeysGiveTheirSignatures) {
  // The scale's seven letters in each key: the semitones above C of c d e f g a b.
  struct Case {
    const char* key;
    std::vector<int> codes;
  };
  const Case cases[] = {
      {"C", {60, 62, 64, 65, 67, 69, 71}},           {"G", {60, 62, 64, 66, 67, 69, 71}},
      {"Bb", {60, 62, 63, 65, 67, 69, 70}},          {"F#", {61, 63, 65, 66, 68, 70, 71}},
      {"Em", {60, 62, 64, 66, 67, 69, 71}},          {"A minor", {60, 62, 64, 65, 67, 69, 71}},
      {"D dorian", {60, 62, 64, 65, 67, 69, 71}},    {"Amix", {61, 62, 64, 66, 67, 69, 71}},
      {"E phr", {60, 62, 64, 65, 67, 69, 71}},       {"F lydian", {60, 62, 64, 65, 67, 69, 71}},
      {"B loc", {60, 62, 64, 65, 67, 69, 71}},       {"Cb", {59, 61, 63, 64, 66, 68, 70}},
      {"D exp ^f", {60, 62, 64, 66, 67, 69, 71}},    {"Dm ^g", {60, 62, 64, 65, 68, 69, 70}},
      {"G clef=bass", {60, 62, 64, 66, 67, 69, 71}}, {"none", {60, 62, 64, 65, 67, 69, 71}},
      {"Hp", {61, 62, 64, 66, 67, 69, 71}},
  };
  for (const Case& c : cases) {
    Runs runs;
    // Neighbouring letters have different codes in all these keys, so there is one run to a letter
    // and no break is put between them, though legato is off.
    EXPECT_EQ(Read("X:1\nL:1/8\nK:" + std::string(c.key) + "\nc|d|e|f|g|a|b\n", runs), "") << c.key;
    std::vector<int> codes;
    for (auto run : runs) codes.push_back(run.first);
    EXPECT_EQ(codes, c.codes) << c.key;
  }
}

// A tune is asked for by its X: number or by one of its titles, in any case of letters; an empty
// name takes the first tune. Faults in the choice itself have no place in the text and are
// reported at 0:0.
TEST(AbcImport, TakesATuneOfAFileAndAVoiceOfATune) {
  const std::string file =
      "%abc-2.1\n"
      "Free text before the first tune.\n"
      "\n"
      "X:3\nT:First\nL:1/8\nK:C\nc\n"
      "\n"
      "Words between the tunes.\n"
      "\n"
      "X:7\nT:Second\nT:Also called this\nL:1/8\nV:1\nV:2\nK:G\n"
      "V:2\nf\nV:1\nd\n[V:2] e\n"
      "\n"
      "X:9\nT:Waits\nL:1/8\nK:C\nV:1\nz8|\nV:2\nc\n";
  struct Case {
    std::string tune;
    int voice;
    std::string fault;
    Runs runs;
  };
  // The voice number is not the V: label. In tune 7, V:2 holds f and e and V:1 holds d; with no
  // voice given the result is 66 and 64, and voice 2 gives 62. The f is 66 because K:G raises it.
  const Case cases[] = {
      {"", 0, "", {{60, 8}}},
      {"3", 0, "", {{60, 8}}},
      {"7", 0, "", {{66, 8}, {64, 8}}},
      {"also CALLED this", 2, "", {{62, 8}}},
      {"second", 3, "0:0: there is no voice 3 (the tune has 2)", {}},
      {"1", 0, "0:0: no tune has X:1 or T:1", {}},
      // A voice of rests alone, a part that waits, is not counted.
      {"9", 0, "", {{60, 8}}},
      {"waits", 2, "0:0: there is no voice 2 (the tune has 1)", {}},
      {"Third", 0, "0:0: no tune has X:Third or T:Third", {}},
  };
  for (const Case& c : cases) {
    Runs runs;
    TuneReadOptions options;
    options.tune = c.tune;
    // 0 in the table stands for no voice asked for, which the reader takes as an empty string.
    options.voice = c.voice == 0 ? "" : std::to_string(c.voice);
    EXPECT_EQ(Read(file, runs, options), c.fault) << c.tune;
    EXPECT_EQ(runs, c.runs) << c.tune;
  }
  // A fragment with no X: line is one tune.
  Runs runs;
  // No L:, M: or Q: either, so the defaults apply: an eighth at 120 is 8 slots, and K:D raises f
  // to 66.
  EXPECT_EQ(Read("K:D\nf", runs), "");
  EXPECT_EQ(runs, Runs({{66, 8}}));
  // Found by the fuzzer: a fragment whose first line is too short for a field, asked for
  // by number.
  TuneReadOptions numbered;
  numbered.tune = "1";
  EXPECT_EQ(Read("\nK:D\nf", runs, numbered), "0:0: no tune has X:1 or T:1");
}

TEST(AbcImport, RepeatedNotesStayApartUnlessLegato) {
  const std::string tune = kHeader + "c c c/ c/ d | (3ddd [ce] [ce]\n";
  Runs runs;
  ASSERT_EQ(Read(tune, runs), "");
  // The one-slot rest comes out of the earlier note, so the next still starts on time: 8 slots
  // become 7 + 1. The last note before another pitch keeps its full length. The triplet's 5, 6 and
  // 5 slots become 4 + 1, 5 + 1 and 5. Chords count by the note they are reduced to, so [ce] [ce]
  // is a repeated 64.
  EXPECT_EQ(runs, Runs({{60, 7},
                        {143, 1},
                        {60, 7},
                        {143, 1},
                        {60, 3},
                        {143, 1},
                        {60, 4},
                        {62, 7},
                        {143, 1},
                        {62, 4},
                        {143, 1},
                        {62, 5},
                        {143, 1},
                        {62, 5},
                        {64, 7},
                        {143, 1},
                        {64, 8}}));
  TuneReadOptions legato;
  legato.legato = true;
  ASSERT_EQ(Read(tune, runs, legato), "");
  // The totals equal those with the breaks: 24, 24 and 16 slots.
  EXPECT_EQ(runs, Runs({{60, 24}, {62, 24}, {64, 16}}));
}

TEST(AbcImport, AFaultNamesItsLineAndColumn) {
  struct Case {
    std::string text;
    std::string fault;
  };
  const Case cases[] = {
      {kHeader + "c d\ne & | f ? g\n", "8:9: '?' is not ABC music"},
      {kHeader + "c \"Am d\n", "7:3: no '\"' to end the chord symbol or annotation on its line"},
      {kHeader + "c {ga d\n", "7:3: no '}' to end the grace notes on its line"},
      {kHeader + "[ce d\n", "7:1: no ']' to end the chord on its line"},
      {kHeader + "c0\n", "7:2: the length 0 is not a length a note can have"},
      {kHeader + "^ c\n", "7:2: no note after the accidental: A to G or a to g"},
      {kHeader + "C,,,,,\n", "7:1: C,,,,, is outside C0 to b9, the notes of a note file"},
      {kHeader + "|> c\n", "7:2: a broken rhythm needs a note before it"},
      {kHeader + "(1c\n", "7:1: a tuplet of 1 notes: (2 to (9"},
      {kHeader + "c [30 d\n", "7:4: an ending is numbered 1 to 20"},
      {"X:1\nM:none\nL:1/8\nK:C\nZ\n", "5:1: a bar rest where the meter is M:none"},
      {"X:1\nM:7\nK:C\nc\n", "2:3: M:7 is not a meter such as 6/8, C or none"},
      {"X:1\nL:eighth\nK:C\nc\n", "2:3: L:eighth is not a note length such as 1/8"},
      {"X:1\nQ:fast=1\nK:C\nc\n", "2:3: Q:fast=1 is not a tempo such as 1/4=120"},
      {"X:1\nK:C blues\nc\n",
       "2:3: 'blues' is not a mode: maj, min, mix, dor, phr, lyd, loc, ion or aeo"},
      {"X:1\nK:G#\nc\n", "2:3: K:G# has more than 7 sharps or flats"},
      {"X:1\nT:words only\nK:C\n", "1:1: the tune has no notes"},
      {kHeader + "c/////////////////////////\n",
       "7:2: the length ///////////////////////// is not a length a note can have"},
  };
  for (const Case& c : cases) {
    Runs runs;
    EXPECT_EQ(Read(c.text, runs), c.fault) << c.text;
  }
}

// An X: line alone is not enough: without K: the text is refused. Words or a byte order mark may
// come before X:, and a first line with %abc is enough by itself. The last two texts are a
// ringtone in RTTTL and a string of note commands, which must not be taken for ABC.
TEST(AbcImport, TellsABCByItsContent) {
  EXPECT_TRUE(LooksLikeAbc("%abc-2.1\n"));
  EXPECT_TRUE(LooksLikeAbc("\xEF\xBB\xBFX:1\nT:x\nK:C\nabc\n"));
  EXPECT_TRUE(LooksLikeAbc("Some words\n\nX: 12\nL:1/8\nK:G\nabc\n"));
  EXPECT_FALSE(LooksLikeAbc("X:1\nT:x\nabc\n"));
  EXPECT_FALSE(LooksLikeAbc("Tune:d=4,o=5,b=100:c,d\n"));
  EXPECT_FALSE(LooksLikeAbc("T120 O3 L8 C D E\n"));
}

}  // namespace

// A chord of C, E and G for a half note (32 slots) by each rule; with arpeggio every note of
// the chord sounds in turn, lowest first, within the chord's span.
TEST(AbcImport, TurnsAChordIntoOneVoiceByTheChordRule) {
  struct Case {
    ChordRule rule;
    int arpeggio_slots;
    Runs runs;
  } const cases[] = {
      {ChordRule::Top, 1, {{55, 32}, {50, 8}}},
      {ChordRule::Bottom, 1, {{48, 32}, {50, 8}}},
      {ChordRule::Newest, 1, {{55, 32}, {50, 8}}},
  };
  // [CEG]4 is four eighths, 32 slots, and D after it is 8. Top and Newest both give 55 here, since
  // G is the highest note and also the last written.
  for (const Case& c : cases) {
    Runs runs;
    TuneReadOptions options;
    options.chords = c.rule;
    EXPECT_EQ(Read(kHeader + "[CEG]4 D|", runs, options), "");
    EXPECT_EQ(runs, c.runs) << static_cast<int>(c.rule);
  }
  for (int turn : {1, 2, 3}) {
    Runs runs;
    TuneReadOptions options;
    options.chords = ChordRule::Arpeggio;
    options.arpeggio_slots = turn;
    EXPECT_EQ(Read(kHeader + "[CEG]4 D|", runs, options), "");
    ASSERT_FALSE(runs.empty());
    int slot = 0;
    // The last run is the D after the chord, so the loop stops before it. Turns of 3 slots do not
    // divide 32: ten of them take 30, and the eleventh, an E, is cut to 2 so that D still starts
    // on time.
    for (size_t i = 0; i + 1 < runs.size(); ++i) {
      EXPECT_EQ(runs[i].first, std::vector<int>({48, 52, 55})[i % 3]) << turn;
      EXPECT_EQ(runs[i].second, std::min(turn, 32 - slot)) << turn;
      slot += runs[i].second;
    }
    EXPECT_EQ(slot, 32) << turn;
    EXPECT_EQ(runs.back(), std::make_pair(50, 8)) << turn;
  }
}
