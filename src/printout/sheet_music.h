#pragma once

// printout/: the sheet-music listing and the staff paper. It may include platform/ and
// shell/.

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/workspace_file.h"

class DosFile;

// A NoteCode as the listing names it: the note and the octave character ("C4", "A#:", "B;").
std::string NoteNameOf(uint8_t code);

// The SheetMusicListing of the note_count notes at positions 1.., headed by the note file's
// name as given, to a file open for writing; the caller closes it. False at the first
// failed write.
bool WriteListingTo(DosFile& listing, std::string_view note_file_name, int note_count);
