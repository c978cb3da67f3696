/*
 * Draws the editor's screen on a fake PC and compares it with the expected characters.
 * DrawFixedScreen lays down the labels, staff lines and help text; RedrawStaff and
 * ShowStatusFields then write over parts of it from the globals: the performance, the cursor, the
 * block marks and the edit mode. The tests therefore draw the fixed screen first, set the globals
 * and then redraw. Several redraws go over older contents, to show that no old character stays
 * behind and that the text around them is left alone.
 */
#include "noteedit/editor_screen.h"

#include <gtest/gtest.h>

#include "noteedit/note_runs.h"
#include "support/fake_pc.h"

namespace {

// Rows 1 to 24 without trailing blanks, row r at index r - 1. The first twelve also serve as the
// picture of an empty staff, and row 14 has gaps for the status fields.
const char* const kFixedRows[] = {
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
};

// RowBytes gives all 80 columns, so the expected text needs its trailing blanks back.
std::string Padded(std::string text) {
  text.resize(80, ' ');
  return text;
}

// The staff row of a semitone: 12 for C up to 1 for B.
int RowOf(uint8_t code) { return 12 - code % 12; }

}  // namespace

TEST(EditorScreen, FixedRowsByteForByte) {
  FakePc pc;
  DrawFixedScreen();
  for (int row = 1; row <= 24; ++row) {
    EXPECT_EQ(pc.screen().RowBytes(row), Padded(kFixedRows[row - 1])) << "row " << row;
  }
  std::string credit = pc.screen().RowBytes(25);
  EXPECT_EQ(credit.substr(0, 16), "   TUNEMILL 1.0 ");
  EXPECT_EQ(pc.Row(25).size(), 77u);
  EXPECT_NE(credit.find("Quintaro"), std::string::npos);
  // No line end after row 25: the screen did not scroll and the cursor stays on the row.
  EXPECT_EQ(pc.screen().Row(), 25);
  // One past the 77 characters of the row.
  EXPECT_EQ(pc.screen().Column(), 78);
  EXPECT_EQ(pc.screen().BellCount(), 0u);
}

TEST(EditorScreen, StaffShowsTheNotesFromTheCursorOn) {
  FakePc pc;
  DrawFixedScreen();
  // 100 notes walking through all 144 codes, so every row and octave character turns up.
  std::string codes;
  // 37 is three octaves and a semitone, so each note is a semitone above the last, going from B
  // back to C. The first twelve notes use octaves 0, 3, 6 and 9, the next twelve 1, 4, 7 and 10,
  // the third twelve 2, 5, 8 and 11.
  for (int i = 0; i < 100; ++i) codes.push_back(static_cast<char>((i * 37) % 144));
  // The staff has room for 76 notes. From 25, note 100 just fills the last column; from 26 one
  // column stays empty, and from 100 all but the first.
  for (int cursor : {1, 10, 25, 26, 99, 100}) {
    SetPerformance(codes);
    Cursor = cursor;
    RedrawStaff();
    for (int k = 0; k < 76; ++k) {
      int column = 4 + k;
      bool has_note = cursor + k <= NoteCount;
      // The 0 is only a filler that avoids reading past the last note; has_note keeps it from
      // being expected as a C.
      uint8_t code = has_note ? Workspace[cursor + k] : 0;
      for (int row = 1; row <= 12; ++row) {
        // Odd rows carry a staff line, which must come back where the previous redraw had a note.
        uint8_t expected = row % 2 == 1 ? '-' : ' ';
        if (has_note && row == RowOf(code)) expected = OctaveChar(code);
        ASSERT_EQ(pc.screen().Cell(column, row), expected)
            << "cursor " << cursor << ", column " << column << ", row " << row;
      }
    }
    // The labels in columns 1..3 stay as they are.
    EXPECT_EQ(pc.screen().RowBytes(9).substr(0, 3), "D# ");
  }
}

TEST(EditorScreen, StaffCases) {
  struct Case {
    const char* what;
    std::string codes;
    int cursor;
    int row;
    std::string text;  // that row; every other staff row shows only its line or blanks
  };
  // Code 143 is 11 * 12 + 11, so it goes on row 1, and octave 11 shows as ';', two places after
  // '9' in ASCII. Code 130 is 10 * 12 + 10: row 2 and ':'. Code 0 is built by count because a
  // plain literal would end at it.
  const Case cases[] = {
      {"a single C of octave 0", std::string(1, '\0'), 1, 12, "C  0"},
      {"code 143 on the B row", "\x8f", 1, 1, "B  ;" + std::string(75, '-')},
      {"code 130, A# of octave 10", "\x82", 1, 2, "A# :"},
      {"cursor on the last note", Runs({{48, 5}, {49, 5}, {60, 3}}), 13, 12, "C  5"},
  };
  for (const Case& c : cases) {
    FakePc pc;
    DrawFixedScreen();
    // 48 is a multiple of 12, so these notes fill row 12 from column 4 to column 79.
    SetPerformance(std::string(76, '\x30'));
    RedrawStaff();  // leftovers that the next redraw must clear
    SetPerformance(c.codes);
    Cursor = c.cursor;
    RedrawStaff();
    for (int row = 1; row <= 12; ++row) {
      std::string expected = row == c.row ? c.text : std::string(kFixedRows[row - 1]);
      EXPECT_EQ(pc.Row(row), expected) << c.what << ", row " << row;
    }
  }
}

TEST(EditorScreen, StatusFields) {
  struct Case {
    int cursor;
    int block_start;
    int block_end;
    EditMode mode;
    const char* fields;  // columns 1..46 of row 14
  };
  // A note counts 1/32 second. The group's 12345 notes give 385.78125 s, or 06:25.78125. File mode
  // counts the notes after the cursor: 62515 - 7 = 62508, or 32:33.375. With one mark missing,
  // neither is shown and the block time is 0.
  const Case cases[] = {
      {1, 0, 0, EditMode::Note, "[    1]      -       mode=note  t=00:00.03125 "},
      {12345, 20, 30, EditMode::Group, "[12345]    20-   30  mode=group t=06:25.78125 "},
      {62515, 20, 0, EditMode::Block, "[62515]      -       mode=block t=00:00.0     "},
      {7, 0, 62515, EditMode::File, "[    7]      -       mode=file  t=32:33.375   "},
      {40, 1, 62515, EditMode::Block, "[   40]     1-62515  mode=block t=32:33.59375 "},
  };
  // One screen serves all cases, so a shorter field must blank out the longer one before it.
  FakePc pc;
  DrawFixedScreen();
  SetPerformance(std::string(62515, '\x30'));
  Workspace[12345 + 1] = 50;  // the group of 12345 is the whole run before it
  for (const Case& c : cases) {
    Cursor = c.cursor;
    BlockStart = c.block_start;
    BlockEnd = c.block_end;
    CurrentEditMode = c.mode;
    ShowStatusFields();
    EXPECT_EQ(pc.screen().RowBytes(14).substr(0, 46), c.fields);
    EXPECT_EQ(pc.screen().RowBytes(14).substr(46), "Numlck on/Capslck off! Middle C=4 ");
  }
}
