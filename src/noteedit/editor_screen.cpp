#include "noteedit/editor_screen.h"

#include <array>
#include <string_view>

#include "noteedit/editor_state.h"
#include "noteedit/time_display.h"
#include "platform/console.h"
#include "shell/prompts.h"
#include "shell/workspace.h"

namespace {

constexpr int kStaffColumn = 4;  // the cursor's column, above the bar of the ruler
constexpr int kStaffWidth = 76;  // columns 4..79
constexpr int kStaffRows = 12;   // row r stands for the semitone 12 - r
constexpr int kStatusRow = 14;

constexpr std::array<std::string_view, 25> kFixedRows = {
    "B  ----------------------------------------------------------------------------",
    "A#",
    "A  ----------------------------------------------------------------------------",
    "G#",
    "G  ----------------------------------------------------------------------------",
    "F#",
    "F  ----------------------------------------------------------------------------",
    "E",
    "D# ----------------------------------------------------------------------------",
    "D",
    "C# ----------------------------------------------------------------------------",
    "C",
    // Where each note value ends for a note that begins at the cursor, one Slot being a
    // thirty-second: t s e q h w at offsets 0 1 3 7 15 31 (mod 32) from column 4.
    "   |s-e---q-------h---------------wts-e---q-------h---------------wts-e---q----",
    "[     ]      -       mode=      t=            Numlck on/Capslck off! Middle C=4",
    "",
    "COMMAND SUMMARY:      v----------------------KEYPAD---------------------------v",
    "Available modes:      5 - change mode     1 - left 1 group    . - delete mode",
    " 1 - note             4 - left 1 note     3 - right 1 group    1 - del 1 note",
    " 2 - group            6 - right 1 note    0 - insert mode      2 - hlv grp len",
    " 3 - block            8 - 1/2 tone up      1 - 1 same note     3 - Y if blk mkd",
    " 4 - file             2 - 1/2 tone down    2 - dbl group len   4 - DEL ALL NTZ!",
    "ENTER - play music    7 - goto 1st note    3 - C if blk mkd    B - mrk blk strt",
    "SPCBR - stp mus/\"pip\" 9 - goto last note   4 - R command       K - mrk blk end",
    "b/k - goto B/K  Copy moVe Y(delblk) Unmk Writef Readf TAB(savef) ESC - quit ed",
    "   TUNEMILL 1.0 (c) 2026 by the TUNEMILL team - timing portions (c) Quintaro.",
};
static_assert(kFixedRows[0].size() == 79);
static_assert(kFixedRows[12].size() == 79);
static_assert(kFixedRows[13].size() == 79);
static_assert(kFixedRows[15].size() == 79);
static_assert(kFixedRows[24].size() == 77);

// Indexed by EditMode - 1; five characters each, so a shorter name clears a longer one.
constexpr std::array<std::string_view, 4> kModeNames = {"note ", "group", "block", "file "};

}  // namespace

void DrawFixedScreen() {
  ClearScreen();
  for (size_t row = 0; row + 1 < kFixedRows.size(); ++row) WriteLine(kFixedRows[row]);
  Write(kFixedRows.back());
}

void RedrawStaff() {
  // The rows are put together first and written once each; nothing is shown in between,
  // so the screen ends up as blanks, lines and notes written one over the other.
  std::array<std::array<char, kStaffWidth>, kStaffRows> rows;
  for (int row = 1; row <= kStaffRows; ++row) rows[row - 1].fill(row % 2 == 1 ? '-' : ' ');
  for (int k = 0; k < kStaffWidth && Cursor + k <= NoteCount; ++k) {
    uint8_t code = Note(Cursor + k);
    rows[kStaffRows - 1 - code % 12][k] = OctaveChar(code);
  }
  for (int row = 1; row <= kStaffRows; ++row) {
    WriteAt(kStaffColumn, row, std::string_view(rows[row - 1].data(), kStaffWidth));
  }
}

void ShowStatusFields() {
  GoTo(2, kStatusRow);
  WriteNumber(Cursor, 5);
  if (BlockMarked()) {
    GoTo(9, kStatusRow);
    WriteNumber(BlockStart, 5);
    GoTo(15, kStatusRow);
    WriteNumber(BlockEnd, 5);
  } else {
    WriteAt(9, kStatusRow, "     -     ");  // the hyphen keeps its place in column 14
  }
  WriteAt(27, kStatusRow, kModeNames[static_cast<int>(CurrentEditMode) - 1]);
  ShowSlotTime();
}
