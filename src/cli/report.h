#pragma once

#include <string>
#include <string_view>

#include "shell/workspace_file.h"

// Errors of the subcommands, the way Linux tools report them: one line on standard error,
// "tunemill: NAME: reason", and exit status 1.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int ReportFileError(std::string_view name, std::string_view reason);
// An error that no file is to blame for: "tunemill: message".
int ReportError(std::string_view message);
// A line about the file that is not a failure, in the same form: the command goes on.
void ReportNotice(std::string_view name, std::string_view text);
// The system's reason for an errno value.
int ReportFileError(std::string_view name, int error_number);
// A failed load of a note or title file; `too_short` says what kTooShort means for it.
int ReportLoadError(std::string_view name, LoadOutcome outcome, int error_number,
                    std::string_view too_short);

// The name of an input or output file as DosFile takes it. The command line's names are
// files, always: "prn" is a file in the current folder there, not the printer. (The empty
// name, the console to DosFile, is refused as a usage error when the arguments are parsed.)
std::string DiskFileName(const std::string& name);
