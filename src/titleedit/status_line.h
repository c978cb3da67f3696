#pragma once

#include <string_view>

#include "titleedit/title_state.h"

// Row 25 of the editor: the cursor's coordinates, the legend of the keys and, in column 44,
// the letter of the mode that Ins switches to.
constexpr std::string_view StatusLine =
    "[  ,  ]  462879-move csr 1-shll 3-shlr INS-bxmd DELx2-clrscn TAB-save ESC-quit";
constexpr int kStatusRow = 25;
constexpr int kModeLetterColumn = 44;
static_assert(StatusLine.size() == 78);
static_assert(StatusLine.substr(kModeLetterColumn - 1, 4) == "bxmd");

// Writes the cursor's column into columns 2-3 and its row into columns 5-6, then puts the
// screen's cursor back on the picture.
void ShowCoordinates();
// "b" while textdraw is on (Ins gives boxdraw), "t" while boxdraw is on; the cursor goes back.
void ShowModeLetter(DrawMode mode);
// The screen's cursor onto TitleCursor.
void PlaceCursor();
