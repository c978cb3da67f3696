#pragma once

#include <array>
#include <cstdint>

// Boxdraw mode: the arrow keys draw double lines, each cell's character chosen from the line
// characters around it.

// The double-line box characters of code page 437. Any of them next to a cell counts as a
// line neighbour, whichever way its strokes point.
constexpr std::array<uint8_t, 11> LineChars = {185, 186, 187, 188, 200, 201,
                                               202, 203, 204, 205, 206};

constexpr bool IsLineChar(uint8_t code) {
  for (uint8_t line_char : LineChars) {
    if (line_char == code) return true;
  }
  return false;
}

// Bit 1 above, 2 right, 4 below, 8 left: which neighbours of the cell are line characters.
// Places outside the picture count as empty.
int NeighbourMask(int column, int row);

// The character an arrow draws on a cell, by its NeighbourMask: a straight line when the
// neighbours lie only along the direction of travel, a corner for exactly two at right
// angles, the cross otherwise. A turn therefore comes out as a cross, and passing over it
// again, once both of its lines are there, smooths it into the corner.
struct BoxdrawEntry {
  uint8_t vertical;    // Up or Down
  uint8_t horizontal;  // Left or Right
};
constexpr std::array<BoxdrawEntry, 16> BoxdrawTable = {{
    {186, 205},  //  0 none                 ║ ═
    {186, 206},  //  1 above                ║ ╬
    {206, 205},  //  2 right                ╬ ═
    {200, 200},  //  3 above, right         ╚ ╚
    {186, 206},  //  4 below                ║ ╬
    {186, 206},  //  5 above, below         ║ ╬
    {201, 201},  //  6 right, below         ╔ ╔
    {206, 206},  //  7 above, right, below  ╬ ╬
    {206, 205},  //  8 left                 ╬ ═
    {188, 188},  //  9 above, left          ╝ ╝
    {206, 205},  // 10 right, left          ╬ ═
    {206, 206},  // 11 above, right, left   ╬ ╬
    {187, 187},  // 12 below, left          ╗ ╗
    {206, 206},  // 13 above, below, left   ╬ ╬
    {206, 206},  // 14 right, below, left   ╬ ╬
    {206, 206},  // 15 all four             ╬ ╬
}};
static_assert(BoxdrawTable.size() == 16);
static_assert(BoxdrawTable[0].vertical == 186 && BoxdrawTable[0].horizontal == 205);
static_assert(BoxdrawTable[5].vertical == 186 && BoxdrawTable[10].horizontal == 205);
static_assert(BoxdrawTable[3].vertical == 200 && BoxdrawTable[6].horizontal == 201);
static_assert(BoxdrawTable[9].vertical == 188 && BoxdrawTable[12].horizontal == 187);
static_assert(BoxdrawTable[15].vertical == 206 && BoxdrawTable[15].horizontal == 206);
// The mode draws only lines, corners and the cross, never a T.
static_assert([] {
  for (const BoxdrawEntry& entry : BoxdrawTable) {
    for (uint8_t code : {entry.vertical, entry.horizontal}) {
      if (!IsLineChar(code) || code == 185 || (code >= 202 && code <= 204)) return false;
    }
  }
  return true;
}());
static_assert(IsLineChar(185) && IsLineChar(206) && !IsLineChar(196) && !IsLineChar(207));

// Draws the cell under the cursor for the arrow with this scan code and moves the cursor
// on; an arrow that points off the picture does nothing.
void DrawStep(uint8_t scan_code);

// Runs the mode until Ins: the arrows draw, every other key is ignored.
void RunBoxdraw();
