#pragma once

// Marking one contiguous block of notes, and copying, moving and deleting it.

void MarkBlockStart();      // B
void MarkBlockEnd();        // K
void Unmark();              // U
void CursorToBlockStart();  // b
void CursorToBlockEnd();    // k
void CopyBlock();           // C
void MoveBlock();           // V
void DeleteBlock();         // Y
