/*
 * Maps DOS-style file operations onto POSIX descriptors, the keyboard and screen, and a spawned
 * printer process. A successful open sets kind_, and Read, Write and Close branch on it, so it
 * decides which of the other fields count. Opening an object that is already open returns false
 * and leaves error_number_ alone. A disk file opened through save_ is written to the descriptor
 * that save_ supplies and becomes the real file only in Close, unless replacement_spoiled_ has
 * been set on the way.
 */
#include "platform/dos_file.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "platform/safe_save.h"

extern char** environ;

namespace {

// Repeats short writes until all bytes are out. On failure `moved` holds what went before it, and
// errno gives the reason.
bool WriteAll(int fd, const uint8_t* data, size_t count, size_t& moved) {
  moved = 0;
  while (moved < count) {
    ssize_t done = ::write(fd, data + moved, count - moved);
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write that takes nothing sets no errno and would loop forever, so it is reported as a full
    // disk.
    if (done == 0) {
      errno = ENOSPC;
      return false;
    }
    moved += static_cast<size_t>(done);
  }
  return true;
}

// Names are typed on the PC's keyboard, so a byte above 127 in them is a code page 437
// character; the system's names are UTF-8. ASCII is the same in both and passes unchanged.
std::string SystemName(const std::string& name) {
  if (!Machine().cp437_file_names) return name;
  std::string system_name;
  // Unsigned, because a plain char may be negative above 127 and would then index before the
  // table.
  for (unsigned char code : name) {
    AppendUtf8(code < 0x80 ? char32_t{code} : Cp437ToUnicode[code], system_name);
  }
  return system_name;
}

// Opening does not wait (unless Machine() says so): a FIFO without a reader fails at once
// (ENXIO), one without a writer opens and reads as empty. Once open, the file is read and
// written as any other.
int OpenFile(const char* path, int flags, mode_t mode = 0) {
  if (Machine().fifos_wait_for_peer) return ::open(path, flags | O_CLOEXEC, mode);
  int fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  // O_NONBLOCK was wanted only for the open. Left set, later reads and writes on a pipe could fail
  // with EAGAIN, which the transfer loops treat as an error.
  int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    // close may overwrite errno, and callers read it after the -1.
    int error_number = errno;
    ::close(fd);
    errno = error_number;
    return -1;
  }
  return fd;
}

}  // namespace

DosFile::~DosFile() {
  // Discarded before Close, which would otherwise commit an unfinished replacement.
  if (save_.Active()) save_.Discard();
  if (IsOpen()) Close();
}

// Returns false so that callers can write `return Fail(errno)` or `call || Fail(errno)`.
bool DosFile::Fail(int error_number) {
  error_number_ = error_number;
  return false;
}

bool DosFile::IsPrinterName(std::string_view name) {
  if (name.size() != 3) return false;
  std::string lower(name);
  // Folds ASCII letters only, independent of the locale: 'P' (80) + 32 gives 'p' (112). The whole
  // name must match, so "prn.txt" is an ordinary file.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return lower == "prn";
}

bool DosFile::OpenRead(const std::string& name) {
  if (IsOpen()) return false;
  if (name.empty()) {
    kind_ = Kind::kConsoleIn;
    console_line_taken_ = false;
    console_read_ = 0;
    return true;
  }
  if (IsPrinterName(name)) return Fail(EACCES);
  int fd = OpenFile(SystemName(name).c_str(), O_RDONLY);
  if (fd < 0) return Fail(errno);
  struct stat info {};
  // DOS cannot open a directory as a file.
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    // If fstat failed, info is still all zeros, which is no directory, so errno is taken.
    int error_number = S_ISDIR(info.st_mode) ? EISDIR : errno;
    ::close(fd);
    return Fail(error_number);
  }
  fd_ = fd;
  kind_ = Kind::kDisk;
  return true;
}

bool DosFile::Create(const std::string& name) {
  if (IsOpen()) return false;
  if (name.empty()) {
    kind_ = Kind::kConsoleOut;
    return true;
  }
  if (IsPrinterName(name)) return OpenPrinter();
  return CreateDisk(name);
}

