// The RTTTL reader takes text from anywhere. Whatever the bytes, it must give a problem at a
// place inside the text or a tune of notes that last, every code a note code or the rest;
// and a tune that RTTTL can hold comes back slot for slot once exported and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "exchange/note_groups.h"
#include "exchange/rtttl_reader.h"
#include "exchange/rtttl_writer.h"
#include "exchange/text_tune.h"
#include "shell/workspace.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Byte 0 chooses the tune: 0 the first, else its number, or with the top bit set a name
  // of the text's first bytes.
  if (size < 1) return 0;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string tune;
  if (data[0] & 0x80) {
    tune = std::string(text.substr(0, data[0] & 0x0F));
  } else if (data[0] != 0) {
    tune = std::to_string(data[0]);
  }
  LooksLikeRtttl(text);

  TextProblem problem;
  std::optional<std::vector<TextNote>> notes = ReadRtttl(text, tune, problem);
  if (!notes) {
    Check(!problem.reason.empty());
    Check(problem.line >= 0 && static_cast<size_t>(problem.line) <= text.size() + 1);
    Check(problem.column >= 0 && static_cast<size_t>(problem.column) <= text.size() + 1);
    return 0;
  }
  Check(!notes->empty());
  bool holds_all = true;
  for (const TextNote& note : *notes) {
    Check(note.slot_count > 0);
    Check(note.code <= 119 || note.code == kRestCode);
    holds_all = holds_all && (note.code == kRestCode || (note.code >= 48 && note.code <= 95));
  }
  int64_t lost_slot_count = 0;
  const std::vector<uint8_t> slots = NoteFileOf(*notes, kWorkspaceSize, lost_slot_count);
  Check(!slots.empty() && slots.size() <= static_cast<size_t>(kWorkspaceSize));
  Check(lost_slot_count >= 0);
  if (!holds_all) return 0;

  RtttlExport exported = ExportRtttl(slots, "fuzz");
  Check(exported.octave_shift == 0 && exported.dropped_count == 0);
  TextProblem again_problem;
  std::optional<std::vector<TextNote>> again = ReadRtttl(exported.line, "", again_problem);
  Check(again.has_value());
  int64_t lost_again = 0;
  Check(NoteFileOf(*again, kWorkspaceSize, lost_again) == slots && lost_again == 0);
  return 0;
}
