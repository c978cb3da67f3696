#pragma once

#include <array>
#include <string_view>

// The "t=" display of the status line: a running time in Slots that depends on the mode,
// shown as minutes, seconds and the exact fraction of a second.

// Entry f is f/32 after the decimal point, left-aligned and filled with blanks to five.
constexpr std::array<std::string_view, 32> SlotFractions = {
    "0    ", "03125", "0625 ", "09375", "125  ", "15625", "1875 ", "21875",
    "25   ", "28125", "3125 ", "34375", "375  ", "40625", "4375 ", "46875",
    "5    ", "53125", "5625 ", "59375", "625  ", "65625", "6875 ", "71875",
    "75   ", "78125", "8125 ", "84375", "875  ", "90625", "9375 ", "96875",
};
static_assert(SlotFractions[1] == "03125");
static_assert(SlotFractions[16] == "5    ");
static_assert(SlotFractions[31] == "96875");

// The Slots the current mode measures: up to the end of the current note, the group's
// length, the block's length (0 unmarked), or what is still to come after the current note.
int ModeSlotCount();

// "mm:ss.fffff", always 11 characters for the 0..62515 Slots a performance can hold.
std::array<char, 11> SlotTimeText(int slots);

// Writes the display at column 35 of row 14, overwriting the previous value entirely.
void ShowSlotTime();
