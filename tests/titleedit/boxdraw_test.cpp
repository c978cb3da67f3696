/*
 * Drives the title editor's box drawing one arrow press at a time, and once through its key loop.
 * A press replaces the cell under the cursor with a double-line character chosen from the line
 * characters on its four sides and the axis of the arrow, then moves the cursor. The tests place
 * neighbours in the picture, call the step directly, and read back the cell, the screen and the
 * cursor. Picture and cursor are shared state outside the fixture, so a case starts by building a
 * fresh Board.
 */
#include "titleedit/boxdraw.h"

#include <gtest/gtest.h>

#include "support/fake_pc.h"
#include "titleedit/picture.h"
#include "titleedit/status_line.h"
#include "titleedit/title_state.h"
#include "titleedit/title_test_support.h"

namespace {

// DrawStep takes these bare scan codes, whereas RunBoxdraw reads its keys from the keyboard queue.
constexpr uint8_t kUpScan = 72, kLeftScan = 75, kRightScan = 77, kDownScan = 80;

// A blank picture on screen with the cursor at (column, row).
struct Board {
  Board(int column = 40, int row = 12) {
    BlankPicture();
    RedrawPicture();
    TitleCursor = {column, row};
  }

  uint8_t At(int column, int row) { return PictureCell(column, row); }

  void Put(int column, int row, uint8_t code) { StoreCell(column, row, code); }

  void Steps(std::initializer_list<uint8_t> scan_codes) {
    for (uint8_t scan_code : scan_codes) DrawStep(scan_code);
  }

  std::pair<int, int> Cursor() const { return {TitleCursor.column, TitleCursor.row}; }

  // Members are constructed before the constructor body runs, so the fake machine is in place when
  // the picture is blanked and redrawn.
  FakePc pc;
};

}  // namespace

// Every mask with every arrow: neighbours placed around a cell that holds text, one press.
TEST(Boxdraw, DrawsTheCharacterOfItsNeighbours) {
  struct Expected {
    uint8_t vertical, horizontal;
  };
  // Indexed by neighbour mask: 1 above, 2 right, 4 below, 8 left. With two neighbours at a right
  // angle the arrow no longer matters: mask 3 (above and right) gives 200 either way. With one
  // neighbour it does: mask 1 gives 186 for a vertical arrow but 206 for a horizontal one.
  const Expected table[16] = {
      {186, 205}, {186, 206}, {206, 205}, {200, 200}, {186, 206}, {186, 206},
      {201, 201}, {206, 206}, {206, 205}, {188, 188}, {206, 205}, {206, 206},
      {187, 187}, {206, 206}, {206, 206}, {206, 206},
  };
  struct Arrow {
    uint8_t scan_code;
    bool vertical;
    std::pair<int, int> cursor_after;
  };
  const Arrow arrows[] = {{kUpScan, true, {40, 11}},
                          {kDownScan, true, {40, 13}},
                          {kLeftScan, false, {39, 12}},
                          {kRightScan, false, {41, 12}}};
  for (int mask = 0; mask < 16; ++mask) {
    for (const Arrow& arrow : arrows) {
      // A press changes both cell and cursor, so each of the 64 combinations needs its own board.
      Board board;
      board.Put(40, 12, 'T');
      // A different line character on each side: any of them counts.
      if (mask & 1) board.Put(40, 11, 205);
      if (mask & 2) board.Put(41, 12, 204);
      if (mask & 4) board.Put(40, 13, 185);
      if (mask & 8) board.Put(39, 12, 186);
      EXPECT_EQ(NeighbourMask(40, 12), mask);
      DrawStep(arrow.scan_code);
      uint8_t expected = arrow.vertical ? table[mask].vertical : table[mask].horizontal;
      EXPECT_EQ(board.At(40, 12), expected) << "mask " << mask << " scan " << +arrow.scan_code;
      EXPECT_EQ(board.pc.screen().Cell(40, 12), expected);
      EXPECT_EQ(board.Cursor(), arrow.cursor_after);
    }
  }
}

TEST(Boxdraw, ATurnDrawsACrossThatPassingAgainSmoothsIntoACorner) {
  Board board(10, 5);
  board.Steps({kRightScan, kRightScan, kRightScan});
  EXPECT_EQ(board.At(10, 5), 205);
  EXPECT_EQ(board.At(12, 5), 205);
  EXPECT_EQ(board.Cursor(), std::make_pair(13, 5));
  board.Steps({kDownScan, kDownScan});
  EXPECT_EQ(board.At(13, 5), 206);  // its only neighbour lies across the way down
  EXPECT_EQ(board.At(13, 6), 186);
  // The first two presses redraw (13,7) and (13,6) as 186. The third finds 205 on the left and 186
  // below, mask 8 + 4 = 12, and so turns the cross into 187.
  board.Steps({kUpScan, kUpScan, kUpScan});
  EXPECT_EQ(board.At(13, 5), 187);  // 205 on the left and 186 below
  EXPECT_EQ(board.Cursor(), std::make_pair(13, 4));
  EXPECT_EQ(board.At(13, 4), ' ');
}

