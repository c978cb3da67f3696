#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/monotonic_clock.h"
#include "support/byte_runs.h"
#include "support/fake_pc.h"
#include "support/tmux_session.h"

namespace {

const std::string kBinary = TUNEMILL_BINARY;

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

// tmux reports no key releases, so this is the typematic model at work: a held key is
// played as its autorepeat, a tap as one key.
TEST(PianoCaptureTiming, RecordsHeldAndTappedKeysAndSavesThem) {
  TempDir folder;
  // The keys come from tmux, not from a keyboard device of this machine: the session
  // must not count as local, or a readable /dev/input would be listened to instead.
  TmuxSession session("SSH_CONNECTION='127.0.0.1 1 127.0.0.1 22' " + ShellQuote(kBinary),
                      folder.Path());
  ASSERT_TRUE(session.WaitFor("press ENTER to continue..."));
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor("[y/n]?"));
  session.SendKeys({"n"});
  ASSERT_TRUE(session.WaitFor("Q - Quit TUNEMILL 1.0"));
  session.SendKeys({"A"});
  ASSERT_TRUE(session.WaitFor("Press ESC to leave \"piano\" mode [this may occur automatically]"));
  Sleep(500);  // the port asks the terminal for its keyboard protocol first

  // Space held for about 1.2 s, repeating 25 times a second. Each key reaches the program
  // between the start and the end of its tmux command.
  const int64_t first_sent_ns = MonotonicNs();
  int64_t first_arrived_ns = 0, last_sent_ns = 0;
  for (int i = 0; i < 30; ++i) {
    last_sent_ns = MonotonicNs();
    session.SendKeys({"Space"});
    if (i == 0) first_arrived_ns = MonotonicNs();
    Sleep(40);
  }
  const int64_t last_arrived_ns = MonotonicNs() - 40'000'000;
  Sleep(500);
  session.SendKeys({"q"});
  Sleep(500);
  session.SendKeys({"Escape"});
  ASSERT_TRUE(session.WaitFor("Press ENTER to save \"notes\" in !!!!!!!!.NTZ"));
  EXPECT_EQ(session.Capture().find("q"), std::string::npos);  // no key reached the prompt
  session.SendText("take.ntz");
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor("Main Menu"));

  auto runs = ByteRuns(ReadWholeFile(folder.Path() / "take.ntz"));
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_EQ(runs[0].first, 143);
  EXPECT_EQ(runs[1].first, 57);
  // Held from the first key to just after the last (40 ms), to within a slot of the times
  // the keys were sent: every key is stamped as it arrives.
  constexpr int64_t kSlotNs = 31'250'000, kAfterLastNs = 40'000'000;
  EXPECT_GE(runs[1].second, (last_sent_ns - first_arrived_ns + kAfterLastNs) / kSlotNs - 1);
  EXPECT_LE(runs[1].second, (last_arrived_ns - first_sent_ns + kAfterLastNs) / kSlotNs + 2);
  EXPECT_EQ(runs[2].first, 143);
  EXPECT_EQ(runs[3].first, 16);
  // A tap: 125 ms, about four slots.
  EXPECT_GE(runs[3].second, 2);
  EXPECT_LE(runs[3].second, 6);
  EXPECT_EQ(runs[4].first, 143);

  session.SendKeys({"q"});
  EXPECT_EQ(session.WaitForExit(), 0);
}
