// The notation exports at the tune's beat, read by the programs musicians use: abcm2ps sets
// every ABC tune and abc2midi plays it, MuseScore 3 and LilyPond's musicxml2ly open every
// MusicXML score. The tunes are the table of written tunes, imported from RTTTL, PLAY
// strings and MIDI, and played by hand with uneven timing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/run_tunemill.h"
#include "support/fake_pc.h"
#include "support/musescore.h"
#include "support/tmux_session.h"
#include "support/written_tunes.h"

namespace {

namespace fs = std::filesystem;
using namespace written_tunes;

bool Installed(const std::string& program) {
  return RunCommand({"sh", "-c", "command -v " + program}).status == 0;
}

struct Exported {
  std::string name;   // the exported file, without its extension
  std::string notes;  // the note file it was made from
  bool on_grid;       // the beat gave back the note file: the export said nothing
};

// Every table tune as a note file, through each reader that can hold it, and played with 40
// ms of uneven timing; and a tune of uneven lengths that shows no beat.
std::vector<std::string> NoteFiles() {
  std::vector<std::string> names;
  for (size_t i = 0; i < TuneTable().size(); ++i) {
    const WrittenTune& tune = TuneTable()[i];
    const std::string base = "tune" + std::to_string(i);
    std::vector<std::pair<std::string, std::string>> sources = {{".mid", MidiOf(tune)}};
    if (!tune.HasTriplets()) sources.push_back({".rtttl", RtttlOf(tune)});
    if (tune.tempo_bpm <= 255) sources.push_back({".bas", PlayOf(tune)});
    for (const auto& [extension, text] : sources) {
      const std::string name = base + extension.substr(1);
      WriteWholeFile(name + extension, text);
      const std::string from = extension == ".mid"   ? "midi"
                               : extension == ".bas" ? "play"
                                                     : "rtttl";
      EXPECT_EQ(
          RunTunemill({"import", name + extension, "--from", from, "-o", name + ".ntz"}).status, 0)
          << name;
      names.push_back(name);
    }
    const std::vector<uint8_t> played = Played(tune, 40);
    WriteWholeFile(base + "played.ntz", std::string(played.begin(), played.end()));
    names.push_back(base + "played");
  }
  std::string uneven;
  for (int i = 0; i < 300; ++i)
    uneven.append(static_cast<size_t>(1 + i * 7 % 9), static_cast<char>(40 + i * 13 % 50));
  WriteWholeFile("uneven.ntz", uneven);
  names.push_back("uneven");
  return names;
}

std::vector<Exported> ExportAll(const std::string& format, const std::string& extension) {
  std::vector<Exported> exported;
  for (const std::string& name : NoteFiles()) {
    const TunemillRun run = RunTunemill({"export", format, name + ".ntz", "-o", name + extension});
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
    exported.push_back({name, name + ".ntz", run.err.empty()});
  }
  // The slot-exact writing too.
  const TunemillRun run =
      RunTunemill({"export", format, "uneven.ntz", "-o", "uneven-exact" + extension, "--exact"});
  EXPECT_EQ(run.status, 0) << run.err;
  exported.push_back({"uneven-exact", "uneven.ntz", true});
  return exported;
}

std::string WithoutTrailingRests(std::string notes) {
  while (!notes.empty() && notes.back() == '\x8f') notes.pop_back();
  return notes;
}

TEST(AbcExportPeers, Abcm2psSetsAndAbc2midiPlaysEveryTune) {
  ASSERT_TRUE(Installed("abcm2ps")) << "abcm2ps is needed: scripts/deps.sh test";
  ASSERT_TRUE(Installed("abc2midi")) << "abcmidi is needed: scripts/deps.sh test";
  TempDir folder;
  int played_back = 0;
  for (const Exported& tune : ExportAll("abc", ".abc")) {
    const CommandResult set =
        RunCommand({"sh", "-c", "abcm2ps -O " + tune.name + ".ps " + tune.name + ".abc 2>&1"});
    EXPECT_EQ(set.status, 0) << tune.name << ": " << set.output;
    EXPECT_EQ(set.output.find("arning"), std::string::npos) << tune.name << ": " << set.output;
    EXPECT_EQ(set.output.find("rror"), std::string::npos) << tune.name << ": " << set.output;
    EXPECT_GT(fs::file_size(tune.name + ".ps"), 1000u) << tune.name;

    const CommandResult played = RunCommand(
        {"sh", "-c", "abc2midi " + tune.name + ".abc -o " + tune.name + "-back.mid 2>&1"});
    EXPECT_EQ(played.status, 0) << tune.name << ": " << played.output;
    EXPECT_EQ(played.output.find("arning"), std::string::npos)
        << tune.name << ": " << played.output;
    EXPECT_EQ(played.output.find("rror"), std::string::npos) << tune.name << ": " << played.output;
    if (!tune.on_grid) continue;
    // abc2midi ends its file a moment after the last note.
    ASSERT_EQ(
        RunTunemill({"import", tune.name + "-back.mid", "-o", tune.name + "-back.ntz"}).status, 0)
        << tune.name;
    EXPECT_EQ(WithoutTrailingRests(ReadWholeFile(tune.name + "-back.ntz")),
              WithoutTrailingRests(ReadWholeFile(tune.notes)))
        << tune.name;
    ++played_back;
  }
  EXPECT_GE(played_back, 20);
}

TEST(MusicXmlExportPeers, MuseScoreAndMusicxml2lyOpenEveryScoreAtItsBeat) {
  ASSERT_TRUE(Installed("mscore3")) << "musescore3 is needed: scripts/deps.sh test";
  ASSERT_TRUE(Installed("musicxml2ly")) << "lilypond is needed: scripts/deps.sh test";
  TempDir folder;
  const std::vector<Exported> scores = ExportAll("musicxml", ".musicxml");
  std::string jobs = "[";
  for (const Exported& score : scores) {
    jobs += std::string(jobs.size() == 1 ? "" : ",") + "{\"in\":\"" + score.name +
            ".musicxml\",\"out\":\"" + score.name + ".pdf\"}";
    CommandResult ly = RunCommand(
        {"sh", "-c", "musicxml2ly -o " + score.name + ".ly " + score.name + ".musicxml 2>&1"});
    EXPECT_EQ(ly.status, 0) << ly.output;
    EXPECT_EQ(ly.output.find("rror"), std::string::npos) << score.name << ": " << ly.output;
    EXPECT_GT(fs::file_size(score.name + ".ly"), 0u);
  }
  CommandResult musescore = RunMuseScore(folder, jobs + "]");
  EXPECT_EQ(musescore.status, 0) << musescore.output;
  EXPECT_EQ(musescore.output.find("not a valid"), std::string::npos) << musescore.output;
  EXPECT_EQ(musescore.output.find("rror"), std::string::npos) << musescore.output;
  for (const Exported& score : scores) {
    EXPECT_TRUE(fs::exists(score.name + ".pdf") && fs::file_size(score.name + ".pdf") > 1000u)
        << score.name;
  }
}

}  // namespace
