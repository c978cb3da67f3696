#include "noteedit/file_commands.h"

void SaveNotes() {}
void WriteBlock() {}
void ReadFileIn() {}
void ReadCommandFileName() {}
void ShowNoteFileName() {}
