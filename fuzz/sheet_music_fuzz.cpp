// The sheet-music listing reads a note file that may hold anything. The notes must load as
// the file's first 62515 bytes clamped to 0..143 with the EndMark after them, an empty file
// is a read failure, and the listing read back group by group spells exactly those notes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/machine.h"
#include "shell/commands.h"
#include "shell/workspace.h"
#include "support/fake_pc.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string Clamped(std::string_view bytes) {
  std::string notes(bytes);
  for (char& note : notes) {
    if (static_cast<uint8_t>(note) > kHighestNoteCode) note = static_cast<char>(kHighestNoteCode);
  }
  return notes;
}

struct Group {
  uint8_t code;
  int slot_count;
  bool operator==(const Group&) const = default;
};

std::vector<Group> RunsOf(std::string_view notes) {
  std::vector<Group> runs;
  for (char note : notes) {
    uint8_t code = static_cast<uint8_t>(note);
    if (!runs.empty() && runs.back().code == code) {
      ++runs.back().slot_count;
    } else {
      runs.push_back({code, 1});
    }
  }
  return runs;
}

// One group as the listing writes it: name, octave character, length letters w* h q e s t,
// each of the part letters at most once and in that order.
Group ParseGroup(std::string_view word) {
  constexpr std::string_view kNaturals = "C D EF G A B";  // by semitone
  Check(word.size() >= 3);
  size_t semitone = kNaturals.find(word[0]);
  Check(semitone != std::string_view::npos && word[0] != ' ');
  word.remove_prefix(1);
  if (word[0] == '#') {
    ++semitone;
    Check(kNaturals[semitone] == ' ');
    word.remove_prefix(1);
  }
  Check(!word.empty());
  Check(word[0] >= '0' && word[0] <= ';');
  int octave = word[0] - '0';
  word.remove_prefix(1);
  int slots = 0;
  while (!word.empty() && word[0] == 'w') {
    slots += 32;
    word.remove_prefix(1);
  }
  constexpr std::pair<char, int> kParts[] = {{'h', 16}, {'q', 8}, {'e', 4}, {'s', 2}, {'t', 1}};
  for (auto [letter, part] : kParts) {
    if (!word.empty() && word[0] == letter) {
      slots += part;
      word.remove_prefix(1);
    }
  }
  Check(word.empty() && slots > 0);
  return {static_cast<uint8_t>(octave * 12 + semitone), slots};
}

// The groups of the listing after its eight header lines. A line of groups ends once it is
// wider than 75 characters, with an empty line after it.
std::vector<Group> GroupsOf(std::string_view listing) {
  for (int line = 0; line < 8; ++line) {
    size_t end = listing.find("\r\n");
    Check(end != std::string_view::npos);
    listing.remove_prefix(end + 2);
  }
  std::vector<Group> groups;
  while (!listing.empty()) {
    size_t end = listing.find("\r\n");
    std::string_view line = listing.substr(0, end);
    if (end == std::string_view::npos) {
      listing = {};
    } else {
      Check(line.size() > 75 && listing.substr(end, 4) == "\r\n\r\n");
      listing.remove_prefix(end + 4);
    }
    while (!line.empty()) {
      size_t gap = line.find(' ');
      Check(gap != std::string_view::npos && line.substr(gap, 8) == "        ");
      groups.push_back(ParseGroup(line.substr(0, gap)));
      line.remove_prefix(gap + 8);
    }
  }
  return groups;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // With the top bit of byte 0 the rest is repeated to more than the Workspace holds.
  if (size < 1) return 0;
  std::string notes(reinterpret_cast<const char*>(data + 1), size - 1);
  if ((data[0] & 0x80) != 0 && !notes.empty()) {
    while (notes.size() <= static_cast<size_t>(kWorkspaceSize)) notes += notes;
  }

  static FakePc pc;
  Machine().screen = Screen();
  WriteWholeFile("n.ntz", notes);
  std::filesystem::remove("o.sco");
  // An empty file is a read failure, which waits for ENTER.
  pc.keyboard.Type(notes.empty() ? "n.ntz\r\r" : "n.ntz\ro.sco\r");
  WriteSheetMusic();
  Check(pc.keyboard.Left() == 0);
  Check(ReadWholeFile("n.ntz") == notes);
  if (notes.empty()) {
    Check(pc.ScreenText().find("Error reading\nn.ntz\nPress ENTER to continue.") !=
          std::string::npos);
    Check(!std::filesystem::exists("o.sco"));
    return 0;
  }
  Check(Machine().screen.BellCount() == 0);
  std::string loaded = Clamped(std::string_view(notes).substr(0, kWorkspaceSize));
  Check(std::string_view(reinterpret_cast<const char*>(&Workspace[1]), loaded.size()) == loaded);
  Check(Workspace[loaded.size() + 1] == kEndMark);
  Check(GroupsOf(ReadWholeFile("o.sco")) == RunsOf(loaded));
  return 0;
}
