#pragma once

// The note editor's screen: the fixed rows, written once, and the staff and status fields,
// redrawn before every key.

// Rows 1..25 from the top left corner. Row 25 gets no line end, so the screen does not scroll.
void DrawFixedScreen();

// Rows 1..12: the note at the cursor in column 4 and the 75 after it, each as its octave
// character on the row of its semitone. Notes before the cursor are never shown.
void RedrawStaff();

// Row 14: the cursor, the block marks, the mode name and the time display.
void ShowStatusFields();
