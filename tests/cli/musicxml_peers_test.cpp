// MusicXML import against the programs that write and play scores: MuseScore 3 saves its demo
// scores and scores of our own as .musicxml, .mxl and MIDI, and LilyPond's musicxml2ly reads
// the same scores. Our import of each part must sound as our MIDI import of the peers' own
// MIDI of that part.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <pugixml.hpp>
#include <regex>
#include <string>
#include <vector>

#include "cli/run_tunemill.h"
#include "exchange/musicxml_builder.h"
#include "support/fake_pc.h"
#include "support/musescore.h"
#include "support/tmux_session.h"

namespace {

using namespace musicxml_builder;
namespace fs = std::filesystem;

const fs::path kDemos = "/usr/share/mscore3-3.2/demos";

bool Installed(const std::string& program) {
  return RunCommand({"sh", "-c", "command -v " + program}).status == 0;
}

struct Group {
  int first_slot;
  int code;
  int slot_count;
};

std::vector<Group> NoteGroups(const std::string& notes) {
  std::vector<Group> groups;
  for (size_t at = 0; at < notes.size();) {
    size_t end = at;
    while (end < notes.size() && notes[end] == notes[at]) ++end;
    const int code = static_cast<uint8_t>(notes[at]);
    if (code != 143) groups.push_back({static_cast<int>(at), code, static_cast<int>(end - at)});
    at = end;
  }
  return groups;
}

// Whether two note files sound the same notes, each starting within a slot of the other's.
// A peer's note of three slots or less that we do not have is allowed for: MuseScore ends
// notes early by their articulation, so a lower note shows through for a slot or two. So is
// a note of ours that the peer's holds: one key struck again in another voice while it
// sounds is one note in MIDI, where we break it.
std::string Disagreement(const std::string& ours, const std::string& peer) {
  const std::vector<Group> a = NoteGroups(ours);
  const std::vector<Group> b = NoteGroups(peer);
  auto has = [](const std::vector<Group>& groups, const Group& g) {
    for (const Group& h : groups) {
      if (h.code == g.code && std::abs(h.first_slot - g.first_slot) <= 1) return true;
    }
    return false;
  };
  for (const Group& g : a) {
    const bool held = static_cast<size_t>(g.first_slot) < peer.size() &&
                      static_cast<uint8_t>(peer[g.first_slot]) == g.code;
    if (!has(b, g) && !held) {
      return "ours only: code " + std::to_string(g.code) + " at slot " +
             std::to_string(g.first_slot);
    }
  }
  for (const Group& g : b) {
    if (g.slot_count > 3 && !has(a, g)) {
      return "peer only: code " + std::to_string(g.code) + " at slot " +
             std::to_string(g.first_slot);
    }
  }
  if (a.empty()) return "no notes";
  return "";
}

std::string Import(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"import"};
  all.insert(all.end(), args.begin(), args.end());
  all.insert(all.end(), {"-o", "-"});
  TunemillRun run = RunTunemill(all);
  EXPECT_EQ(run.status, 0) << all[1] << ": " << run.err;
  return run.out;
}

// The staves of each part, in order: MuseScore writes a MIDI track for each staff, after a
// first track of the tempo.
std::vector<int> StavesOfParts(const std::string& score) {
  pugi::xml_document document;
  document.load_file(score.c_str());
  std::vector<int> staves;
  for (pugi::xml_node part : document.child("score-partwise").children("part")) {
    int count = 1;
    for (pugi::xml_node measure : part.children("measure")) {
      count = std::max(count, measure.child("attributes").child("staves").text().as_int(1));
    }
    staves.push_back(count);
  }
  return staves;
}

// The first measure's attributes, as a notation program wants them, and a tempo mark: a
// score without one is played at 120 a quarter by MuseScore and at 100 by LilyPond.
std::string Start(int divisions, int beats, const std::string& transpose = "") {
  return "<attributes><divisions>" + std::to_string(divisions) + "</divisions>" + "<time><beats>" +
         std::to_string(beats) + "</beats><beat-type>4</beat-type></time>" + transpose +
         "<clef><sign>G</sign><line>2</line></clef></attributes>" +
         "<direction placement=\"above\"><direction-type><metronome><beat-unit>quarter"
         "</beat-unit><per-minute>120</per-minute></metronome></direction-type>"
         "<sound tempo=\"120\"/></direction>";
}
std::string Quarter(const std::string& pitch, const std::string& before_type = "") {
  return Note(pitch, 1, before_type + "<voice>1</voice><type>quarter</type>");
}

