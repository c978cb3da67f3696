#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The rooms of src/ and what each may include of the others. The emulated PC knows no host
// device; the host rooms know nothing of the program; the program takes from the host rooms
// only the speaker model (offline render), the speaker choice (--speaker) and the set-1 key
// table. main.cpp wires the rest and is not checked.
const std::set<std::string> kHostRooms = {"terminal", "keyport", "sound"};
const std::set<std::string> kHostFilesForTheProgram = {
    "sound/speaker_synth.h", "sound/speaker_choice.h", "sound/speaker_kind.h",
    "keyport/set1_keys.h",
    // `tunemill doctor` asks each host room what it finds here.
    "sound/sound_card_check.h", "sound/beeper_check.h", "keyport/key_source_check.h",
    "terminal/terminal_check.h"};

struct Include {
  std::string file;  // relative to src/
  std::string target;
};

std::vector<Include> ProjectIncludes() {
  const fs::path src = fs::path(TUNEMILL_SOURCE_DIR) / "src";
  static const std::regex include(R"(^\s*#\s*include\s+"([^"]+)\")");
  std::vector<Include> found;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const std::string file = fs::relative(entry.path(), src).string();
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

TEST(Rooms, EachIncludesOnlyWhatItsRoomMay) {
  const auto includes = ProjectIncludes();
  ASSERT_GT(includes.size(), 100u);
  for (const auto& [file, target] : includes) {
    const std::string from = RoomOf(file);
    const std::string to = RoomOf(target);
    if (from.empty() || from == to) continue;  // main.cpp, or inside the room
    SCOPED_TRACE(file + " includes " + target);
    if (from == "platform") {
      ADD_FAILURE() << "the emulated PC includes another room";
    } else if (kHostRooms.count(from)) {
      const bool allowed = to == "platform" || (from == "keyport" && to == "terminal");
      EXPECT_TRUE(allowed) << "a host room includes the program or a higher room";
    } else if (kHostRooms.count(to)) {
      EXPECT_TRUE(kHostFilesForTheProgram.count(target)) << "the program reaches a host device";
    }
  }
}

}  // namespace
