/*
 * Keeps the text grid and a cursor counted from 1, while the array indices count from 0. Console
 * bytes either move the cursor or are stored at it, and both a full row and a line feed end in
 * LineFeed, which scrolls at the bottom. Changes raise the version counter, so a renderer can tell
 * that it must redraw.
 */
#include "platform/screen.h"

#include <algorithm>

Screen::Screen() {
  for (auto& row : cells_) row.fill(' ');
}

void Screen::Write(std::string_view bytes) {
  for (char byte : bytes) WriteByte(static_cast<uint8_t>(byte));
}

void Screen::WriteByte(uint8_t byte) {
  switch (byte) {
    case 7:
      ++bell_count_;
      break;
    case 8:
      // The BIOS backspace moves left within the row and erases nothing.
      if (column_ > 1) --column_;
      break;
    case 10:
      LineFeed();
      break;
    case 13:
      column_ = 1;
      break;
    default:
      Store(byte);
      break;
  }
  Changed();
}

void Screen::Store(uint8_t byte) {
  cells_[row_ - 1][column_ - 1] = byte;
  // The wrap comes at once: a byte stored at column 80 of row 25 scrolls the screen and leaves the
  // cursor at column 1.
  if (++column_ > kColumns) {
    column_ = 1;
    LineFeed();
  }
}

void Screen::LineFeed() {
  if (row_ < kRows) {
    ++row_;
    return;
  }
  std::move(cells_.begin() + 1, cells_.end(), cells_.begin());
  cells_.back().fill(' ');
}

// Unlike GoTo, nothing is clamped: the position must be on the screen.
void Screen::SetCell(int column, int row, uint8_t code) {
  cells_[row - 1][column - 1] = code;
  Changed();
}

void Screen::Clear() {
  for (auto& row : cells_) row.fill(' ');
  column_ = 1;
  row_ = 1;
  Changed();
}

void Screen::ClearToEndOfLine() {
  auto& row = cells_[row_ - 1];
  std::fill(row.begin() + (column_ - 1), row.end(), ' ');
  Changed();
}

void Screen::GoTo(int column, int row) {
  column_ = std::clamp(column, 1, kColumns);
  row_ = std::clamp(row, 1, kRows);
  Changed();
}

void Screen::SetCursorShape(uint16_t shape) {
  cursor_shape_ = shape;
  Changed();
}

void Screen::SetVideoMode(int mode) {
  video_mode_ = mode;
  Clear();
}

std::string Screen::RowBytes(int row) const {
  const auto& cells = cells_[row - 1];
  return std::string(cells.begin(), cells.end());
}

std::string Screen::RowText(int row) const {
  std::string text = RowBytes(row);
  // For a blank row the search gives npos, and npos + 1 is 0, so everything is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}
