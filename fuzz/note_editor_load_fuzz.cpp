// The note editor loads a note file that may hold anything, and R inserts another at the
// cursor. The performance must come out as the files' bytes clamped to 0..143, within the
// Workspace's 62515 notes, with nothing written outside it and the files left as they were.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "noteedit/editor_state.h"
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

std::string Performance() {
  return std::string(reinterpret_cast<const char*>(&Workspace[1]), static_cast<size_t>(NoteCount));
}

// Makes a file of `size` bytes from `pattern`, repeated; an empty pattern gives zeros.
std::string Repeated(std::string_view pattern, size_t size) {
  std::string bytes;
  bytes.reserve(size);
  while (bytes.size() < size) {
    if (pattern.empty()) {
      bytes.append(size, '\0');
    } else {
      bytes.append(pattern.substr(0, size - bytes.size()));
    }
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Byte 0 chooses the sizes and the keys, bytes 1 and 2 where the note file ends and the
  // file for R begins, byte 3 how far the cursor goes.
  if (size < 4) return 0;
  const uint8_t choice = data[0];
  std::string_view bytes(reinterpret_cast<const char*>(data + 4), size - 4);
  size_t split = static_cast<size_t>(data[1] << 8 | data[2]) % (bytes.size() + 1);
  const uint8_t steps = data[3];

  static FakePc pc;
  Machine().screen = Screen();
  pc.speaker.Clear();

  // The note file: as it is, grown past the Workspace, empty, or missing, so that the
  // editor falls back to the default file, which holds the notes then.
  std::string notes(bytes.substr(0, split));
  const std::string note_file = (choice & 3) == 3 ? "!!!!!!!!.NTZ" : "n.ntz";
  switch (choice & 3) {
    case 1:
      notes = Repeated(notes, kMaxNoteCount + steps);
      break;
    case 2:
      notes.clear();
      break;
    default:
      break;
  }
  std::filesystem::remove("n.ntz");
  std::filesystem::remove("!!!!!!!!.NTZ");
  WriteWholeFile(note_file, notes);
  std::string keys = "n.ntz\r";
  // A file longer than the Workspace is said to be cut, and ENTER goes on to the staff.
  if (notes.size() > static_cast<size_t>(kMaxNoteCount)) keys += '\r';
  // The cursor goes to the last note, right by notes or right by groups.
  switch (choice >> 2 & 3) {
    case 1:
      keys += '9';
      break;
    case 2:
      keys += std::string(steps % 16, '6');
      break;
    case 3:
      keys += std::string(steps % 16, '3');
      break;
    default:
      break;
  }
  const bool insert = (choice & 0x10) != 0;
  std::string insert_file(bytes.substr(split));
  const std::string loaded_notes =
      notes.empty() ? std::string(1, '\0') : Clamped(notes.substr(0, kMaxNoteCount));
  if (insert) {
    // The file for R: as it is, just filling the room left, or one byte too many.
    size_t room = kMaxNoteCount - loaded_notes.size();
    switch (choice >> 5 & 3) {
      case 1:
        insert_file = Repeated(insert_file, room);
        break;
      case 2:
        insert_file = Repeated(insert_file, room + 1);
        break;
      default:
        break;
    }
    WriteWholeFile("r.ntz", insert_file);
    keys += "Rr.ntz\r";
  }
  keys += '\x1b';
  pc.keyboard.Type(keys);

  EditNotes();
  Check(pc.keyboard.Left() == 0);
  Check(NoteCount >= 1 && NoteCount <= kMaxNoteCount);
  Check(Cursor >= 1 && Cursor <= NoteCount);
  // R leaves the cursor where the keys before it took it.
  const int loaded_count = static_cast<int>(loaded_notes.size());
  switch (choice >> 2 & 3) {
    case 0:
      Check(Cursor == 1);
      break;
    case 1:
      Check(Cursor == loaded_count);
      break;
    case 2:
      Check(Cursor == std::min(1 + steps % 16, loaded_count));
      break;
    default:
      break;
  }
  for (int position = 1; position <= NoteCount; ++position) {
    Check(Workspace[position] <= kHighestNoteCode);
  }
  Check(NoteFileName == note_file);
  Check(ReadWholeFile(note_file) == notes);
  std::string expected = loaded_notes;
  if (insert) {
    Check(ReadWholeFile("r.ntz") == insert_file);
    if (insert_file.size() <= kMaxNoteCount - loaded_notes.size()) {
      expected.insert(static_cast<size_t>(Cursor - 1), Clamped(insert_file));
      Check(BlockStart == Cursor);
      Check(BlockEnd == Cursor + static_cast<int>(insert_file.size()) - 1);
    }
  } else {
    Check(BlockStart == 0 && BlockEnd == 0);
  }
  Check(Performance() == expected);
  return 0;
}
