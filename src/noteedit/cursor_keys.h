#pragma once

// The keypad keys that move the cursor, and the mode key. None of them changes the notes or
// the block marks. Moving sounds the new note where the cursor crosses a group border.

void NoteLeft();    // 4
void NoteRight();   // 6
void GroupLeft();   // 1: to the first note of the previous group (or of this one on note 1)
void GroupRight();  // 3: to the first note of the next group (or to the last note)
void FirstNote();   // 7
void LastNote();    // 9
void NextMode();    // 5: note, group, block, file and back to note; no tone
