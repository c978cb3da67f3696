// The MusicXML reader takes scores from anywhere, as text and as zip containers. Whatever the
// bytes, it must give a fault with a reason and no notes, or a tune: at most 62515 slots,
// every code audible or the rest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "exchange/musicxml_reader.h"
#include "exchange/note_groups.h"
#include "shell/workspace.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Byte 0 chooses the options: bits 0-1 the chord rule, bit 2 every voice, bit 3 --cut,
  // bit 4 --legato, bits 5-7 the arpeggio's slots a note.
  if (size < 1) return 0;
  TuneReadOptions options;
  options.chords = static_cast<ChordRule>(data[0] & 3);
  if ((data[0] & 4) != 0) options.voice = "all";
  options.cut = (data[0] & 8) != 0;
  options.legato = (data[0] & 16) != 0;
  options.arpeggio_slots = 1 + (data[0] >> 5);
  std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);

  TuneRead read = ReadMusicXml(file, options);
  if (!read.ok) {
    Check(read.notes.empty() && !read.fault.reason.empty());
    Check(read.fault.line >= 0 && read.fault.column >= 0);
    return 0;
  }
  Check(!read.notes.empty() && read.notes.size() <= static_cast<size_t>(kWorkspaceSize));
  for (uint8_t code : read.notes) Check(code <= kHighestAudibleCode || code == kRestCode);
  return 0;
}
