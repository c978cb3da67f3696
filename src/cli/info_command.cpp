/*
 * Reports what a note file holds: length, groups, range, inaudible codes and the beat found for
 * it, with the first rows of a title if one is named. Title and notes are loaded in turn into the
 * same Workspace, so the title's rows are copied out as text before the notes are loaded, and
 * printed last. One pass over the notes counts the slots of each code, and the note lines of the
 * report are drawn from those counts.
 */
#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "cli/inputs.h"
#include "cli/progress_line.h"
#include "cli/report.h"
#include "cli/subcommand.h"
#include "cli/validators.h"
#include "exchange/note_groups.h"
#include "exchange/tune_beat.h"
#include "platform/cp437.h"
#include "platform/pit.h"
#include "printout/sheet_music.h"
#include "shell/slot_length.h"
#include "shell/workspace.h"

namespace {

struct InfoRequest {
  std::string notes_name;
  // Empty when no title is wanted; Info then skips both loading and printing it.
  std::string title_name;
};

// The title rows shown: the first ones that hold more than blanks.
constexpr int kTitleRowsShown = 3;

// The lowest and highest notes are sought among kAudible codes alone; the other two kinds are
// listed on lines of their own.
enum class Hearing { kPassedOver, kAudible, kAboveHearing };

// As the speaker and its synthesis take a code: 18 Hz or less leaves the tone before it
// sounding, a divisor too small for the cone is silence.
Hearing HearingOf(uint8_t code) {
  // The table is read without a range check, so code must be below 144. Loaded notes keep to this,
  // since loading turns larger codes into 143.
  uint32_t divisor = TimerDivisor(FrequencyTable[code]);
  // Zero has to be tested first: it is also below kMinAudibleDivisor and would otherwise count as
  // above hearing.
  if (divisor == 0) return Hearing::kPassedOver;
  return divisor < kMinAudibleDivisor ? Hearing::kAboveHearing : Hearing::kAudible;
}

std::string Duration(int slot_count, double slot_seconds) {
  double seconds = slot_count * slot_seconds;
  // Adding 0.5 rounds to the nearest millisecond. 2000 slots of 1/32 s are 62.5 s, so millis is
  // 62500 and the text "1:02.500".
  int millis = static_cast<int>(seconds * 1000 + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d.%03d", millis / 60000, millis / 1000 % 60,
                millis % 1000);
  return text;
}

std::string CodeDescription(uint8_t code) {
  return NoteNameOf(code) + " (code " + std::to_string(code) + ", " +
         std::to_string(FrequencyTable[code]) + " Hz)";
}

// The codes of one kind with the slots each fills: "B; (code 143, 63217 Hz) in 20 slots".
std::string CodesOfKind(const std::array<int, 144>& slots, Hearing kind) {
  std::string list;
  for (int code = 0; code < 144; ++code) {
    if (slots[code] == 0 || HearingOf(static_cast<uint8_t>(code)) != kind) continue;
    if (!list.empty()) list += ", ";
    list += CodeDescription(static_cast<uint8_t>(code)) + " in " + std::to_string(slots[code]) +
            (slots[code] == 1 ? " slot" : " slots");
  }
  // Info compares the result with "none" to leave out the line for passed-over codes, so the two
  // must stay the same word.
  return list.empty() ? "none" : list;
}

// A row of the title screen as UTF-8, without its trailing blanks.
std::string RowText(const uint8_t* cells) {
  size_t width = 80;
  // Cells are compared after conversion, so a no-break space counts as blank too. A wholly blank
  // row brings width to 0 and gives "", which Info takes as a row to skip.
  while (width > 0 && (Cp437ToUnicode[cells[width - 1]] == U' ' ||
                       Cp437ToUnicode[cells[width - 1]] == U'\u00a0')) {
    --width;
  }
  return Cp437ToUtf8(std::string_view(reinterpret_cast<const char*>(cells), width));
}

// A pickup's length as a fraction of a whole note: "3/8".
std::string PickupText(int ticks) {
  const int whole = 4 * kTicksPerQuarter;
  // A pickup of one and a half quarters shares half a quarter with the whole note as greatest
  // divisor, and 3 of those halves out of 8 give "3/8".
  const int divisor = std::gcd(ticks, whole);
  return std::to_string(ticks / divisor) + "/" + std::to_string(whole / divisor);
}

int Info(const InfoRequest& request) {
  // The title first: the notes' editing layout takes its positions after it.
  std::vector<std::pair<int, std::string>> title_rows;
  if (!request.title_name.empty()) {
    if (!LoadTitle(request.title_name)) return kExitFailure;
    for (int row = 1; row <= 24 && static_cast<int>(title_rows.size()) < kTitleRowsShown; ++row) {
      // Rows and Workspace positions both count from 1: row 1 starts at position 1, row 2 at 81,
      // and row 24 ends at 1920.
      std::string text = RowText(&Workspace[80 * (row - 1) + 1]);
      if (!text.empty()) title_rows.emplace_back(row, text);
    }
  }

  int note_count = 0;
  if (!LoadEditingLayout(request.notes_name, note_count)) return kExitFailure;
  std::array<int, 144> slots{};
  int groups = 0;
  for (int position = 1; position <= note_count; ++position) {
    // The code is itself the index into 144 counters, which holds only because loaded codes never
    // pass 143.
    ++slots[Workspace[position]];
    // A group is a run of equal codes: 5 5 7 5 makes three. Position 1 starts one without a look
    // at the cell before it, which is no note.
    if (position == 1 || Workspace[position] != Workspace[position - 1]) ++groups;
  }
  // Both stay -1 when no code is audible, and the report then says so. The search goes by code,
  // taking a higher code for a higher note.
  int lowest = -1;
  int highest = -1;
  for (int code = 0; code < 144; ++code) {
    if (slots[code] == 0 || HearingOf(static_cast<uint8_t>(code)) != Hearing::kAudible) continue;
    if (lowest < 0) lowest = code;
    highest = code;
  }

  std::printf("%s\n", request.notes_name.c_str());
  std::printf("  slots:          %d\n", note_count);
  std::printf("  duration:       %s at 31 ms a slot (playback), %s at 1/32 s (recording)\n",
              Duration(note_count, kPlaybackSlot.Seconds()).c_str(),
              Duration(note_count, kRecordingSlot.Seconds()).c_str());
  std::printf("  groups:         %d\n", groups);
  std::printf("  lowest note:    %s\n",
              lowest < 0 ? "none audible" : CodeDescription(static_cast<uint8_t>(lowest)).c_str());
  std::printf(
      "  highest note:   %s\n",
      highest < 0 ? "none audible" : CodeDescription(static_cast<uint8_t>(highest)).c_str());
  std::printf("  above hearing:  %s\n", CodesOfKind(slots, Hearing::kAboveHearing).c_str());
  std::string passed_over = CodesOfKind(slots, Hearing::kPassedOver);
  if (passed_over != "none") {
    std::printf("  18 Hz or less:  %s (the tone before goes on)\n", passed_over.c_str());
  }
  // The beat the notation exports write it at.
  int inaudible_count = 0;
  // The span starts at Workspace[1], the first note in the editing layout.
  const TuneBeat beat =
      FindBeat(GroupsOf(std::span<const uint8_t>(&Workspace[1], static_cast<size_t>(note_count)),
                        kHighestAudibleCode, inaudible_count));
  std::printf("  tempo:          %d quarter notes a minute\n", beat.tempo_bpm);
  // The pickup's temporary string lives until the whole printf call ends, so its c_str() may be
  // passed directly.
  std::printf("  meter:          %d/%d%s\n", beat.meter.beats, beat.meter.beat_type,
              beat.pickup_ticks == 0
                  ? ""
                  : (" after a pickup of " + PickupText(beat.pickup_ticks)).c_str());
  std::printf("  fit:            %s: every group starts within %.2f slots of a grid of %.2f\n",
              beat.exact ? "exact" : "nearest grid", beat.worst_offset_slots, beat.GridSlots());
  if (!request.title_name.empty()) {
    std::printf("%s\n", request.title_name.c_str());
    if (title_rows.empty()) std::printf("  (blank)\n");
    for (const auto& [row, text] : title_rows) std::printf("  row %2d: %s\n", row, text.c_str());
  }
  // Output is buffered, so a full disk may show only at this flush; the command then fails instead
  // of ending with status 0.
  return std::fflush(stdout) == 0 ? 0 : ReportFileError("standard output", errno);
}

}  // namespace

Subcommand AddInfoCommand(CLI::App& program, const GlobalOptions&) {
  auto request = std::make_shared<InfoRequest>();
  CLI::App* command = program.add_subcommand(
      "info", "Tell the length, groups and notes of a note file, and the start of a title");
  SetUsage(*command, "tunemill info NOTES.NTZ [--title TITLE.SCN]");
  AddInputFile(*command, "NOTES.NTZ", request->notes_name, "The note file");
  command->add_option("--title", request->title_name, "A title screen file")
      ->type_name("TITLE.SCN")
      ->check(NotEmpty());
  // The options write into request's fields during parsing, after this function has returned; the
  // shared pointer held here keeps them alive until Info runs.
  return {command, [request] { return Info(*request); }};
}
