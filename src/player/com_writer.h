#pragma once

#include <string>

class DosFile;

// Writes the self-playing program for the note_count notes of the output layout to a file
// open for writing, in two block writes; the caller closes it. False at the first failure.
bool WriteComProgramTo(DosFile& file, int note_count);

// Writes the self-playing program for the note_count notes of the output layout to the
// named file, created or truncated, in two block writes. False on any failure; what was
// written before it stays in the file.
bool WriteComFile(const std::string& name, int note_count);
