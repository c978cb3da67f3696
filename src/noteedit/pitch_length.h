#pragma once

// The keys that change pitches and lengths: 8 and 2 a half tone up and down over the mode's
// span; 0 and . insert and delete in the way the mode gives.

void HalfToneUp();    // 8
void HalfToneDown();  // 2
// One-note steps at the cursor; the marks follow while both are set. InsertAtCursor does
// nothing at 62515 notes and DeleteAtCursor nothing on the last note, so a caller can never
// push NoteCount past its limits.
void InsertAtCursor();
void DeleteAtCursor();
void InsertByMode();  // 0: one note, double the group, CopyBlock, or R
void DeleteByMode();  // .: one note, halve the group, DeleteBlock, or delete all
