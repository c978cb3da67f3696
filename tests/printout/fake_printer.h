#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/fake_pc.h"

// Stands in for the system's `lp` while it lives: PATH is cut down to a folder of its own
// that holds the fake `lp` (or none), in front of the usual PATH so the script finds `cat`.
class FakePrinter {
 public:
  enum class Kind { kCopying, kFailing, kMissing };

  explicit FakePrinter(Kind kind)
      : folder_(std::filesystem::current_path() / "fake-lp-bin"),
        printed_(std::filesystem::current_path() / "printed") {
    const char* path = getenv("PATH");
    old_path_ = path != nullptr ? path : "";
    std::filesystem::create_directory(folder_);
    std::string new_path = folder_.string();
    if (kind != Kind::kMissing) {
      std::string body = kind == Kind::kCopying ? "exec cat > '" + printed_.string() + "'\n"
                                                : "cat > /dev/null\nexit 1\n";
      WriteWholeFile(folder_ / "lp", "#!/bin/sh\n" + body);
      chmod((folder_ / "lp").c_str(), 0755);
      new_path += ":" + old_path_;
    }
    setenv("PATH", new_path.c_str(), 1);
  }
  ~FakePrinter() { setenv("PATH", old_path_.c_str(), 1); }
  FakePrinter(const FakePrinter&) = delete;
  FakePrinter& operator=(const FakePrinter&) = delete;

  // What the copying `lp` received.
  std::string Printed() const { return ReadWholeFile(printed_); }

 private:
  std::filesystem::path folder_;
  std::filesystem::path printed_;
  std::string old_path_;
};
