#include "platform/dos_file.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/exit_guard.h"
#include "platform/machine.h"

extern char** environ;

namespace {

bool WriteAll(int fd, const uint8_t* data, size_t count, size_t& moved) {
  moved = 0;
  while (moved < count) {
    ssize_t done = ::write(fd, data + moved, count - moved);
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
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
  for (unsigned char code : name) {
    AppendUtf8(code < 0x80 ? char32_t{code} : Cp437ToUnicode[code], system_name);
  }
  return system_name;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opening for writing without truncating changes nothing in a regular file, and asks the
// system itself, which knows the effective user, access lists and read-only mounts.
bool MayBeWritten(const std::string& name) {
  int fd = ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Opening does not wait (unless Machine() says so): a FIFO without a reader fails at once
// (ENXIO), one without a writer opens and reads as empty. Once open, the file is read and
// written as any other.
int OpenFile(const char* path, int flags, mode_t mode = 0) {
  if (Machine().fifos_wait_for_peer) return ::open(path, flags | O_CLOEXEC, mode);
  int fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    int error_number = errno;
    ::close(fd);
    errno = error_number;
    return -1;
  }
  return fd;
}

// The file a chain of symbolic links ends in, which need not exist yet: saving through a
// link writes the file it names, as editors do, and leaves the link a link.
std::string FollowLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::vector<char> text(PATH_MAX + 1);
    ssize_t length = ::readlink(path.c_str(), text.data(), text.size() - 1);
    if (length < 0) return path;
    std::string next(text.data(), static_cast<size_t>(length));
    path = next.front() == '/' ? next : DirectoryOf(path) + "/" + next;
  }
  return path;  // a loop: stat reports ELOOP
}

// A temporary file beside `path`, hidden, or false with errno set.
int TemporaryBeside(const std::string& path, std::string& temp_path) {
  std::string temp = DirectoryOf(path) + "/." + BaseOf(path) + ".XXXXXX";
  std::vector<char> pattern(temp.begin(), temp.end());
  pattern.push_back('\0');
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) temp_path = pattern.data();
  return fd;
}

// Copies the whole of `from` over `to` from their starts. False with errno set.
bool CopyContent(int from, int to) {
  if (::lseek(from, 0, SEEK_SET) < 0 || ::lseek(to, 0, SEEK_SET) < 0 || ::ftruncate(to, 0) != 0) {
    return false;
  }
  std::vector<uint8_t> buffer(64 * 1024);
  for (;;) {
    ssize_t count = ::read(from, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return false;
    if (count == 0) return ::fsync(to) == 0;
    size_t moved = 0;
    if (!WriteAll(to, buffer.data(), static_cast<size_t>(count), moved)) return false;
  }
}

}  // namespace

DosFile::~DosFile() {
  if (!temp_path_.empty()) DiscardReplacement();
  if (IsOpen()) Close();
}

bool DosFile::Fail(int error_number) {
  error_number_ = error_number;
  return false;
}

