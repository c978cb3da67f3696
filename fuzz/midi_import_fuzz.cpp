// The MIDI reader takes files from anywhere. Whatever the bytes, it must give a reason or a
// tune: at most 62515 slots, every code audible or the rest, and a tune that, exported and
// read again, comes back slot for slot.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "exchange/midi_file.h"
#include "exchange/midi_notes.h"
#include "exchange/note_groups.h"
#include "shell/workspace.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Byte 0 chooses the options: bit 0 --cut, bit 1 every channel with the drums.
  if (size < 1) return 0;
  MidiImportOptions options;
  options.cut = (data[0] & 1) != 0;
  if ((data[0] & 2) != 0) {
    for (int channel = 1; channel <= 16; ++channel) options.channels.push_back(channel);
  }
  std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);

  MidiSong song;
  if (!ParseMidiFile(file, song).empty()) return 0;
  Check(song.format == 0 || song.format == 1);
  MidiImport tune = ImportMidi(song, options);
  if (!tune.error.empty()) {
    Check(tune.notes.empty());
    return 0;
  }
  Check(!tune.notes.empty() && tune.notes.size() <= static_cast<size_t>(kWorkspaceSize));
  for (uint8_t code : tune.notes) Check(code <= kHighestAudibleCode || code == kRestCode);

  // Without transposing, every MIDI note lands on codes 0..115, all of which MIDI holds.
  MidiExport exported = ExportMidi(tune.notes, "fuzz");
  Check(exported.dropped_count == 0);
  MidiSong again;
  Check(ParseMidiFile(exported.bytes, again).empty());
  MidiImport back = ImportMidi(again, {});
  // Notes too short to reach a slot's middle leave only rests, and a file of rests holds no
  // note to import.
  const bool all_rests = std::all_of(tune.notes.begin(), tune.notes.end(),
                                     [](uint8_t code) { return code == kRestCode; });
  Check(all_rests ? !back.error.empty() : back.error.empty() && back.notes == tune.notes);
  return 0;
}