TEST(Boxdraw, LineCharactersCountWhicheverWayTheyPoint) {
  Board above;
  above.Put(40, 11, 205);
  above.Steps({kDownScan});
  EXPECT_EQ(above.At(40, 12), 186);

  Board across;
  across.Put(40, 11, 186);
  across.Steps({kRightScan});
  EXPECT_EQ(across.At(40, 12), 206);
}

TEST(Boxdraw, SingleLineAndOtherCharactersCountAsEmpty) {
  for (int code = 0; code < 256; ++code) {
    bool line_char =
        code == 185 || code == 186 || code == 187 || code == 188 || (code >= 200 && code <= 206);
    EXPECT_EQ(IsLineChar(static_cast<uint8_t>(code)), line_char) << code;
  }
  Board single;
  single.Put(39, 12, 196);
  single.Put(41, 12, 179);
  // 207 lies just past the accepted range 200..206.
  single.Put(40, 11, 207);
  single.Put(40, 13, 218);
  EXPECT_EQ(NeighbourMask(40, 12), 0);
  single.Steps({kDownScan});
  EXPECT_EQ(single.At(40, 12), 186);

  Board tee;
  // 204 on the left sets mask 8, which a vertical arrow turns into 206.
  tee.Put(39, 12, 204);
  tee.Steps({kDownScan});
  EXPECT_EQ(tee.At(40, 12), 206);
}

TEST(Boxdraw, ThePictureEdgeIsEmptyAndStopsTheArrows) {
  struct Case {
    int column, row;
    uint8_t scan_code;
  };
  const Case cases[] = {
      {5, 1, kUpScan}, {5, 24, kDownScan}, {1, 5, kLeftScan}, {80, 5, kRightScan}};
  // In text mode these same presses would shift the picture, so the whole picture is compared and
  // not just the cell.
  for (const Case& c : cases) {
    Board board(c.column, c.row);
    board.Put(c.column, c.row, 'T');
    DrawStep(c.scan_code);
    EXPECT_EQ(board.At(c.column, c.row), 'T');
    EXPECT_EQ(board.Cursor(), std::make_pair(c.column, c.row));
    std::string unchanged(1920, ' ');
    unchanged[(c.row - 1) * 80 + c.column - 1] = 'T';
    EXPECT_EQ(Picture(), unchanged) << "nothing drawn, nothing shifted";
  }

  // The end of one row and the start of the next lie side by side in the Workspace, but
  // they are no neighbours; nor is what follows the picture.
  struct Wrap {
    int line_column, line_row;
    int column, row;
  };
  const Wrap wraps[] = {{80, 1, 1, 2}, {1, 2, 80, 1}, {80, 23, 1, 24}};
  for (const Wrap& w : wraps) {
    Board board;
    board.Put(w.line_column, w.line_row, 205);
    EXPECT_EQ(NeighbourMask(w.column, w.row), 0) << w.column << "," << w.row;
  }
  Board last;
  // The picture fills Workspace[1] to Workspace[1920], so this byte is where column 40 of a row 25
  // would be, directly below (40,24).
  Workspace[1920 + 40] = 205;
  EXPECT_EQ(NeighbourMask(40, 24), 0);
  Workspace[1920 + 40] = 0;
}

TEST(Boxdraw, OnlyInsLeavesAndOnlyArrowsDraw) {
  Board board(40, 12);
  board.Put(40, 12, 'T');
  std::string keys = "aZ1\x1b\t\r\b";
  // Ins comes last: had an earlier key, such as the ESC, ended the loop, keys would be left over.
  keys += kHome + kEnd + kPgUp + kPgDn + kDel + kF1 + kIns;
  board.pc.keyboard.Type(keys);
  RunBoxdraw();
  EXPECT_EQ(board.pc.keyboard.Left(), 0u);
  // Cell (40,12) follows 11 * 80 + 39 = 919 blanks, and 1000 more complete the 1920.
  EXPECT_EQ(Picture(), std::string(11 * 80 + 39, ' ') + "T" + std::string(12 * 80 + 40, ' '));
  EXPECT_EQ(board.Cursor(), std::make_pair(40, 12));
  // The status line names the mode that Ins would switch to, so "bxmd" shows that text mode is
  // back.
  EXPECT_EQ(board.pc.Row(25).substr(43, 4), "bxmd");
  EXPECT_EQ(board.pc.screen().BellCount(), 0u);
}
