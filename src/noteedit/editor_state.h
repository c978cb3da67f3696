#pragma once

// noteedit/: the note editor, its commands and its playback. It may include platform/,
// shell/ and timing/.

#include <cstdint>
#include <string>

#include "shell/workspace.h"

// The state of the note editor, alive while it runs. The performance itself is Workspace
// positions 1..NoteCount (the editing layout); every note is 0..143 at all times.

enum class EditMode { Note = 1, Group = 2, Block = 3, File = 4 };

constexpr int kMaxNoteCount = 62515;

extern int NoteCount;  // 1..62515, never 0
extern int Cursor;     // 1..NoteCount
extern EditMode CurrentEditMode;
extern int BlockStart;               // 0 when unset
extern int BlockEnd;                 // 0 when unset
extern std::string NoteFileName;     // the file of TAB, shown on row 15
extern std::string CommandFileName;  // the name typed for W or R
// The key just read. A key read during a command (playback, a file name) replaces it, so an
// ESC read there ends the editor once the command is over.
extern uint8_t KeyHeld;

// The block is marked while both marks are set.
inline bool BlockMarked() { return BlockStart != 0 && BlockEnd != 0; }

// The note at a position of the performance.
inline uint8_t& Note(int position) { return Workspace[position]; }
