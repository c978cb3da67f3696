// Piano mode in xterm, which reports no key releases: the recording rests on the X server's
// own autorepeat, at the desktops' usual delays and rates.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/byte_runs.h"
#include "support/fake_pc.h"
#include "support/tmux_session.h"
#include "support/virtual_display.h"

namespace fs = std::filesystem;

namespace {

const std::string kBinary = TUNEMILL_BINARY;

// The real xterm on a virtual X server of its own with the key repeat given, running the real
// binary. xterm has no remote control: what the program writes is read back from xterm's log.
class RealXterm {
 public:
  RealXterm(const fs::path& folder, const std::string& repeat_delay_ms,
            const std::string& repeats_per_s)
      : folder_(folder), display_(folder, {"xterm", "xdotool", "xset"}) {
    if (!display_.CannotRun().empty()) return;
    display_.Run({"xset", "r", "on"});
    display_.Run({"xset", "r", "rate", repeat_delay_ms, repeats_per_s});
    xterm_ = std::make_unique<Background>(
        std::vector<std::string>{"xterm", "-name", "tunemill-e2e", "-class", "TunemillE2e",
                                 "-geometry", "100x30", "-fn", "fixed", "-l", "-lf",
                                 (folder / "xterm.log").string(), "-e", kBinary},
        std::vector<std::string>{
            "DISPLAY=" + display_.Name(), "HOME=" + folder.string(),
            // No resources of the user's: no ~/.Xresources, no app-defaults of their own.
            "XENVIRONMENT=/dev/null", "XAPPLRESDIR=/nonexistent",
            "XUSERFILESEARCHPATH=/nonexistent", "LANG=C.UTF-8", "LC_ALL=C.UTF-8",
            "SDL_AUDIODRIVER=dummy",
            // Not local: a readable keyboard device of this machine must not be listened to.
            "SSH_CONNECTION=127.0.0.1 1 127.0.0.1 22"},
        folder);
  }

  const std::string& CannotRun() const { return display_.CannotRun(); }

  // Waits until the program has written `text` after what was waited for before.
  bool WaitFor(const std::string& text, int timeout_ms = 20000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string log = ReadWholeFile(folder_ / "xterm.log");
      if (size_t at = log.find(text, seen_); at != std::string::npos) {
        seen_ = at + text.size();
        return true;
      }
      poll(nullptr, 0, 50);
    }
    return false;
  }
  bool Focus() { return display_.Focus("TunemillE2e"); }
  // xdotool's commands, chained in one run so that its own `sleep`s time them.
  CommandResult Xdotool(std::vector<std::string> arguments) {
    return display_.Xdotool(std::move(arguments));
  }

 private:
  fs::path folder_;
  VirtualDisplay display_;
  std::unique_ptr<Background> xterm_;
  size_t seen_ = 0;
};

}  // namespace

// Space held 1.0 s, Q tapped twice 0.3 s apart, Space held 2.0 s: each hold at its length to
// within a slot, the taps as short notes in their rhythm, on X's default repeat and GNOME's.
TEST(XtermCaptureTiming, HoldsAreRecordedAtTheirLengthOnTheDesktopsKeyRepeat) {
  struct Rate {
    const char* delay_ms;
    const char* per_s;
  } const rates[] = {{"660", "25"}, {"500", "30"}};
  for (const Rate& rate : rates) {
    SCOPED_TRACE(std::string("xset r rate ") + rate.delay_ms + " " + rate.per_s);
    TempDir folder;
    RealXterm xterm(folder.Path(), rate.delay_ms, rate.per_s);
    if (!xterm.CannotRun().empty()) GTEST_SKIP() << xterm.CannotRun();
    ASSERT_TRUE(xterm.WaitFor("press ENTER to continue..."));
    ASSERT_TRUE(xterm.Focus());
    xterm.Xdotool({"key", "Return"});
    ASSERT_TRUE(xterm.WaitFor("[y/n]?"));
    xterm.Xdotool({"key", "n"});
    ASSERT_TRUE(xterm.WaitFor("Q - Quit TUNEMILL 1.0"));
    xterm.Xdotool({"key", "A"});
    ASSERT_TRUE(xterm.WaitFor("Press ESC to leave \"piano\" mode"));
    poll(nullptr, 0, 500);  // the port asks the terminal for the kitty protocol first

    ASSERT_EQ(xterm
                  .Xdotool({"keydown", "--delay", "0", "space", "sleep", "1",    //
                            "keyup",   "--delay", "0", "space", "sleep", "0.5",  //
                            "key",     "--delay", "0", "q",     "sleep", "0.3",  //
                            "key",     "--delay", "0", "q",     "sleep", "0.5",  //
                            "keydown", "--delay", "0", "space", "sleep", "2",    //
                            "keyup",   "--delay", "0", "space", "sleep", "0.5",  //
                            "key",     "--delay", "0", "Escape"})
                  .status,
              0);
    ASSERT_TRUE(xterm.WaitFor("Press ENTER to save \"notes\" in !!!!!!!!.NTZ"));
    xterm.Xdotool({"type", "--delay", "20", "take.ntz"});
    xterm.Xdotool({"key", "Return"});
    ASSERT_TRUE(xterm.WaitFor("Q - Quit TUNEMILL 1.0"));
    xterm.Xdotool({"key", "q"});

    auto runs = ByteRuns(ReadWholeFile(folder.Path() / "take.ntz"));
    std::string shown;
    for (auto [code, slots] : runs)
      shown += std::to_string(slots) + " x " + std::to_string(code) + ", ";
    std::printf("recorded: %s\n", shown.c_str());
    ASSERT_EQ(runs.size(), 9u) << shown;
    const int kSpace = 57, kQ = 16, kRest = 143;
    for (size_t i : {0, 2, 4, 6, 8}) EXPECT_EQ(runs[i].first, kRest) << i;
    EXPECT_EQ(runs[1].first, kSpace);
    EXPECT_NEAR(runs[1].second, 32, 1);
    EXPECT_EQ(runs[3].first, kQ);
    EXPECT_EQ(runs[5].first, kQ);
    // The taps as the model gives them (1/8 s), and 0.3 s from one to the next.
    EXPECT_EQ(runs[3].second, 4);
    EXPECT_NEAR(runs[3].second + runs[4].second, 9.6, 1);
    EXPECT_EQ(runs[7].first, kSpace);
    EXPECT_NEAR(runs[7].second, 64, 1);
  }
}
