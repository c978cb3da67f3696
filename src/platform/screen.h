#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The 80 x 25 text screen of the emulated PC: cells of code page 437 bytes, a cursor,
// the cursor shape word and the video mode. Writing behaves as the DOS console does.
class Screen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  // Bit 13 of the shape word hides the text cursor, as on the video BIOS.
  static constexpr uint16_t kCursorHiddenBit = 0x2000;
  static constexpr uint16_t kDefaultCursorShape = 0x0607;

  Screen();

  // Console output: 7 rings the bell, 8 moves left, 10 goes down, 13 to column 1,
  // any other byte is stored and advances, wrapping after column 80 and scrolling past row 25.
  void Write(std::string_view bytes);
  void WriteByte(uint8_t byte);
  // Stores a byte straight into a cell, as a direct video write does: the control codes
  // show as their glyphs, and the cursor does not move.
  void SetCell(int column, int row, uint8_t code);
  void Clear();
  void ClearToEndOfLine();
  // Column and row count from 1.
  void GoTo(int column, int row);
  int Column() const { return column_; }
  int Row() const { return row_; }

  uint16_t CursorShape() const { return cursor_shape_; }
  void SetCursorShape(uint16_t shape);
  bool CursorVisible() const { return (cursor_shape_ & kCursorHiddenBit) == 0; }
  int VideoMode() const { return video_mode_; }
  void SetVideoMode(int mode);

  uint8_t Cell(int column, int row) const { return cells_[row - 1][column - 1]; }
  // The 80 bytes of a row, trailing blanks included.
  std::string RowBytes(int row) const;
  // The row without its trailing blanks: handy for assertions.
  std::string RowText(int row) const;

  // Counters a renderer uses to see what happened since it last looked.
  uint64_t Version() const { return version_; }
  uint64_t BellCount() const { return bell_count_; }

 private:
  void Store(uint8_t byte);
  void LineFeed();
  void Changed() { ++version_; }

  std::array<std::array<uint8_t, kColumns>, kRows> cells_;
  int column_ = 1;
  int row_ = 1;
  uint16_t cursor_shape_ = kDefaultCursorShape;
  int video_mode_ = 3;
  uint64_t version_ = 0;
  uint64_t bell_count_ = 0;
};
