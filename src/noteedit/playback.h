#pragma once

#include <functional>

// Playing the performance through the speaker at its real speed, one 31 ms playback slot per
// note. Keys read while the music plays carry out no command: each becomes the key held,
// SPACE stops the music, and an ESC left held ends the editor once the music is over.
// Nothing is drawn while it plays.

// Plays the notes first..last of the editing layout, one slot each, on a schedule kept by the
// clock: every speaker call carries its slot's scheduled start, and the speaker goes off at
// the end of the last slot played. After each slot `go_on` is asked with the position of the
// next note; the music stops when it says false, and the speaker goes off for now (kSoundNow),
// which drops what it still holds of the music. Gives the position after the last note
// played (first when first > last: then only the speaker is stopped).
int PlayNotes(int first, int last, const std::function<bool(int next)>& go_on);

// ENTER: from the cursor to the end; the cursor stays where the music stopped, moved back
// to the first note of its group.
void PlayFromCursor();

// SPACE: the notes of the current mode; the cursor does not move.
void PlayModeNotes();
