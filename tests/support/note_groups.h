#pragma once

#include <string>
#include <vector>

// A tune written as its groups: a code held for a number of slots.
struct Group {
  int code;  // 143 for a rest
  int slot_count;
};

// The note file's bytes of the groups.
inline std::string NotesOf(const std::vector<Group>& groups) {
  std::string notes;
  for (const Group& group : groups) notes.append(group.slot_count, static_cast<char>(group.code));
  return notes;
}
