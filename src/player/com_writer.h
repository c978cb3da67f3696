#pragma once

#include <string>

// Writes the self-playing program for the note_count notes of the output layout to the
// named file, created or truncated, in two block writes. False on any failure; what was
// written before it stays in the file.
bool WriteComFile(const std::string& name, int note_count);
