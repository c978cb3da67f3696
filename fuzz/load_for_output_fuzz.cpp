// LoadForOutput reads a title screen file and a note file that may hold anything. The output
// layout must come out whole: no 7, 8, 10 or 13 in the title, every note 0..143, the EndMark
// after the last note, and nothing written outside the Workspace.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/load_for_output.h"
#include "shell/workspace.h"
#include "support/fake_pc.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first two bytes choose where the title file ends and the note file begins.
  if (size < 2) return 0;
  size_t title_size = (data[0] << 8 | data[1]) % 2100;
  data += 2;
  size -= 2;
  if (title_size > size) title_size = size;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  static FakePc pc;
  while (pc.keyboard.Left() > 0) pc.keyboard.ReadKey();  // what an earlier input left over
  WriteWholeFile("t.scn", bytes.substr(0, title_size));
  // A long note file is made by repeating the rest, to reach past the NoteArea's end.
  std::string notes(bytes.substr(title_size));
  if (!notes.empty() && notes[0] == '\xff') {
    while (notes.size() < 61000) notes += notes;
  }
  WriteWholeFile("n.ntz", notes);
  pc.keyboard.TypeLine("t.scn");
  pc.keyboard.TypeLine("n.ntz");
  pc.keyboard.TypeLine("");  // the ENTER of a failure report, if there is one
  int note_count = LoadForOutput();
  if (note_count == 0) return 0;
  Check(note_count <= kMaxOutputNotes);
  for (int position = 1; position <= kTitleScreenSize; ++position) {
    uint8_t cell = Workspace[position];
    Check(cell != 7 && cell != 8 && cell != 10 && cell != 13);
  }
  Check(Workspace[kTitleTextEndPosition] == 0 && Workspace[kNoteAreaStart - 1] == kEndMark);
  for (int position = kNoteAreaStart; position < kNoteAreaStart + note_count; ++position) {
    Check(Workspace[position] <= kHighestNoteCode);
  }
  Check(Workspace[kNoteAreaStart + note_count] == kEndMark);
  return 0;
}
