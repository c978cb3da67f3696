// The RTTTL export read by a parser that buzzer and web players use: npm's rtttl-parse,
// installed from the npm registry into the test's own folder, with npm's cache and
// configuration there too.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_tunemill.h"
#include "support/fake_pc.h"
#include "support/note_groups.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;

// node and npm with nothing of the user's: their own home, cache and configuration, no
// options from the environment, a plain locale.
std::vector<std::string> IsolatedNode(const fs::path& folder) {
  return {"env", "-u", "NODE_OPTIONS", "-u", "NODE_PATH", "HOME=" + (folder / "home").string(),
          "npm_config_cache=" + (folder / "npm-cache").string(), "npm_config_userconfig=/dev/null",
          // npm refuses one file for both.
          "npm_config_globalconfig=" + (folder / "home/global-npmrc").string(),
          "npm_config_update_notifier=false", "npm_config_fund=false", "npm_config_audit=false",
          "LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
}

// The notes rtttl-parse finds, one "frequency duration_ms" line each, after a "name" line
// for each tune; its warnings go to the file `warnings`.
constexpr const char* kParseScript = R"(
const rtttl = require(process.argv[2]);
const lines = require('fs').readFileSync(process.argv[3], 'utf8').split('\n');
for (const line of lines.filter(l => l.length > 0)) {
  const song = rtttl.parse(line);
  console.log('name ' + song.name);
  for (const note of song.melody) console.log(note.frequency + ' ' + note.duration);
}
)";

struct Heard {
  double freq_hz;  // 0 for a rest
  double duration_ms;
};

TEST(RtttlExportPeers, RtttlParseReadsEveryLineAsTheGroups) {
  TempDir folder;
  fs::create_directory("home");
  WriteWholeFile("home/global-npmrc", "");
  std::vector<std::string> install = IsolatedNode(folder.Path());
  install.insert(install.end(), {"sh", "-c", "npm install --prefix npm rtttl-parse@1.3.1 2>&1"});
  CommandResult installed = RunCommand(install);
  ASSERT_EQ(installed.status, 0) << "npm and the npm registry are needed: " << installed.output;

  // Every code of octaves 4 to 7 at lengths from 1 to 61 slots, some of which take several
  // RTTTL notes; lengths 1 to 64 of one note between rests; a tune that is moved up.
  std::vector<Group> every_code = {{143, 2}};
  for (int code = 48; code <= 95; ++code) {
    every_code.push_back({code, 1 + code * 7 % 61});
    if (code % 4 == 0) every_code.push_back({143, 1 + code % 5});
  }
  std::vector<Group> lengths;
  for (int slot_count = 1; slot_count <= 64; ++slot_count) {
    lengths.push_back({60 + slot_count % 2, slot_count});
    lengths.push_back({143, 1});
  }
  const std::vector<Group> low = {{30, 4}, {40, 8}, {143, 3}, {35, 5}};
  struct Tune {
    std::vector<Group> groups;
    int shift;  // semitones the export moves it by
  };
  const std::vector<Tune> tunes = {{every_code, 0}, {lengths, 0}, {low, 24}};

  std::string peer_lines;
  static const std::regex defaults(R"(d=(1|2|4|8|16|32),o=[4-7],b=240)");
  static const std::regex note(R"((1|2|4|8|16|32)?(p|[a-g]#?[4-7]?)\.?)");
  for (size_t i = 0; i < tunes.size(); ++i) {
    WriteWholeFile("tune.ntz", NotesOf(tunes[i].groups));
    ASSERT_EQ(RunTunemill({"export", "rtttl", "tune.ntz", "-o", "tune.txt", "--exact"}).status, 0);
    const std::string line = ReadWholeFile("tune.txt");
    ASSERT_TRUE(line.ends_with("\n") && line.find('\n') == line.size() - 1) << line;
    // The export's own form: the dot after the octave.
    std::vector<std::string> sections;
    std::stringstream split(line.substr(0, line.size() - 1));
    for (std::string section; std::getline(split, section, ':');) sections.push_back(section);
    ASSERT_EQ(sections.size(), 3u) << line;
    EXPECT_EQ(sections[0], "tune");
    EXPECT_TRUE(std::regex_match(sections[1], defaults)) << sections[1];
    std::stringstream notes(sections[2]);
    for (std::string item; std::getline(notes, item, ',');) {
      EXPECT_TRUE(std::regex_match(item, note)) << item;
    }
    // rtttl-parse reads a dot only before the octave.
    peer_lines += std::regex_replace(line, std::regex(R"(([a-g]#?)([4-7])\.)"), "$1.$2");
  }
  WriteWholeFile("tunes.txt", peer_lines);
  WriteWholeFile("parse.js", kParseScript);
  std::vector<std::string> parse = IsolatedNode(folder.Path());
  parse.insert(
      parse.end(),
      {"sh", "-c", "node parse.js \"$PWD/npm/node_modules/rtttl-parse\" tunes.txt 2>warnings.txt"});
  CommandResult parsed = RunCommand(parse);
  ASSERT_EQ(parsed.status, 0) << parsed.output << ReadWholeFile("warnings.txt");
  // It knows only the tempos of Nokia's phones, and says so; nothing else is wrong.
  std::stringstream warnings(ReadWholeFile("warnings.txt"));
  for (std::string warning; std::getline(warnings, warning);) {
    EXPECT_EQ(warning, "Invalid BPM 240");
  }

  // Each tune's notes, equal neighbours run together (the pieces of one group), against
  // its groups: the equal-tempered pitch rtttl-parse computes, at 31.25 ms a slot.
  std::vector<std::vector<Heard>> heard;
  std::stringstream out(parsed.output);
  for (std::string line; std::getline(out, line);) {
    if (line.starts_with("name ")) {
      EXPECT_EQ(line, "name tune");
      heard.emplace_back();
      continue;
    }
    ASSERT_FALSE(heard.empty());
    Heard note{};
    std::stringstream(line) >> note.freq_hz >> note.duration_ms;
    if (!heard.back().empty() && heard.back().back().freq_hz == note.freq_hz) {
      heard.back().back().duration_ms += note.duration_ms;
    } else {
      heard.back().push_back(note);
    }
  }
  ASSERT_EQ(heard.size(), tunes.size());
  for (size_t i = 0; i < tunes.size(); ++i) {
    const std::vector<Group>& groups = tunes[i].groups;
    ASSERT_EQ(heard[i].size(), groups.size()) << "tune " << i;
    for (size_t g = 0; g < groups.size(); ++g) {
      const int code = groups[g].code + (groups[g].code == 143 ? 0 : tunes[i].shift);
      const double freq_hz = code == 143 ? 0 : 261.63 * std::pow(2.0, (code - 48) / 12.0);
      EXPECT_NEAR(heard[i][g].freq_hz, freq_hz, 0.051) << "tune " << i << " group " << g;
      EXPECT_NEAR(heard[i][g].duration_ms, groups[g].slot_count * 31.25, 1e-6)
          << "tune " << i << " group " << g;
    }
  }
}

}  // namespace
