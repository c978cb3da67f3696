#pragma once

#include "codegen/source_buffer.h"

// The whole BASIC program for the output layout LoadForOutput left in the Workspace: it
// prints the 24 title rows (not the CreditLine) and plays every NoteRun with SOUND, in clock
// ticks. Menu command F is this text behind the common generator dialogue.
void WriteBasicProgram(SourceBuffer& out);
