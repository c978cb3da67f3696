/*
 * Carries output from a writer to its destination, so that Commit alone completes it and Fail
 * drops it. Writers that need to seek get a descriptor from SeekableDescriptor; on a pipe that is
 * a spool file, whose bytes Commit copies out before closing the output.
 */
#include "cli/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/report.h"

namespace {

// Unnamed, so that nothing is left behind however the program ends.
int AnonymousFile() {
  const char* folder = std::getenv("TMPDIR");
  std::string path = folder != nullptr && *folder != '\0' ? folder : "/tmp";
  int fd = ::open(path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // Only EOPNOTSUPP leads to the named file; after other errors, such as a missing folder, the
  // caller gets -1 and reads errno.
  if (fd >= 0 || errno != EOPNOTSUPP) return fd;
  // A file system without O_TMPFILE: a named file, unlinked at once.
  std::string pattern = path + "/tunemill-XXXXXX";
  // mkostemp writes the name it chose into pattern, which unlink then needs.
  fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(pattern.c_str());
  return fd;
}

}  // namespace

OutputFile::~OutputFile() {
  // Reached with the spool still open when the output was not committed.
  if (spool_fd_ >= 0) ::close(spool_fd_);
}

bool OutputFile::Open() {
  bool opened =
      name_ == "-" ? file_.CreateOnStandardOutput() : file_.CreateReplacing(DiskFileName(name_));
  if (!opened) Fail();
  return opened;
}

int OutputFile::SeekableDescriptor() {
  int fd = file_.Descriptor();
  // A seek by 0 moves nothing and fails on a pipe, which makes it a test of whether fd can seek.
  if (fd < 0 || ::lseek(fd, 0, SEEK_CUR) >= 0) return fd;
  if (spool_fd_ < 0) spool_fd_ = AnonymousFile();
  if (spool_fd_ < 0) {
    ReportFileError("standard output",
                    "no spool file for a pipe: " + std::string(std::strerror(errno)));
    return -1;
  }
  return spool_fd_;
}

bool OutputFile::Commit() {
  if (spool_fd_ >= 0) {
    ::lseek(spool_fd_, 0, SEEK_SET);
    // Static keeps 64 KB off the stack.
    static uint8_t buffer[64 * 1024];
    ssize_t count;
    size_t moved = 0;
    while ((count = ::read(spool_fd_, buffer, sizeof buffer)) != 0) {
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) {
        Fail("the spool file cannot be read: " + std::string(std::strerror(errno)));
        return false;
      }
      if (!file_.Write(buffer, static_cast<size_t>(count), moved)) {
        Fail();
        return false;
      }
    }
    ::close(spool_fd_);
    spool_fd_ = -1;
  }
  if (file_.Close()) return true;
  Fail();
  return false;
}

int OutputFile::Fail(std::string_view reason) {
  // The number is taken before Abandon, whose own file operations could replace it.
  int error_number = file_.ErrorNumber();
  file_.Abandon();
  std::string_view shown = name_ == "-" ? std::string_view("standard output") : name_;
  if (!reason.empty()) return ReportFileError(shown, reason);
  return ReportFileError(shown, error_number);
}

int WriteOutput(const std::string& name, const std::function<bool(DosFile&)>& write) {
  OutputFile output(name);
  if (!output.Open()) return kExitFailure;
  if (!write(output.File())) return output.Fail();
  return output.Commit() ? 0 : kExitFailure;
}