bool DosFile::CreateDisk(const std::string& name) {
  int fd = OpenFile(SystemName(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return Fail(errno);
  fd_ = fd;
  kind_ = Kind::kDisk;
  return true;
}

bool DosFile::CreateReplacing(const std::string& name, Replacement replacement) {
  if (IsOpen()) return false;
  if (name.empty() || IsPrinterName(name)) return Create(name);
  int fd = -1;
  switch (save_.Begin(SystemName(name), replacement, fd)) {
    case SafeSave::Start::kStarted:
      break;
    case SafeSave::Start::kNotAFile:
      return Create(name);  // a device: write it directly
    case SafeSave::Start::kFailed:
      return Fail(errno);
  }
  // Cleared here because an earlier file on the same object may have left it set.
  replacement_spoiled_ = false;
  fd_ = fd;
  kind_ = Kind::kDisk;
  return true;
}

bool DosFile::CreateOnStandardOutput() {
  if (IsOpen()) return false;
  // Works on a duplicate, so Close can treat it like any disk descriptor while the original stays
  // open.
  int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return Fail(errno);
  fd_ = fd;
  kind_ = Kind::kDisk;
  return true;
}

bool DosFile::OpenPrinter() {
  // A dead `lp` must turn into a write error, not end the program.
  ::signal(SIGPIPE, SIG_IGN);
  int pipe_fds[2];
  // Close-on-exec keeps the write end out of the child. If the child held a copy, it would never
  // see the end of its own input. The dup2 below clears the flag on the child's descriptor 0.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return Fail(errno);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
  // `lp` reports its request id; it must not write over the screen.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const std::string& command = Machine().printer_command;
  char* argv[] = {const_cast<char*>(command.c_str()), nullptr};
  pid_t pid = -1;
  int failed = posix_spawnp(&pid, command.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[0]);
  // posix_spawnp returns the error number instead of setting errno.
  if (failed != 0) {
    ::close(pipe_fds[1]);
    return Fail(failed);
  }
  fd_ = pipe_fds[1];
  printer_pid_ = pid;
  kind_ = Kind::kPrinter;
  return true;
}

bool DosFile::Read(uint8_t* buffer, size_t count, size_t& moved) {
  moved = 0;
  switch (kind_) {
    case Kind::kConsoleIn: {
      // The line is asked for once and then handed out in pieces. With "abc" typed there are 5
      // bytes: a Read of 4 gets "abc" and the CR, the next gets the LF, and later ones succeed
      // with 0 bytes, which means end of file.
      if (!console_line_taken_) {
        console_line_ = ReadLine(127) + "\r\n";
        console_line_taken_ = true;
      }
      size_t take = std::min(count, console_line_.size() - console_read_);
      std::copy_n(console_line_.begin() + console_read_, take, buffer);
      console_read_ += take;
      moved = take;
      return true;
    }
    case Kind::kDisk:
      while (moved < count) {
        ssize_t done = ::read(fd_, buffer + moved, count - moved);
        if (done < 0) {
          if (errno == EINTR) continue;
          return Fail(errno);
        }
        // End of file is no error: the caller sees `moved` smaller than `count`.
        if (done == 0) break;
        moved += static_cast<size_t>(done);
      }
      return true;
    default:
      return Fail(EBADF);
  }
}

bool DosFile::Write(const uint8_t* data, size_t count, size_t& moved) {
  moved = 0;
  switch (kind_) {
    case Kind::kConsoleOut:
      Machine().screen.Write(std::string_view(reinterpret_cast<const char*>(data), count));
      moved = count;
      return true;
    case Kind::kDisk:
    case Kind::kPrinter:
      if (WriteAll(fd_, data, count, moved)) return true;
      // Has an effect only while save_ is active, where it bars Close from committing.
      replacement_spoiled_ = true;
      return Fail(errno);
    default:
      return Fail(EBADF);
  }
}

bool DosFile::WriteText(std::string_view text) {
  size_t moved = 0;
  return Write(reinterpret_cast<const uint8_t*>(text.data()), text.size(), moved) &&
         moved == text.size();
}

bool DosFile::Size(uint64_t& size) {
  struct stat info {};
  if (kind_ != Kind::kDisk || fstat(fd_, &info) != 0) return false;
  size = static_cast<uint64_t>(info.st_size);
  return true;
}

void DosFile::Abandon() {
  if (!IsOpen()) return;
  int error_number = error_number_;
  // Makes Close skip both the fsync and the commit. A printer is still waited for.
  replacement_spoiled_ = true;
  Close();
  error_number_ = error_number;
}

bool DosFile::Close() {
  Kind kind = kind_;
  // Marked closed before anything can fail, so a failed Close cannot be repeated: a second call
  // gives EBADF.
  kind_ = Kind::kClosed;
  switch (kind) {
    case Kind::kClosed:
      return Fail(EBADF);
    case Kind::kConsoleIn:
    case Kind::kConsoleOut:
      return true;
    case Kind::kDisk: {
      bool ok = true;
      // A spoiled replacement keeps the reason of the write that spoiled it.
      if (save_.Active()) ok = !replacement_spoiled_ && (::fsync(fd_) == 0 || Fail(errno));
      // close stands first in the condition so that the descriptor is released even when the flush
      // failed.
      ok = (::close(fd_) == 0 || Fail(errno)) && ok;
      fd_ = -1;
      if (save_.Active()) {
        // Commit comes only after the data was flushed and closed without error. Its errno is
        // stored before Discard can change it.
        if (ok) ok = save_.Commit() || Fail(errno);
        if (!ok) save_.Discard();
      }
      return ok;
    }
    case Kind::kPrinter: {
      // Closing the pipe is what ends the printer command's input, so it must come before the
      // wait, or both sides would wait for each other.
      bool ok = ::close(fd_) == 0 || Fail(errno);
      fd_ = -1;
      int status = 0;
      pid_t waited;
      do {
        waited = ::waitpid(printer_pid_, &status, 0);
      } while (waited < 0 && errno == EINTR);
      printer_pid_ = -1;
      // A command that was killed or exited with a nonzero status counts as EIO. If close itself
      // failed, its own reason is kept.
      if (ok && !(waited >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)) return Fail(EIO);
      return ok;
    }
  }
  return false;
}
