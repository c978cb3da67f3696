#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/dos_file.h"

// Where a subcommand's output goes. "-" is the standard output; any other name is written
// to a temporary file beside it and renamed into place only when it is complete, so a
// failure never leaves half a file behind nor spoils an older one. (A device such as
// /dev/null is written directly.)
class OutputFile {
 public:
  explicit OutputFile(std::string name) : name_(std::move(name)) {}
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False after reporting the failure.
  bool Open();
  DosFile& File() { return file_; }
  // A descriptor for a library that writes itself and seeks back to complete a header: the
  // file's own, or for a pipe on standard output a spool file that Commit copies there.
  // -1 after reporting a failure.
  int SeekableDescriptor();
  // Flushes and puts the file in place. False after reporting the failure.
  bool Commit();
  // Reports a failure of the output and gives the exit status for it; the temporary file
  // goes. Without a reason, the system's one for the file's last failed operation.
  int Fail(std::string_view reason = {});

  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  DosFile file_;
  int spool_fd_ = -1;
};

// The whole output in one call: opens it, lets `write` fill it (false at a failure that the
// file knows the reason of), commits it. Gives the exit status, 0 or 1, after reporting any
// failure.
int WriteOutput(const std::string& name, const std::function<bool(DosFile&)>& write);
