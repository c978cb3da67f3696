#include "printout/sheet_music.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/console.h"
#include "platform/dos_file.h"
#include "printout/output_name.h"
#include "shell/commands.h"
#include "shell/prompts.h"
#include "shell/workspace.h"
#include "shell/workspace_file.h"

namespace {

// The listing's own credit, shorter than the CreditLine of the played programs.
constexpr std::string_view kListingCredit = "TUNEMILL 1.0 sheet music, (c) 2026 TUNEMILL team";
static_assert(kListingCredit.size() == 48);

constexpr std::array<std::string_view, 12> kNoteNames = {
    "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B",
};
static_assert(kNoteNames[0] == "C" && kNoteNames[1] == "C#" && kNoteNames[11] == "B");

// The length letters below a whole note, largest first: together they spell any rest
// below 32 slots exactly, since each is one bit of it.
constexpr std::array<std::pair<int, char>, 5> kPartLetters = {{
    {16, 'h'},
    {8, 'q'},
    {4, 'e'},
    {2, 's'},
    {1, 't'},
}};
static_assert(kPartLetters[0].first == 16 && kPartLetters[4].first == 1);
constexpr int kSlotsPerWholeNote = 32;

// A line of groups ends as soon as it has grown wider than this many characters.
constexpr size_t kLineWidthLimit = 75;

constexpr std::string_view kGroupGap = "        ";

void AppendNoteGroup(std::string& line, uint8_t code, int slot_count) {
  line += kNoteNames[code % 12];
  line += OctaveChar(code);
  for (; slot_count >= kSlotsPerWholeNote; slot_count -= kSlotsPerWholeNote) line += 'w';
  for (auto [slots, letter] : kPartLetters) {
    if ((slot_count & slots) != 0) line += letter;
  }
  line += kGroupGap;
}

std::string ListingHeader(std::string_view note_file_name) {
  std::string header;
  auto line = [&header](std::string_view text) {
    header += text;
    header += "\r\n";
  };
  line(kListingCredit);
  line("");
  line("Music score for:");
  line(note_file_name);
  line("");
  line("Notes in form <note C,C#...B> <octave 0-9 :-10 ;-11> <len [series of whqest]>");
  line("e. g. C4wwq - Middle C sounds for 2.25 seconds.");
  line("");
  return header;
}

}  // namespace

std::string NoteNameOf(uint8_t code) {
  std::string name(kNoteNames[code % 12]);
  name += OctaveChar(code);
  return name;
}

// A line of groups is written once it is full, so the last one has no line end unless it
// filled up.
bool WriteListingTo(DosFile& listing, std::string_view note_file_name, int note_count) {
  if (!listing.WriteText(ListingHeader(note_file_name))) return false;
  std::string line;
  int position = 1;
  while (position <= note_count) {
    uint8_t code = Workspace[position];
    int run_end = position + 1;
    // The EndMark after the notes differs from every code and ends the last run.
    while (Workspace[run_end] == code) ++run_end;
    AppendNoteGroup(line, code, run_end - position);
    if (line.size() > kLineWidthLimit) {
      line += "\r\n\r\n";
      if (!listing.WriteText(line)) return false;
      line.clear();
    }
    position = run_end;
  }
  return line.empty() || listing.WriteText(line);
}

void WriteSheetMusic() {
  ClearScreen();
  WriteLine("Type in filename of note file (e.g. c:\\tunmil\\lied.ntz)");
  std::string note_file_name = ReadFileName();
  int note_count = 0;
  int error_number = 0;
  LoadOutcome outcome = LoadEditingNotes(note_file_name, note_count, error_number);
  if (outcome != LoadOutcome::kLoaded) {
    ReportLoadFailure(outcome);
    return;
  }

  std::string listing_name =
      ReadTextOutputName("Type in filename of .sco file (e.g. c:\\tunmil\\lied.sco)");
  // Written beside the file and renamed into place when complete.
  DosFile listing;
  if (!listing.CreateReplacing(listing_name)) {
    ReportFailure(Failure::kWrite);
    return;
  }
  if (!WriteListingTo(listing, note_file_name, note_count)) {
    listing.Abandon();
    ReportFailure(Failure::kWrite);
    return;
  }
  if (!listing.Close()) ReportFailure(Failure::kWrite);
}
