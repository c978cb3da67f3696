#pragma once

// TAB, W and R. A failure in any of them shows the text cursor again, clears the screen and
// reports the failure; after its ENTER the editor screen comes back and editing goes on
// with the performance, the marks, the cursor and NoteFileName as they were.

void SaveNotes();   // TAB: the whole performance to NoteFileName
void WriteBlock();  // W: the marked block to a file of the user's choice
void ReadFileIn();  // R: a note file in at the cursor
// The line entry on row 15; its result goes to CommandFileName.
void ReadCommandFileName();
// Row 15 shows NoteFileName again.
void ShowNoteFileName();
