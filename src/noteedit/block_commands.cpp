#include "noteedit/block_commands.h"

void MarkBlockStart() {}
void MarkBlockEnd() {}
void Unmark() {}
void CursorToBlockStart() {}
void CursorToBlockEnd() {}
void CopyBlock() {}
void MoveBlock() {}
void DeleteBlock() {}
