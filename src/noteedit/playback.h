#pragma once

// Playing the performance through the speaker at its real speed, one Slot per note. Keys
// read while the music plays carry out no command: each becomes the key held, SPACE stops
// the music, and an ESC left held ends the editor once the music is over. Nothing is drawn
// while it plays.

// ENTER: from the cursor to the end; the cursor stays where the music stopped, moved back
// to the first note of its group.
void PlayFromCursor();

// SPACE: the notes of the current mode; the cursor does not move.
void PlayModeNotes();
