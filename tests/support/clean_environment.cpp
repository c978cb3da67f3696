#include "support/clean_environment.h"

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <system_error>

namespace clean_environment {
namespace {

namespace fs = std::filesystem;

// Variables that lead a program to a user's own settings, or change what it says.
constexpr const char* kUnset[] = {
    "LANGUAGE",  // gettext's list of languages, read before LC_MESSAGES
    "TUNEMILL_SPEAKER",
    "TUNEMILL_BEEPER_DEVICE",
    "TMUX",
    "TMUX_TMPDIR",
    "KITTY_CONFIG_DIRECTORY",
    "KITTY_WINDOW_ID",
    "KITTY_LISTEN_ON",
    "WAYLAND_DISPLAY",
    "XENVIRONMENT",
    "XAPPLRESDIR",
    "XUSERFILESEARCHPATH",
    "BASH_ENV",
    "ENV",
    "ZDOTDIR",
    "PYTHONPATH",
    "PYTHONHOME",
    "PYTHONUSERBASE",
    "PYTHONSTARTUP",
    "NODE_OPTIONS",
    "NODE_PATH",
    "NASMENV",
    "MANOPT",
    "LILYPOND_DATADIR"};

class Environment {
 public:
  Environment() {
    std::string pattern = (fs::temp_directory_path() / "tunemill-env-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    root_ = pattern;
    home_ = root_ / "home";
    runtime_ = root_ / "run";
    std::error_code ignored;
    for (const char* folder : {".config", ".local/share", ".local/state", ".cache"}) {
      fs::create_directories(home_ / folder, ignored);
    }
    // Programs that find their runtime folder open to others refuse it.
    fs::create_directory(runtime_, ignored);
    fs::permissions(runtime_, fs::perms::owner_all, ignored);

    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home_ / ".local/share").c_str(), 1);
    setenv("XDG_STATE_HOME", (home_ / ".local/state").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home_ / ".cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    setenv("XDG_CONFIG_DIRS", "/etc/xdg", 1);
    setenv("XDG_DATA_DIRS", "/usr/local/share:/usr/share", 1);
    // LC_ALL outranks every LC_* and LANG the user has set.
    setenv("LANG", "C.UTF-8", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("TZ", "UTC", 1);
    // tmux and others run their commands with the user's shell, which may read its own files.
    setenv("SHELL", "/bin/sh", 1);
    for (const char* name : kUnset) unsetenv(name);
  }
  ~Environment() {
    std::error_code ignored;
    // Only the process that made the folder removes it, not a child that forked and exits.
    if (!root_.empty() && getpid() == owner_) fs::remove_all(root_, ignored);
  }

  fs::path root_;
  fs::path home_;
  fs::path runtime_;
  pid_t owner_ = getpid();
};

Environment& TheEnvironment() {
  static Environment environment;
  return environment;
}

// Set up before main, so that nothing the test program starts sees the user's environment.
[[maybe_unused]] const Environment& kSetUpBeforeMain = TheEnvironment();

}  // namespace

const fs::path& Home() { return TheEnvironment().home_; }
const fs::path& RuntimeFolder() { return TheEnvironment().runtime_; }

}  // namespace clean_environment
