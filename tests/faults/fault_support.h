#pragma once

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/fake_pc.h"

// What the fault cases share: the folder as it stands on disk, a way to make permission bits
// count, and the texts of the common reports.

namespace faults {

namespace fs = std::filesystem;

// Every entry below `root`, by its path relative to it: a file by its bytes, a folder as
// "<folder>". Temporary files left behind show up here as well.
struct FolderContents {
  std::map<std::string, std::string> entries;
  bool operator==(const FolderContents&) const = default;
};

// Names and sizes only: the bytes of a title screen would flood a failure message.
inline void PrintTo(const FolderContents& contents, std::ostream* out) {
  for (const auto& [name, bytes] : contents.entries) {
    *out << "\n  " << name << " (" << bytes.size() << " bytes)";
  }
}

inline FolderContents ContentsOf(const fs::path& root) {
  FolderContents contents;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string name = fs::relative(entry.path(), root).string();
    contents.entries[name] = entry.is_directory() ? "<folder>" : ReadWholeFile(entry.path());
  }
  return contents;
}

// Permission bits do not stop root, and the tests run as root in CI. While this lives, the
// process acts as the unprivileged user 65534, who is given the folder first so that the
// bits set on its entries are what decides. Without root it does nothing: the bits already
// stop the user who runs the tests.
class AsUnprivilegedUser {
 public:
  static constexpr uid_t kNobody = 65534;

  explicit AsUnprivilegedUser(const fs::path& folder) {
    if (geteuid() != 0) return;
    lchown(folder.c_str(), kNobody, kNobody);
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      lchown(entry.path().c_str(), kNobody, kNobody);
    }
    dropped_ = setegid(kNobody) == 0 && seteuid(kNobody) == 0;
  }
  ~AsUnprivilegedUser() {
    if (!dropped_) return;
    if (seteuid(0) != 0 || setegid(0) != 0) std::abort();
    // A change of user makes the process undumpable, which would keep the leak checker of
    // the sanitizer build from inspecting it at exit.
    prctl(PR_SET_DUMPABLE, 1);
  }
  AsUnprivilegedUser(const AsUnprivilegedUser&) = delete;
  AsUnprivilegedUser& operator=(const AsUnprivilegedUser&) = delete;

 private:
  bool dropped_ = false;
};

// The common report of a failed command, from the line where it begins.
inline std::string ReadFailure(std::string_view name) {
  return "Error reading\n" + std::string(name) + "\nPress ENTER to continue.";
}
inline std::string WriteFailure(std::string_view name) {
  return "Error writing\n" + std::string(name) + "\nPress ENTER to continue.";
}

// The screen as text without the empty rows at its end.
inline std::string Shown(FakePc& pc) {
  std::string text = pc.ScreenText();
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Lines joined as the screen shows them.
inline std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

}  // namespace faults
