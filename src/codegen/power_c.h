#pragma once

#include "codegen/source_buffer.h"

// The whole Power C program for the output layout LoadForOutput left in the Workspace: it
// prints the 25 title rows with printf and plays every NoteRun with sound, in clock ticks.
// Menu command G is this text behind the common generator dialogue.
void WritePowerCProgram(SourceBuffer& out);
