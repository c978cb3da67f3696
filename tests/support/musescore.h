#pragma once

#include <filesystem>
#include <string>

#include "support/fake_pc.h"
#include "support/tmux_session.h"

// Runs MuseScore 3 once over a job file (`jobs`, its JSON list of conversions) in the
// current folder, which is `folder`: without a display, with a home and a runtime folder of
// its own there, so that nothing of the user's settings changes what it does. One run for
// every file: MuseScore takes seconds to start. Gives its status and what it said.
inline CommandResult RunMuseScore(const TempDir& folder, const std::string& jobs) {
  namespace fs = std::filesystem;
  WriteWholeFile("jobs.json", jobs);
  fs::create_directories("home");
  fs::create_directories("run");
  fs::permissions("run", fs::perms::owner_all);
  return RunCommand({"env", "QT_QPA_PLATFORM=offscreen",
                     "HOME=" + (folder.Path() / "home").string(),
                     "XDG_RUNTIME_DIR=" + (folder.Path() / "run").string(), "sh", "-c",
                     "mscore3 -j jobs.json 2>&1"});
}
