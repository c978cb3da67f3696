#pragma once

#include <cstddef>
#include <string>

// Reading a note or title file into the Workspace in one block, as every loader does.
// kTooShort is a file that was read but holds fewer bytes than its reader needs (a title
// screen below 1920 bytes, an empty note file where notes are required): a read failure.
enum class LoadOutcome { kLoaded, kCannotOpen, kReadError, kCloseError, kTooShort };

// Reads up to `count` bytes of the file into the Workspace from `position`; `moved` tells how
// many came. The file is closed on every path; a failed close after a good read is
// kCloseError, which the program reports as a write failure.
LoadOutcome ReadIntoWorkspace(const std::string& name, int position, size_t count, size_t& moved);
// The same, keeping the system's reason for a failure (an errno value) in `error_number`;
// `longer`, when given, tells whether the file holds more than `count` bytes, which a
// reader's limit leaves out.
LoadOutcome ReadIntoWorkspace(const std::string& name, int position, size_t count, size_t& moved,
                              int& error_number, bool* longer = nullptr);

// The loading step of the sheet-music listing and of the command line's play, render, info
// and exchange exports: up to 62515 bytes of the note file into the editing layout, from
// position 1, clamped, the EndMark after them. An empty file is kTooShort. Reports nothing:
// `error_number` keeps the system's reason of a failure.
LoadOutcome LoadEditingNotes(const std::string& name, int& note_count, int& error_number,
                             bool* longer = nullptr);

// The common report of a failed load: a failed close is a write failure, anything else a
// read failure.
void ReportLoadFailure(LoadOutcome outcome);
