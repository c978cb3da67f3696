#pragma once

#include "codegen/source_buffer.h"

// The whole Turbo Pascal program for the output layout LoadForOutput left in the Workspace:
// it calibrates its own wait, shows the 25 rows of the title, plays every NoteRun and
// restores the cursor. Menu command E is this text behind the common generator dialogue.
void WritePascalProgram(SourceBuffer& out);
