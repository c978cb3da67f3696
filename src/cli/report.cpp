/*
 * Prints the subcommands' one-line messages on standard error. The file errors all go through
 * ReportNotice and so share its form; the error functions return kExitFailure, which a command can
 * pass on as its exit status.
 */
#include "cli/report.h"

#include <cstdio>
#include <cstring>

#include "platform/dos_file.h"

int ReportFileError(std::string_view name, std::string_view reason) {
  ReportNotice(name, reason);
  return kExitFailure;
}

int ReportError(std::string_view message) {
  // The length is given because a string_view need not end in a zero byte.
  std::fprintf(stderr, "tunemill: %.*s\n", static_cast<int>(message.size()), message.data());
  return kExitFailure;
}

void ReportNotice(std::string_view name, std::string_view text) {
  std::fprintf(stderr, "tunemill: %.*s: %.*s\n", static_cast<int>(name.size()), name.data(),
               static_cast<int>(text.size()), text.data());
}

// An error_number of 0 names no error, and strerror would describe it as success.
int ReportFileError(std::string_view name, int error_number) {
  return ReportFileError(name,
                         error_number != 0 ? std::strerror(error_number) : "Input/output error");
}

int ReportLoadError(std::string_view name, LoadOutcome outcome, int error_number,
                    std::string_view too_short) {
  if (outcome == LoadOutcome::kTooShort) return ReportFileError(name, too_short);
  return ReportFileError(name, error_number);
}

std::string DiskFileName(const std::string& name) {
  // The prefix still names the same file: prn becomes ./prn.
  if (DosFile::IsPrinterName(name)) return "./" + name;
  return name;
}
