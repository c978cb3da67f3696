/*
 * Draws double lines into the picture with the arrow keys. RunBoxdraw reads the keys and hands
 * scan codes to DrawStep, which looks up a character by the cell's neighbours, stores it and then
 * moves TitleCursor.
 */
#include "titleedit/boxdraw.h"

#include "platform/console.h"
#include "titleedit/picture.h"
#include "titleedit/status_line.h"
#include "titleedit/title_state.h"

int NeighbourMask(int column, int row) {
  int mask = 0;
  if (row > 1 && IsLineChar(PictureCell(column, row - 1))) mask |= 1;
  if (column < kPictureColumns && IsLineChar(PictureCell(column + 1, row))) mask |= 2;
  if (row < kPictureRows && IsLineChar(PictureCell(column, row + 1))) mask |= 4;
  if (column > 1 && IsLineChar(PictureCell(column - 1, row))) mask |= 8;
  return mask;
}

void DrawStep(uint8_t scan_code) {
  CellPlace& cursor = TitleCursor;
  CellPlace next = cursor;
  switch (scan_code) {
    case kScanUp:
      --next.row;
      break;
    case kScanDown:
      ++next.row;
      break;
    case kScanLeft:
      --next.column;
      break;
    case kScanRight:
      ++next.column;
      break;
    default:
      return;
  }
  if (next.row < 1 || next.row > kPictureRows || next.column < 1 || next.column > kPictureColumns) {
    return;
  }
  // The mask is taken for the cell being left, not the one entered: with lines above and to the
  // right it is 1 + 2 = 3, and any arrow stores 200.
  const BoxdrawEntry& entry = BoxdrawTable[NeighbourMask(cursor.column, cursor.row)];
  bool vertical = scan_code == kScanUp || scan_code == kScanDown;
  StoreCell(cursor.column, cursor.row, vertical ? entry.vertical : entry.horizontal);
  cursor = next;
}

void RunBoxdraw() {
  ShowModeLetter(DrawMode::Boxdraw);
  for (;;) {
    ShowCoordinates();
    // Plain keys are ignored, ESC and TAB among them: the editor can be neither left nor
    // saved from this mode.
    if (ReadKey() != 0) continue;
    // The 0 just read announces an extended key, whose scan code is the next read.
    uint8_t scan_code = ReadKey();
    if (scan_code == kScanIns) break;
    DrawStep(scan_code);
  }
  ShowModeLetter(DrawMode::Textdraw);
}
