// The ABC import against abc2midi, the reference player of ABC: the note file of a tune is
// the one our MIDI import makes of abc2midi's MIDI of the same text; and the example tunes
// that Debian's abcmidi and abcm2ps install, outside input, each import or are refused with
// a reason true of the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/run_tunemill.h"
#include "support/fake_pc.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;

bool Installed(const std::string& program) {
  return RunCommand({"sh", "-c", "command -v " + program}).status == 0;
}

// Tunes of every feature the import reads, written so that abc2midi's own habits do not
// decide: no R:hornpipe (it swings those), its chords struck together (chordattack 0),
// decorations that it plays as dynamics only, and its chord symbols, grace notes and
// fermatas turned off on its command line.
constexpr const char* kTunes = R"(%abc-2.1

X:1
T:Lengths and octaves
M:4/4
L:1/8
Q:1/4=120
K:D
A,B,CD EFGA|Bcde fgab|c'2 a2 A4|A/B/c/d/ e3/2f/ g2|a//b//c'//d'// e'3 z|

X:2
T:Broken rhythm and accidentals
M:4/4
L:1/8
Q:1/4=100
K:Ador
A>B c<d e>>f g<<a|^c2 c2 =c2 _B2|__B2 ^^F2 F2 =F2|A8|

X:3
T:Ties and rests
M:3/4
L:1/4
Q:1/4=90
K:Bb
B2-B|c z d|e3-|e z/ f/ x|Z2|g3|^g3-|g2 f|

