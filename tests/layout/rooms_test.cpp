#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The rooms of src/, lowest first: a room includes only rooms below its own. The emulated PC
// is at the bottom; the host rooms know it alone (the key port also the terminal's reader);
// the Workspace's shell is under every room of the program; the note editor plays through
// timing/; the command line sits on top. main.cpp wires them all and is not checked.
const std::map<std::string, int> kRoomLevels = {
    {"platform", 0}, {"terminal", 1}, {"sound", 1},    {"keyport", 2},   {"shell", 3},
    {"timing", 4},   {"exchange", 4}, {"render", 4},   {"titleedit", 4}, {"player", 4},
    {"codegen", 4},  {"printout", 4}, {"noteedit", 5}, {"cli", 6},
};
const std::set<std::string> kHostRooms = {"terminal", "keyport", "sound"};
// The program takes from the host rooms only the speaker model (offline render), the speaker
// choice (--speaker), the set-1 key table and, for `tunemill doctor`, what each host room
// finds here; every other device it reaches through platform/.
const std::map<std::string, std::set<std::string>> kHostFilesForTheProgram = {
    {"render", {"sound/speaker_synth.h"}},
    {"cli",
     {"sound/speaker_choice.h", "sound/speaker_kind.h", "sound/sound_card_check.h",
      "sound/beeper_check.h", "keyport/key_source_check.h", "terminal/terminal_check.h"}},
    {"timing", {"keyport/set1_keys.h"}},
};

fs::path SourceDir() { return fs::path(TUNEMILL_SOURCE_DIR) / "src"; }

struct Include {
  std::string file;  // relative to src/
  std::string target;
};

std::vector<Include> ProjectIncludes() {
  static const std::regex include(R"(^\s*#\s*include\s+"([^"]+)\")");
  std::vector<Include> found;
  for (const auto& entry : fs::recursive_directory_iterator(SourceDir())) {
    if (!entry.is_regular_file()) continue;
    const std::string file = fs::relative(entry.path(), SourceDir()).string();
    std::ifstream in(entry.path());
    std::smatch match;
    for (std::string line; std::getline(in, line);) {
      if (std::regex_search(line, match, include)) found.push_back({file, match[1]});
    }
  }
  return found;
}

std::string RoomOf(const std::string& path) {
  const auto slash = path.find('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

TEST(Rooms, EveryRoomHasItsPlace) {
  for (const auto& entry : fs::directory_iterator(SourceDir())) {
    if (!entry.is_directory()) continue;
    const std::string room = entry.path().filename().string();
    EXPECT_TRUE(kRoomLevels.count(room))
        << "src/" << room << "/ is a room this test has no place for";
  }
}

TEST(Rooms, IncludesRunOnlyDownward) {
  const auto includes = ProjectIncludes();
  ASSERT_GT(includes.size(), 100u);
  for (const auto& [file, target] : includes) {
    const std::string from = RoomOf(file);
    const std::string to = RoomOf(target);
    if (from.empty() || from == to) continue;  // main.cpp, or inside the room
    SCOPED_TRACE(file + " includes " + target);
    ASSERT_TRUE(kRoomLevels.count(from) && kRoomLevels.count(to));
    EXPECT_LT(kRoomLevels.at(to), kRoomLevels.at(from)) << "an include runs up or across";
    if (kHostRooms.count(to) && !kHostRooms.count(from)) {
      const auto allowed = kHostFilesForTheProgram.find(from);
      EXPECT_TRUE(allowed != kHostFilesForTheProgram.end() && allowed->second.count(target))
          << "the program reaches a host device";
    }
  }
}

// A header and its source are one unit: a.cpp including b.h while b.cpp includes a.h is a
// circle of two files that call each other, even though no header includes itself.
std::string UnitOf(const std::string& path) { return fs::path(path).replace_extension().string(); }

// The first circle found through `unit`, as "a -> b -> a"; empty when there is none.
std::string CircleFrom(const std::string& unit,
                       const std::map<std::string, std::set<std::string>>& uses,
                       std::map<std::string, int>& state, std::vector<std::string>& path) {
  state[unit] = 1;  // on the path
  path.push_back(unit);
  if (auto found = uses.find(unit); found != uses.end()) {
    for (const std::string& next : found->second) {
      if (state[next] == 1) {
        std::string circle;
        for (auto at = std::find(path.begin(), path.end(), next); at != path.end(); ++at) {
          circle += *at + " -> ";
        }
        return circle + next;
      }
      if (state[next] == 0) {
        if (std::string circle = CircleFrom(next, uses, state, path); !circle.empty())
          return circle;
      }
    }
  }
  path.pop_back();
  state[unit] = 2;  // done, no circle through it
  return "";
}

TEST(Rooms, NoFilesIncludeEachOtherInACircle) {
  std::map<std::string, std::set<std::string>> uses;
  for (const auto& [file, target] : ProjectIncludes()) {
    if (UnitOf(file) != UnitOf(target)) uses[UnitOf(file)].insert(UnitOf(target));
  }
  std::map<std::string, int> state;
  for (const auto& [unit, targets] : uses) {
    if (state[unit] != 0) continue;
    std::vector<std::string> path;
    // The first circle only: the search stops inside it.
    ASSERT_EQ(CircleFrom(unit, uses, state, path), "");
  }
}

// Each room says in its main header, first thing, what it is for and what it may include.
TEST(Rooms, EachSaysWhatItIsForAndWhatItMayInclude) {
  for (const auto& [room, level] : kRoomLevels) {
    bool said = false;
    for (const auto& entry : fs::directory_iterator(SourceDir() / room)) {
      if (entry.path().extension() != ".h") continue;
      std::ifstream in(entry.path());
      std::string pragma, blank, what, may;  // the two lines after "#pragma once"
      std::getline(in, pragma) && std::getline(in, blank) && std::getline(in, what) &&
          std::getline(in, may);
      said = said || (what.starts_with("// " + room + "/: ") &&
                      (what + may).find(" include") != std::string::npos);
    }
    EXPECT_TRUE(said) << room << "/ has no header that opens with its purpose and its includes";
  }
}

}  // namespace
