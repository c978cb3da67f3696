#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/safe_save.h"

// A file as the program's DOS file operations see it: every operation gives a result and
// never throws. Names go to the OS as typed: no shell, no expansion, no extension added;
// their code page 437 characters above ASCII go as UTF-8, the system's own encoding (names
// that come from the system itself pass unchanged: Pc::cp437_file_names).
// The empty name is the console (reading takes one line from the keyboard, writing goes to
// the screen); "prn" in any case is the printer, fed to the system's `lp`.
class DosFile {
 public:
  DosFile() = default;
  // Closes what is still open, ignoring errors; an unfinished replacement is thrown away.
  ~DosFile();
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;

  bool OpenRead(const std::string& name);
  // Creates the file or truncates an existing one.
  bool Create(const std::string& name);
  using Replacement = SafeSave::Replacement;
  // The content replaces the old file's only when Close succeeds (SafeSave), so a failure
  // leaves the old file as it was. A symbolic link stays a link: the file it names is
  // written; a link that loops fails (ELOOP). Devices, the console and the printer are
  // written directly. After a failed write the replacement is never
  // committed: Close throws it away and reports the failure.
  bool CreateReplacing(const std::string& name, Replacement replacement = Replacement::kNewFile);
  // Writes to the process's standard output, which Close leaves open.
  bool CreateOnStandardOutput();

  // Block transfer; `moved` tells how many bytes went. False on an error.
  bool Read(uint8_t* buffer, size_t count, size_t& moved);
  bool Write(const uint8_t* data, size_t count, size_t& moved);
  // The whole text or false.
  bool WriteText(std::string_view text);
  bool Size(uint64_t& size);
  // False on an error, and for a file that is not open.
  bool Close();
  // Closes without committing: an unfinished replacement is thrown away. ErrorNumber stays.
  void Abandon();
  bool IsOpen() const { return kind_ != Kind::kClosed; }
  // The system's reason (an errno value) for the last operation that failed; 0 if none did.
  int ErrorNumber() const { return error_number_; }
  // The descriptor of a file open on disk or standard output, for a library that writes
  // itself; -1 otherwise. Close still flushes, closes and commits it.
  int Descriptor() const { return kind_ == Kind::kDisk ? fd_ : -1; }

  static bool IsPrinterName(std::string_view name);

 private:
  enum class Kind { kClosed, kDisk, kConsoleIn, kConsoleOut, kPrinter };

  bool OpenPrinter();
  bool CreateDisk(const std::string& name);
  bool Fail(int error_number);

  Kind kind_ = Kind::kClosed;
  int fd_ = -1;
  pid_t printer_pid_ = -1;
  std::string console_line_;
  size_t console_read_ = 0;
  bool console_line_taken_ = false;
  // Active while a replacement is being written; a failed write spoils it for good.
  SafeSave save_;
  bool replacement_spoiled_ = false;
  int error_number_ = 0;
};
