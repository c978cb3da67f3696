/*
 * Starts the editor with one note, the cursor on it, nothing marked.
 */
#include "noteedit/editor_state.h"

int NoteCount = 1;
int Cursor = 1;
EditMode CurrentEditMode = EditMode::Note;
int BlockStart = 0;
int BlockEnd = 0;
std::string NoteFileName;
std::string CommandFileName;
uint8_t KeyHeld = 0;