bool DosFile::IsPrinterName(std::string_view name) {
  if (name.size() != 3) return false;
  std::string lower(name);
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

  std::string target = FollowLinks(SystemName(name));
  struct stat info {};
  bool exists = ::stat(target.c_str(), &info) == 0;
  // Only a missing file is made anew. A link that loops (ELOOP) names no file at all: a new
  // one would put a regular file in place of the link.
  if (!exists && errno != ENOENT) return Fail(errno);
  if (exists && !S_ISREG(info.st_mode)) return Create(name);  // a device: write it directly
  // The rename below needs only the folder's permission; a file that may not be written
  // must refuse the save, as truncating it would.
  if (exists && !MayBeWritten(target)) return Fail(errno);
  const bool same_file = exists && replacement == Replacement::kSameFile;
  // A new file in place of one with other names would split it from them.
  if (same_file && info.st_nlink > 1) return CreateInPlace(target);

  std::string temp;
  int fd = TemporaryBeside(target, temp);
  if (fd < 0) {
    // A folder that takes no new files may still hold a file that may be written, as
    // truncating it would.
    if (exists && (errno == EACCES || errno == EPERM)) return CreateInPlace(target);
    return Fail(errno);
  }
  mode_t mode = 0;
  if (exists) {
    // Only root may give a file away; anyone may keep a group they belong to. The user's
    // own file is not handed to another owner: it is written in place instead.
    bool owner_kept = ::fchown(fd, info.st_uid, info.st_gid) == 0;
    if (!owner_kept && same_file) {
      ::close(fd);
      ::unlink(temp.c_str());
      return CreateInPlace(target);
    }
    mode = info.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  // After fchown, which clears the set-user-ID and set-group-ID bits.
  ::fchmod(fd, mode);
  temp_path_ = temp;
  target_path_ = target;
  in_place_ = false;
  replacement_spoiled_ = false;
  SetPendingTempFile(temp_path_.c_str());
  fd_ = fd;
  kind_ = Kind::kDisk;
  return true;
}

// The old content goes to a copy first, beside the file or else in the temporary folder;
// only then is the file itself emptied and written. A failure, or a signal that ends the
// program, copies the old content back.
bool DosFile::CreateInPlace(const std::string& target) {
  int old_fd = OpenFile(target.c_str(), O_RDONLY);
  if (old_fd < 0) return Fail(errno);
  std::string copy;
  int copy_fd = TemporaryBeside(target, copy);
  if (copy_fd < 0) {
    const char* folder = std::getenv("TMPDIR");
    std::string elsewhere = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    copy_fd = TemporaryBeside(elsewhere + "/tunemill-" + BaseOf(target), copy);
  }
  if (copy_fd < 0 || !CopyContent(old_fd, copy_fd)) {
    int error_number = errno;
    ::close(old_fd);
    if (copy_fd >= 0) {
      ::close(copy_fd);
      ::unlink(copy.c_str());
    }
    return Fail(error_number);
  }
  ::close(old_fd);
  ::close(copy_fd);
  // From the moment the file is emptied, a signal must put the old content back.
  SetPendingRestore(copy.c_str(), target.c_str());
  int fd = OpenFile(target.c_str(), O_WRONLY | O_TRUNC);
  if (fd < 0) {
    int error_number = errno;
    SetPendingRestore(nullptr, nullptr);
    ::unlink(copy.c_str());
    return Fail(error_number);
  }
  temp_path_ = copy;
  target_path_ = target;
  in_place_ = true;
  replacement_spoiled_ = false;
  fd_ = fd;
  kind_ = Kind::kDisk;
  return true;
}

// Written in place, the old content is copied back; a copy that cannot be put back stays
// where it is, the one good copy left.
void DosFile::DiscardReplacement() {
  if (in_place_) {
    int copy_fd = ::open(temp_path_.c_str(), O_RDONLY | O_CLOEXEC);
    int target_fd = OpenFile(target_path_.c_str(), O_WRONLY);
    bool restored = copy_fd >= 0 && target_fd >= 0 && CopyContent(copy_fd, target_fd);
    if (copy_fd >= 0) ::close(copy_fd);
    if (target_fd >= 0) restored = ::close(target_fd) == 0 && restored;
    if (restored) ::unlink(temp_path_.c_str());
    SetPendingRestore(nullptr, nullptr);
  } else {
    ::unlink(temp_path_.c_str());
    SetPendingTempFile(nullptr);
  }
  temp_path_.clear();
  target_path_.clear();
  in_place_ = false;
}

// The new content is complete and on disk: it takes the old one's place.
bool DosFile::CommitReplacement() {
  if (in_place_) {
    SetPendingRestore(nullptr, nullptr);
    ::unlink(temp_path_.c_str());
  } else {
    if (::rename(temp_path_.c_str(), target_path_.c_str()) != 0) return Fail(errno);
    SetPendingTempFile(nullptr);
  }
  temp_path_.clear();
  target_path_.clear();
  in_place_ = false;
  return true;
}

bool DosFile::CreateOnStandardOutput() {
  if (IsOpen()) return false;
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
  replacement_spoiled_ = true;
  Close();
  error_number_ = error_number;
}

bool DosFile::Close() {
  Kind kind = kind_;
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
      if (!temp_path_.empty()) ok = !replacement_spoiled_ && (::fsync(fd_) == 0 || Fail(errno));
      ok = (::close(fd_) == 0 || Fail(errno)) && ok;
      fd_ = -1;
      if (!temp_path_.empty()) {
        if (ok) ok = CommitReplacement();
        if (!ok) DiscardReplacement();
      }
      return ok;
    }
    case Kind::kPrinter: {
      bool ok = ::close(fd_) == 0 || Fail(errno);
      fd_ = -1;
      int status = 0;
      pid_t waited;
      do {
        waited = ::waitpid(printer_pid_, &status, 0);
      } while (waited < 0 && errno == EINTR);
      printer_pid_ = -1;
      if (ok && !(waited >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)) return Fail(EIO);
      return ok;
    }
  }
  return false;
}
