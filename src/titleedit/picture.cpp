/*
 * Keeps the picture's bytes in Workspace and the screen in step. StoreCell writes one cell to
 * both, while the shifts move bytes first and then repaint from them, a single row or the whole
 * screen. BlankPicture touches only the bytes, so the screen keeps its old cells until
 * RedrawPicture runs.
 */
#include "titleedit/picture.h"

#include <algorithm>
#include <cstring>

#include "platform/console.h"
#include "shell/prompts.h"
#include "titleedit/status_line.h"
#include "titleedit/title_state.h"

namespace {

void ShowRowCells(int row) {
  for (int column = 1; column <= kPictureColumns; ++column) {
    PokeCell(column, row, PictureCell(column, row));
  }
}

// The row moves one column; memmove because source and target overlap.
void ShiftCells(int row, ShiftDirection direction) {
  uint8_t* first = &PictureCell(1, row);
  if (direction == ShiftDirection::Left) {
    std::memmove(first, first + 1, kPictureColumns - 1);
    first[kPictureColumns - 1] = ' ';
  } else {
    std::memmove(first + 1, first, kPictureColumns - 1);
    first[0] = ' ';
  }
}

}  // namespace

void BlankPicture() { std::fill_n(&Workspace[1], kTitleScreenSize, ' '); }

void StoreCell(int column, int row, uint8_t code) {
  PictureCell(column, row) = code;
  PokeCell(column, row, code);
}

void RedrawPicture() {
  ClearScreen();
  // The coordinates in the legend stay blank until ShowCoordinates fills them in.
  WriteAt(1, kStatusRow, StatusLine);
  for (int row = 1; row <= kPictureRows; ++row) ShowRowCells(row);
}

void RedrawRow(int row) {
  GoTo(1, row);
  ClearToEndOfLine();
  ShowRowCells(row);
}

void ShiftPicture(ShiftDirection direction) {
  uint8_t* first = &PictureCell(1, 1);
  // 1920 - 80 = 1840 bytes, the 23 rows that survive a move up or down.
  constexpr size_t kMoved = kTitleScreenSize - kPictureColumns;
  switch (direction) {
    case ShiftDirection::Up:
      std::memmove(first, first + kPictureColumns, kMoved);
      std::fill_n(first + kMoved, kPictureColumns, ' ');
      break;
    case ShiftDirection::Down:
      std::memmove(first + kPictureColumns, first, kMoved);
      std::fill_n(first, kPictureColumns, ' ');
      break;
    case ShiftDirection::Left:
    case ShiftDirection::Right:
      // Each row shifts on its own, since one memmove over all the cells would carry characters
      // across row ends.
      for (int row = 1; row <= kPictureRows; ++row) ShiftCells(row, direction);
      break;
  }
  RedrawPicture();
}

void ShiftRow(int row, ShiftDirection direction) {
  ShiftCells(row, direction);
  RedrawRow(row);
}
