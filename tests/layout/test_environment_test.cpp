// Every test program runs its peers in an environment of its own, whatever the user who runs
// the tests has set: a lived-in home (a ~/.tmux.conf, a kitty.conf, a General MIDI font in
// ~/.timidity.cfg), a German locale, another time zone.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/clean_environment.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;

TEST(TestEnvironment, PeersSeeAHomeLocaleAndTimeZoneOfTheTestsOwn) {
  CommandResult seen = RunCommand(
      {"sh", "-c",
       "echo \"$HOME|$XDG_CONFIG_HOME|$XDG_RUNTIME_DIR|$LANG|$LC_ALL|$TZ|${LANGUAGE-unset}|"
       "${TUNEMILL_SPEAKER-unset}|${TMUX-unset}\""});
  const std::string home = clean_environment::Home().string();
  const std::string run = clean_environment::RuntimeFolder().string();
  EXPECT_EQ(seen.output,
            home + "|" + home + "/.config|" + run + "|C.UTF-8|C.UTF-8|UTC|unset|unset|unset\n");
  const passwd* user = getpwuid(getuid());
  ASSERT_NE(user, nullptr);
  EXPECT_NE(fs::weakly_canonical(home), fs::weakly_canonical(user->pw_dir));
  EXPECT_TRUE(fs::is_directory(home + "/.config"));
  // Programs refuse a runtime folder that others may enter.
  struct stat status {};
  ASSERT_EQ(stat(run.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
}

}  // namespace
