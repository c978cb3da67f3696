// The ABC reader takes text from anywhere. Whatever the bytes, it must give a fault at a
// place inside the text or a note file of note codes and rests that fits a note file; and
// the break before a repeated note only ever turns a note's last slot into a rest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "exchange/abc_reader.h"
#include "exchange/note_groups.h"
#include "exchange/tune_format.h"
#include "shell/workspace.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Byte 0 chooses the tune and the voice: its low bits a voice, bit 3 a tune by its X:
  // number (the next bit's value), bit 4 a title of the text's first bytes.
  if (size < 1) return 0;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  TuneReadOptions options;
  options.voice = data[0] & 0x07;
  if (data[0] & 0x08) options.tune = std::to_string((data[0] >> 5) & 1);
  if (data[0] & 0x10) options.tune = std::string(text.substr(0, (data[0] >> 5) + 1));
  options.cut = (data[0] & 0x40) != 0;
  LooksLikeAbc(text);

  TuneRead read = ReadAbc(text, options);
  if (!read.ok) {
    Check(!read.fault.reason.empty());
    Check(read.notes.empty());
    Check(read.fault.line >= 0 && static_cast<size_t>(read.fault.line) <= text.size() + 1);
    Check(read.fault.column >= 0 && static_cast<size_t>(read.fault.column) <= text.size() + 1);
    return 0;
  }
  Check(!read.notes.empty() && read.notes.size() <= static_cast<size_t>(kWorkspaceSize));
  for (uint8_t code : read.notes) Check(code <= 119 || code == kRestCode);

  options.legato = true;
  TuneRead joined = ReadAbc(text, options);
  Check(joined.ok && joined.notes.size() == read.notes.size());
  for (size_t at = 0; at < read.notes.size(); ++at) {
    if (read.notes[at] == joined.notes[at]) continue;
    // A break: a rest of one slot, after the note it ends and before the same pitch.
    // (The note it comes before may be past the end that --cut keeps.)
    Check(read.notes[at] == kRestCode && at > 0 && joined.notes[at] == joined.notes[at - 1]);
    Check(at + 1 == read.notes.size() || joined.notes[at] == read.notes[at + 1]);
  }
  return 0;
}
