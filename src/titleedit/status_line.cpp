/*
 * Writes the changing parts of the status row from TitleCursor and the mode, each time ending with
 * the cursor back on the picture.
 */
#include "titleedit/status_line.h"

#include "platform/console.h"
#include "shell/prompts.h"

void PlaceCursor() { GoTo(TitleCursor.column, TitleCursor.row); }

void ShowCoordinates() {
  GoTo(2, kStatusRow);
  WriteNumber(static_cast<uint32_t>(TitleCursor.column), 2);
  GoTo(5, kStatusRow);
  WriteNumber(static_cast<uint32_t>(TitleCursor.row), 2);
  PlaceCursor();
}

void ShowModeLetter(DrawMode mode) {
  WriteAt(kModeLetterColumn, kStatusRow, mode == DrawMode::Textdraw ? "b" : "t");
  PlaceCursor();
}
