#include "platform/safe_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/exit_guard.h"

namespace {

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

// A temporary file beside `path`, hidden, or -1 with errno set.
int TemporaryBeside(const std::string& path, std::string& temp_path) {
  std::string temp = DirectoryOf(path) + "/." + BaseOf(path) + ".XXXXXX";
  std::vector<char> pattern(temp.begin(), temp.end());
  pattern.push_back('\0');
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) temp_path = pattern.data();
  return fd;
}

// Copies what is left of `from` to `to`. Only async-signal-safe calls, and no allocation:
// the signal-time restore uses it too. False with errno set.
bool CopyRest(int from, int to, uint8_t* buffer, size_t size) {
  for (;;) {
    ssize_t count = ::read(from, buffer, size);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return false;
    if (count == 0) return true;
    for (ssize_t done = 0; done < count;) {
      ssize_t written = ::write(to, buffer + done, static_cast<size_t>(count - done));
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) return false;
      if (written == 0) {
        errno = ENOSPC;
        return false;
      }
      done += written;
    }
  }
}

// Copies the whole of `from` over `to` from their starts. False with errno set.
bool CopyContent(int from, int to) {
  if (::lseek(from, 0, SEEK_SET) < 0 || ::lseek(to, 0, SEEK_SET) < 0 || ::ftruncate(to, 0) != 0) {
    return false;
  }
  std::vector<uint8_t> buffer(64 * 1024);
  return CopyRest(from, to, buffer.data(), buffer.size()) && ::fsync(to) == 0;
}

// What a signal that ends the program must undo of the save in progress: one temporary file
// and one file written in place at a time. A path is changed only while its action is not
// registered, so the handler never sees half of one.
char pending_temp[4096];
char restore_copy[4096];
char restore_target[4096];

void CopyPath(const char* path, char (&to)[4096]) {
  std::strncpy(to, path, sizeof to - 1);
  to[sizeof to - 1] = '\0';
}

void RemovePendingTemp() { ::unlink(pending_temp); }

// Only async-signal-safe calls: it runs from the handlers.
void RestorePendingCopy() {
  static uint8_t buffer[64 * 1024];
  int from = ::open(restore_copy, O_RDONLY | O_CLOEXEC);
  if (from < 0) return;
  int to = ::open(restore_target, O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC);
  bool restored = to >= 0 && CopyRest(from, to, buffer, sizeof buffer);
  if (to >= 0) restored = ::fsync(to) == 0 && ::close(to) == 0 && restored;
  ::close(from);
  // A copy that could not be put back is the one good copy left: it stays.
  if (restored) ::unlink(restore_copy);
}

// From here until the matching Release, a signal that ends the program removes `temp`.
void GuardTemporary(const std::string& temp) {
  RemoveRestoreAction(RemovePendingTemp);
  CopyPath(temp.c_str(), pending_temp);
  AddRestoreAction(RemovePendingTemp);
}

void ReleaseTemporary() { RemoveRestoreAction(RemovePendingTemp); }

// From here until the matching Release, a signal that ends the program copies `copy` back
// over `target` and removes it.
void GuardInPlace(const std::string& copy, const std::string& target) {
  RemoveRestoreAction(RestorePendingCopy);
  CopyPath(copy.c_str(), restore_copy);
  CopyPath(target.c_str(), restore_target);
  AddRestoreAction(RestorePendingCopy);
}

void ReleaseInPlace() { RemoveRestoreAction(RestorePendingCopy); }

}  // namespace

SafeSave::~SafeSave() {
  if (Active()) Discard();
}

SafeSave::Start SafeSave::Begin(const std::string& path, Replacement replacement, int& fd) {
  std::string target = FollowLinks(path);
  struct stat info {};
  bool exists = ::stat(target.c_str(), &info) == 0;
  // Only a missing file is made anew. A link that loops (ELOOP) names no file at all: a new
  // one would put a regular file in place of the link.
  if (!exists && errno != ENOENT) return Start::kFailed;
  if (exists && !S_ISREG(info.st_mode)) return Start::kNotAFile;
  // The rename below needs only the folder's permission; a file that may not be written
  // must refuse the save, as truncating it would.
  if (exists && !MayBeWritten(target)) return Start::kFailed;
  const bool same_file = exists && replacement == Replacement::kSameFile;
  // A new file in place of one with other names would split it from them.
  if (same_file && info.st_nlink > 1) return BeginInPlace(target, fd);

  std::string temp;
  int temp_fd = TemporaryBeside(target, temp);
  if (temp_fd < 0) {
    // A folder that takes no new files may still hold a file that may be written, as
    // truncating it would.
    if (exists && (errno == EACCES || errno == EPERM)) return BeginInPlace(target, fd);
    return Start::kFailed;
  }
  mode_t mode = 0;
  if (exists) {
    // Only root may give a file away; anyone may keep a group they belong to. The user's
    // own file is not handed to another owner: it is written in place instead.
    bool owner_kept = ::fchown(temp_fd, info.st_uid, info.st_gid) == 0;
    if (!owner_kept && same_file) {
      ::close(temp_fd);
      ::unlink(temp.c_str());
      return BeginInPlace(target, fd);
    }
    mode = info.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  // After fchown, which clears the set-user-ID and set-group-ID bits.
  ::fchmod(temp_fd, mode);
  new_content_ = temp;
  target_ = target;
  GuardTemporary(new_content_);
  fd = temp_fd;
  return Start::kStarted;
}

// The old content goes to a copy first, beside the file or else in the temporary folder;
// only then is the file itself emptied and written. A failure, or a signal that ends the
// program, copies the old content back.
SafeSave::Start SafeSave::BeginInPlace(const std::string& target, int& fd) {
  int old_fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
  if (old_fd < 0) return Start::kFailed;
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
    errno = error_number;
    return Start::kFailed;
  }
  ::close(old_fd);
  ::close(copy_fd);
  // From the moment the file is emptied, a signal must put the old content back.
  GuardInPlace(copy, target);
  int target_fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (target_fd < 0) {
    int error_number = errno;
    ReleaseInPlace();
    ::unlink(copy.c_str());
    errno = error_number;
    return Start::kFailed;
  }
  old_content_ = copy;
  target_ = target;
  fd = target_fd;
  return Start::kStarted;
}

// Written in place, the old content is copied back; a copy that cannot be put back stays
// where it is, the one good copy left.
void SafeSave::Discard() {
  if (!old_content_.empty()) {
    int copy_fd = ::open(old_content_.c_str(), O_RDONLY | O_CLOEXEC);
    int target_fd = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    bool restored = copy_fd >= 0 && target_fd >= 0 && CopyContent(copy_fd, target_fd);
    if (copy_fd >= 0) ::close(copy_fd);
    if (target_fd >= 0) restored = ::close(target_fd) == 0 && restored;
    if (restored) ::unlink(old_content_.c_str());
    ReleaseInPlace();
  } else if (!new_content_.empty()) {
    ::unlink(new_content_.c_str());
    ReleaseTemporary();
  }
  Forget();
}

bool SafeSave::Commit() {
  if (!old_content_.empty()) {
    ReleaseInPlace();
    ::unlink(old_content_.c_str());
  } else if (!new_content_.empty()) {
    if (::rename(new_content_.c_str(), target_.c_str()) != 0) return false;
    ReleaseTemporary();
  }
  Forget();
  return true;
}

void SafeSave::Forget() {
  target_.clear();
  new_content_.clear();
  old_content_.clear();
}