X:4
T:Tuplets
M:4/4
L:1/8
Q:1/4=120
K:G
(3GAB (3cde d2 B2|(3:2:2GA B (5cdefg a2|(6GABcde (3:2:4G2A2B2c2|G8|

X:5
T:Repeats and endings
M:2/4
L:1/8
Q:1/4=132
K:Em
|:E2 GB|AG FE|1 D2 FA:|2 E4||
|:ef ge|dc BA|[1 G2 Bd:|[2 E4|]

X:6
T:Inline fields
M:4/4
L:1/8
Q:1/4=120
K:C
CDEF GABc|[K:G] cBAG FEDC|[L:1/4] CDEF|[M:3/4] [Q:1/4=80] GAB|[K:F] Bcd|]

X:7
T:Six eight
M:6/8
Q:3/8=60
K:D
|:A2d fed|cBA B2c|d3 (3:2:2d2c B|A3 A,3:|

X:8
T:Words left out
M:4/4
L:1/8
Q:1/4=120
K:C
"C"c2 !mf!d2 !accent!e2 Lf2|(gf) "^ann"e2 !fermata!d2 {ag}c2|\
w: la la la la
%%MIDI program 1
c4 z4|

X:9
T:Chords
%%MIDI chordattack 0
M:4/4
L:1/8
Q:1/4=120
K:C
[CEG]2 [FAc]2 [GBd]4|[ce]2 [Bd]2 c4|

X:10
T:Two voices
M:4/4
L:1/4
Q:1/4=120
K:G
V:1
GABc|d4|
V:2
B,CDE|G,4|

X:11
T:A double bar inside a repeat, a pickup, a dashed bar
M:3/4
L:1/8
K:F
Q:1/4=150
c|:f2 a2 c'2||b2 g2 e2:f6:|
B2 AG F2|F6|]

X:12
T:Two voices, the tempo after the key
M:2/4
L:1/16
K:D
Q:1/4=80
V:1
d4 f4|a8|
V:2
D4 F4|A,8|
)";

// A note file without the rests at its end: abc2midi ends its track a little after the last
// note.
std::string WithoutEndRests(std::string notes) {
  while (!notes.empty() && notes.back() == '\x8F') notes.pop_back();
  return notes;
}

TEST(AbcImportPeers, Abc2midiPlaysTheNoteFileOfEveryTune) {
  ASSERT_TRUE(Installed("abc2midi")) << "abc2midi is needed: scripts/deps.sh test";
  TempDir folder;
  WriteWholeFile("tunes.abc", kTunes);
  struct Case {
    std::string number;  // X:, for abc2midi
    std::string tune;    // --tune: the number or the title
    std::vector<std::string> abc_options;
    std::vector<std::string> midi_options;
  };
  // Repeated notes joined on both sides: the MIDI import's own rule is not under test here.
  const Case cases[] = {
      {"1", "1", {}, {}},
      {"2", "2", {}, {}},
      {"3", "ties and RESTS", {}, {}},
      {"4", "4", {}, {}},
      {"5", "5", {}, {}},
      {"6", "6", {}, {}},
      {"7", "7", {}, {}},
      {"8", "8", {}, {}},
      {"9", "9", {}, {}},
      {"10", "10", {}, {"--track", "2"}},
      {"10", "10", {"--voice", "2"}, {"--track", "3"}},
      {"11", "11", {}, {}},
      {"12", "12", {"--voice", "2"}, {"--track", "3"}},
  };
  for (const Case& c : cases) {
    CommandResult played = RunCommand({"abc2midi", "tunes.abc", c.number, "-o", "peer.mid",
                                       "-silent", "-NGUI", "-NGRA", "-NFER"});
    ASSERT_EQ(played.status, 0) << played.output;
    std::vector<std::string> from_midi = {"import", "peer.mid", "-o", "peer.ntz", "--legato"};
    from_midi.insert(from_midi.end(), c.midi_options.begin(), c.midi_options.end());
    TunemillRun run = RunTunemill(from_midi);
    ASSERT_EQ(run.status, 0) << c.tune << ": " << run.err;
    std::vector<std::string> from_abc = {"import", "tunes.abc", "-o",      "ours.ntz",
                                         "--tune", c.tune,      "--legato"};
    from_abc.insert(from_abc.end(), c.abc_options.begin(), c.abc_options.end());
    run = RunTunemill(from_abc);
    ASSERT_EQ(run.status, 0) << c.tune << ": " << run.err;
    // What the chord rule left out is said, and nothing else.
    EXPECT_TRUE(run.err.empty() ||
                run.err.find("left out: a higher note sounded at once") != std::string::npos)
        << c.tune << ": " << run.err;
    const std::string ours = ReadWholeFile("ours.ntz");
    EXPECT_GT(ours.size(), 60u) << c.tune;
    EXPECT_EQ(WithoutEndRests(ours), WithoutEndRests(ReadWholeFile("peer.ntz"))) << c.tune;
  }
}

// The X: numbers of a file's tunes.
std::vector<std::string> TuneNumbers(const std::string& text) {
  std::vector<std::string> numbers;
  for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
    if (text.compare(at, 2, "X:") == 0) {
      size_t from = text.find_first_not_of(' ', at + 2);
      numbers.push_back(text.substr(from, text.find_first_not_of("0123456789", from) - from));
    }
    if (text.find('\n', at) == std::string::npos) break;
  }
  return numbers;
}

TEST(AbcImportPeers, TheExampleTunesOfDebianImportOrSayWhyNot) {
  const fs::path abcmidi = "/usr/share/doc/abcmidi/examples";
  const fs::path abcm2ps = "/usr/share/doc/abcm2ps/examples";
  ASSERT_TRUE(fs::exists(abcmidi) && fs::exists(abcm2ps))
      << "abcmidi and abcm2ps are needed: scripts/deps.sh test";
  // What the import refuses, each looked at in the file: abcmidi's quarter tones, abcm2ps's
  // tests of what only a typesetter shows.
  const std::map<std::string, std::string> refused = {
      {"daramud.abc X:1", "10:3: a microtonal accidental: a note file holds semitones only"},
      {"demo.abc X:9", "200:3: a microtonal accidental: a note file holds semitones only"},
      {"temperament.abc X:1", "34:3: a microtonal accidental: a note file holds semitones only"},
      {"temperament.abc X:2", "106:4: a microtonal accidental: a note file holds semitones only"},
      {"deco.abc X:2", "371:28: a chord of no notes"},
      {"sample2.abc X:2", "18:3: M:2 is not a meter such as 6/8, C or none"},
      {"sample2.abc X:8", "95:4: '*' is not ABC music"},  // a d: line of decorations
      {"sample3.abc X:1", "7:3: M:2/4 3/4 is not a meter such as 6/8, C or none"},
      {"sample4.abc X:2", "34:3: Q:1/4=ca. 80 is not a tempo such as 1/4=120"},
      {"sample4.abc X:5", "106:12: ',' in a chord: notes only"},  // [C-,G-,ceg]
      {"sample5.abc X:1", "16:3: M:c. C=4/4 is not a meter such as 6/8, C or none"},
  };
  int imported = 0;
  size_t refusals_seen = 0;
  for (const fs::path& folder : {abcmidi, abcm2ps}) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() != ".abc") continue;
      for (const std::string& number : TuneNumbers(ReadWholeFile(entry.path()))) {
        const std::string name = entry.path().filename().string() + " X:" + number;
        TunemillRun run =
            RunTunemill({"import", entry.path().string(), "--tune", number, "-o", "-"});
        const auto refusal = refused.find(name);
        if (refusal == refused.end()) {
          EXPECT_EQ(run.status, 0) << name << ": " << run.err;
          EXPECT_FALSE(run.out.empty()) << name;
          ++imported;
        } else {
          EXPECT_EQ(run.status, 1) << name;
          EXPECT_EQ(run.err, "tunemill: " + entry.path().string() + ":" + refusal->second + "\n");
          ++refusals_seen;
        }
      }
    }
  }
  EXPECT_EQ(refusals_seen, refused.size());
  EXPECT_GT(imported, 60);
}

}  // namespace
