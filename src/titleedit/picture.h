#pragma once

#include <cstdint>

// Drawing and moving the picture. The cells go onto the screen by direct cell writes, not
// through the console, so that a cell holding 7, 8, 10 or 13 (possible only in a loaded file)
// shows its glyph instead of ringing or moving the cursor.

enum class ShiftDirection { Up, Down, Left, Right };

// Positions 1..1920 become spaces.
void BlankPicture();
// Stores a code in a cell and shows it there; the cursor does not move.
void StoreCell(int column, int row, uint8_t code);
// Clears the screen, writes the StatusLine with blank coordinates and "b", then every cell.
// The caller puts the cursor where it belongs.
void RedrawPicture();
// Clears screen row `row` and writes its 80 cells again.
void RedrawRow(int row);
// Moves the whole picture one cell; what crosses the edge is lost and blanks come in on the
// other side. Then RedrawPicture.
void ShiftPicture(ShiftDirection direction);
// The same for one row, Left or Right only; then RedrawRow.
void ShiftRow(int row, ShiftDirection direction);