// Scores of our own, one for each thing a player must get right.
std::vector<std::pair<std::string, std::string>> OwnScores() {
  const std::string triplet =
      "<voice>1</voice><type>eighth</type><time-modification><actual-notes>3</actual-notes>"
      "<normal-notes>2</normal-notes></time-modification>";
  // MuseScore takes a jump from its words, as a player reads it; we from the <sound>.
  auto jump = [&](const std::string& words, const std::string& sound) {
    return "<direction placement=\"above\"><direction-type><words>" + words +
           "</words></direction-type><sound " + sound + "/></direction>";
  };
  return {
      {"ties", Score({Start(1, 2) + Note("C5", 2,
                                         "<tie type=\"start\"/><voice>1</voice><type>half</type>"
                                         "<notations><tied type=\"start\"/></notations>"),
                      "<attributes><divisions>2</divisions></attributes>" +
                          Note("C5", 2,
                               "<tie type=\"stop\"/><voice>1</voice><type>quarter</type>"
                               "<notations><tied type=\"stop\"/></notations>") +
                          Note("D5", 2, "<voice>1</voice><type>quarter</type>")})},
      {"triplets",
       Score(
           {Start(3, 1) + Note("C5", 1, triplet) + Note("D5", 1, triplet) + Note("E5", 1, triplet),
            Note("F5", 1, triplet) + Note("E5", 1, triplet) + Note("D5", 1, triplet)})},
      {"endings",
       Score({Start(1, 1) + Barline("left", "<repeat direction=\"forward\"/>") + Quarter("C5"),
              Barline("left", "<ending number=\"1\" type=\"start\"/>") + Quarter("D5") +
                  Barline("right",
                          "<ending number=\"1\" type=\"stop\"/><repeat direction=\"backward\"/>"),
              Barline("left", "<ending number=\"2\" type=\"start\"/>") + Quarter("E5") +
                  Barline("right", "<ending number=\"2\" type=\"discontinue\"/>"),
              Quarter("F5")})},
      {"ds_al_fine",
       Score({Start(1, 1) + Quarter("C5"),
              "<direction placement=\"above\"><direction-type><segno/></direction-type>"
              "<sound segno=\"segno\"/></direction>" +
                  Quarter("D5"),
              Quarter("E5") + jump("Fine", "fine=\"yes\""),
              Quarter("F5") + jump("D.S. al Fine", "dalsegno=\"segno\"")})},
      {"clarinet",
       Parts({{"P1",
               "Clarinet in Bb",
               {Start(1, 2,
                      "<transpose><diatonic>-1</diatonic><chromatic>-2</chromatic></transpose>") +
                    Quarter("D5") + Quarter("E5"),
                Quarter("F#5") + Quarter("G5")}}})},
      {"tempo",
       Score({Start(1, 2) +
                  "<direction placement=\"above\"><direction-type><metronome><beat-unit>quarter"
                  "</beat-unit><per-minute>60</per-minute></metronome></direction-type>"
                  "<sound tempo=\"60\"/></direction>" +
                  Quarter("C5") + Quarter("D5"),
              "<direction placement=\"above\"><direction-type><metronome><beat-unit>quarter"
              "</beat-unit><per-minute>90</per-minute></metronome></direction-type>"
              "<sound tempo=\"90\"/></direction>" +
                  Quarter("E5") + Quarter("F5")})},
  };
}

// A demo score without what MuseScore plays in its own way and a score does not write down:
// swing, arpeggiated chords, glissandi, grace notes, which it gives time of their own, and
// small notes, which it plays but writes as cue notes, which do not sound.
std::string Plain(std::string score) {
  for (const char* habit :
       {R"(<swing [^>]*/>)", R"(<small>1</small>\s*)", R"(<swingUnit>\w*</swingUnit>)",
        R"(<Arpeggio>[\s\S]*?</Arpeggio>\s*)", R"(<Spanner type="Glissando">[\s\S]*?</Spanner>\s*)",
        R"(<Chord>\s*<durationType>\w+</durationType>\s*<(acciaccatura|)"
        R"(appoggiatura|grace\w*)/>[\s\S]*?</Chord>\s*)"}) {
    score = std::regex_replace(score, std::regex(habit), "");
  }
  return score;
}

std::string Job(const std::string& in, const std::vector<std::string>& outs) {
  std::string job = "{\"in\":\"" + in + "\",\"out\":[";
  for (size_t i = 0; i < outs.size(); ++i) job += (i ? ",\"" : "\"") + outs[i] + "\"";
  return job + "]}";
}

