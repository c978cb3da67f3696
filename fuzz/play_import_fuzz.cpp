// The PLAY reader takes text from anywhere. Whatever the bytes, it must give a reason with
// its place, or a tune: at most 62515 slots of codes PLAY can write (O0 C flat to O6 B sharp)
// or the rest, which, exported and read again, comes back slot for slot.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "exchange/note_groups.h"
#include "exchange/play_reader.h"
#include "exchange/play_strings.h"
#include "shell/workspace.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  PlayImport tune = ImportPlayStrings(text);
  if (!tune.error.empty()) {
    Check(tune.notes.empty());
    Check((tune.line == 0) == (tune.column == 0));
    Check(tune.line >= 0 && static_cast<size_t>(tune.line) <= size + 1 && tune.column >= 0 &&
          static_cast<size_t>(tune.column) <= size + 1);
    return 0;
  }
  Check(!tune.notes.empty() && tune.notes.size() <= static_cast<size_t>(kWorkspaceSize));
  bool has_note = false;
  for (uint8_t code : tune.notes) {
    Check(code == kRestCode || (code >= kLowestPlayCode - 1 && code <= kHighestPlayCode + 1));
    has_note = has_note || code != kRestCode;
  }
  Check(has_note);

  // C flat of O0 and B sharp of O6 lie beyond what the export writes: they come back as rests.
  std::vector<uint8_t> reachable = tune.notes;
  bool reachable_note = false;
  for (uint8_t& code : reachable) {
    if (code < kLowestPlayCode || code > kHighestPlayCode) code = kRestCode;
    reachable_note = reachable_note || code != kRestCode;
  }
  // Slot-exact, each string at T120 where L64 is a slot; and at the tune's beat, which is
  // written only where it reads back as the same note file.
  PlayExport at_beat = ExportPlayStrings(tune.notes);
  PlayImport beat_back = ImportPlayStrings(PlayStringsText(at_beat.strings));
  PlayExport exported = ExportPlayStrings(tune.notes, {.exact = true});
  for (const std::string& string : exported.strings) {
    Check(string.size() <= kPlayStringMaxChars && string.starts_with("T120ML"));
  }
  PlayImport back = ImportPlayStrings(PlayStringsText(exported.strings));
  if (!reachable_note) {
    Check(back.error == "the PLAY strings hold no note");
    return 0;
  }
  Check(back.error.empty() && back.notes == reachable);
  Check(beat_back.error.empty() && beat_back.notes == reachable);
  PlayImport program = ImportPlayStrings(PlayBasicProgram(exported.strings, "fuzz"));
  Check(program.error.empty() && program.notes == reachable);
  return 0;
}
