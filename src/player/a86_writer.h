#pragma once

#include <string>

class DosFile;

// Writes the A86 source of the self-playing program for the note_count notes of the output
// layout to a file open for writing; the caller closes it. False at the first failure.
bool WriteA86SourceTo(DosFile& file, int note_count);

// Writes the self-playing program for the note_count notes of the output layout as A86
// source to the named file, created or truncated: a comment line with the CreditLine,
// "radix 10", then one "db" line per program byte, CR LF after each. False on any
// failure; what was written before it stays in the file.
bool WriteA86File(const std::string& name, int note_count);
