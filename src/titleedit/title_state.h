#pragma once

// titleedit/: the title screen editor and its box drawing. It may include platform/ and
// shell/.

#include <cstdint>
#include <string>

#include "shell/workspace.h"

// The state of the title screen editor. The picture itself is Workspace positions 1..1920,
// row by row: there is no copy of it anywhere else, and the screen rows 1..24 show it cell
// for cell.

constexpr int kPictureColumns = 80;
constexpr int kPictureRows = 24;
static_assert(kPictureColumns * kPictureRows == kTitleScreenSize);

// Scan codes of the extended keys the editor knows; the keypad digits are those the
// StatusLine names.
constexpr uint8_t kScanHome = 71;   // 7
constexpr uint8_t kScanUp = 72;     // 8
constexpr uint8_t kScanPgUp = 73;   // 9
constexpr uint8_t kScanLeft = 75;   // 4
constexpr uint8_t kScanRight = 77;  // 6
constexpr uint8_t kScanEnd = 79;    // 1
constexpr uint8_t kScanDown = 80;   // 2
constexpr uint8_t kScanPgDn = 81;   // 3
constexpr uint8_t kScanIns = 82;
constexpr uint8_t kScanDel = 83;

enum class DrawMode { Textdraw, Boxdraw };

struct CellPlace {
  int column;  // 1..80
  int row;     // 1..24, never the status row
};

extern CellPlace TitleCursor;
// Typed once at the start; the load and every save use it.
extern std::string TitleFileName;

// The cell in row 1..24, column 1..80.
inline uint8_t& PictureCell(int column, int row) {
  return Workspace[(row - 1) * kPictureColumns + column];
}