TEST(MusicXmlImportPeers, EachPartSoundsAsMuseScorePlaysItAndLilyPondWhereTheyAgree) {
  ASSERT_TRUE(Installed("mscore3")) << "musescore3 is needed: scripts/deps.sh test";
  ASSERT_TRUE(Installed("musicxml2ly")) << "lilypond is needed: scripts/deps.sh test";
  ASSERT_TRUE(fs::exists(kDemos)) << "musescore3-common is needed: scripts/deps.sh test";
  TempDir folder;
  // MuseScore's own format unpacked first, so that the habits can be taken out of it.
  std::vector<std::string> names;
  std::string jobs = "[";
  for (const fs::directory_entry& demo : fs::directory_iterator(kDemos)) {
    const std::string name = demo.path().stem().string();
    names.push_back(name);
    jobs += (jobs.size() > 1 ? "," : "") + Job(demo.path().string(), {name + ".mscx"});
  }
  ASSERT_FALSE(names.empty());
  CommandResult unpacked = RunMuseScore(folder, jobs + "]");
  ASSERT_EQ(unpacked.status, 0) << unpacked.output;

  jobs = "[";
  for (const std::string& name : names) {
    WriteWholeFile(name + ".mscx", Plain(ReadWholeFile(name + ".mscx")));
    jobs += (jobs.size() > 1 ? "," : "") +
            Job(name + ".mscx", {name + ".musicxml", name + ".mxl", name + ".mid"});
  }
  std::vector<std::string> own;
  for (const auto& [name, score] : OwnScores()) {
    own.push_back(name);
    names.push_back(name);
    WriteWholeFile(name + ".ours.musicxml", score);
    jobs += "," + Job(name + ".ours.musicxml", {name + ".musicxml", name + ".mxl", name + ".mid"});
  }
  CommandResult saved = RunMuseScore(folder, jobs + "]");
  ASSERT_EQ(saved.status, 0) << saved.output;

  // LilyPond's MIDI of the scores whose parts are of one voice: a track for each voice,
  // after a first of none.
  std::vector<std::string> one_voice = own;
  one_voice.push_back("Fugue_1");
  std::string ly_files;
  for (const std::string& name : one_voice) {
    CommandResult ly =
        RunCommand({"sh", "-c", "musicxml2ly -m -o " + name + ".ly " + name + ".musicxml 2>&1"});
    EXPECT_EQ(ly.status, 0) << name << ": " << ly.output;
    ly_files += " " + name + ".ly";
  }
  CommandResult lilypond = RunCommand({"env", "HOME=" + (folder.Path() / "home").string(), "sh",
                                       "-c", "lilypond -dno-print-pages" + ly_files + " 2>&1"});
  EXPECT_EQ(lilypond.status, 0) << lilypond.output;

  int parts_read = 0;
  int lilypond_agreements = 0;
  for (const std::string& name : names) {
    const std::vector<int> staves = StavesOfParts(name + ".musicxml");
    ASSERT_FALSE(staves.empty()) << name;
    const bool by_lilypond = std::find(one_voice.begin(), one_voice.end(), name) != one_voice.end();
    int track = 2;
    for (size_t part = 1; part <= staves.size(); ++part) {
      const std::string what = name + " part " + std::to_string(part);
      // The MIDI of a part holds all its voices. Reunion's left hand (voice 5) crosses
      // above the right in its last bars, so there the voice that sounds is of all voices.
      const std::string voice = name == "Reunion" ? "all" : "1";
      std::vector<std::string> args = {
          name + ".musicxml", "--part", std::to_string(part), "--voice", voice, "--chords", "top"};
      const std::string ours = Import(args);
      args[0] = name + ".mxl";
      EXPECT_EQ(Import(args), ours) << what << ": .mxl and .musicxml differ";
      std::vector<std::string> midi = {name + ".mid"};
      for (int staff = 0; staff < staves[part - 1]; ++staff) {
        midi.insert(midi.end(), {"--track", std::to_string(track++)});
      }
      const std::string musescore = Import(midi);
      EXPECT_EQ(Disagreement(ours, musescore), "") << what << " against MuseScore's MIDI";
      ++parts_read;
      if (!by_lilypond) continue;
      const std::string lily = Import({name + ".midi", "--track", std::to_string(part + 1)});
      if (Disagreement(lily, musescore).empty()) {
        EXPECT_EQ(Disagreement(ours, lily), "") << what << " against LilyPond's MIDI";
        ++lilypond_agreements;
      }
    }
  }
  EXPECT_GE(lilypond_agreements, 8);
  EXPECT_GE(parts_read, 20);
  for (const std::string& name : own) {
    // MuseScore's saving of our own score reads as our score does.
    EXPECT_EQ(Disagreement(Import({name + ".ours.musicxml"}), Import({name + ".musicxml"})), "")
        << name << ": ours against MuseScore's saving";
  }
}

}  // namespace
