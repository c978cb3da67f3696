#pragma once

#include <string>

// A regular file's new content, written so that a failure leaves the old content as it was.
// Either the new content goes to a temporary file beside the target, which takes the
// target's place once complete, or (where a new file would change what the file is) the
// target is written in place after a copy of its old content is made, and a failure copies
// that content back. Until it is committed or discarded, a signal that ends the program
// removes the temporary file or puts the old content back.
class SafeSave {
 public:
  // How a replaced file stays itself. A new file always takes the old one's mode and,
  // where allowed, its owner. kSameFile, for the user's own work, goes further: a file
  // with other hard links, or whose owner a new file could not have, is written in place.
  // So is any file that may be written in a folder that takes no new files.
  enum class Replacement { kNewFile, kSameFile };
  enum class Start { kStarted, kNotAFile, kFailed };

  SafeSave() = default;
  // An unfinished replacement is thrown away.
  ~SafeSave();
  SafeSave(const SafeSave&) = delete;
  SafeSave& operator=(const SafeSave&) = delete;

  // Begins replacing `path` (the system's name). A symbolic link stays a link: the file it
  // names is replaced. kStarted gives the descriptor to write into `fd`; kNotAFile means
  // `path` is a device, to be written directly; kFailed sets errno.
  Start Begin(const std::string& path, Replacement replacement, int& fd);
  // Once the descriptor is written, flushed and closed: the new content takes the old one's
  // place. False with errno set, and the replacement is still to be discarded.
  bool Commit();
  // The old content stays (or is put back); the replacement is gone.
  void Discard();
  bool Active() const { return !new_content_.empty() || !old_content_.empty(); }

 private:
  Start BeginInPlace(const std::string& target, int& fd);
  void Forget();

  // The file replaced, links followed.
  std::string target_;
  // One of the two is set while a replacement is active: the temporary file that takes the
  // target's place, or the copy of the target's old content while the target itself is
  // written.
  std::string new_content_;
  std::string old_content_;
};
