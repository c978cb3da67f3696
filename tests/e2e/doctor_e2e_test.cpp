#include <gtest/gtest.h>

#include <string>

#include "support/fake_pc.h"
#include "support/tmux_session.h"

namespace {

const std::string kBinary = TUNEMILL_BINARY;

}  // namespace

// tmux answers what a terminal is asked: the cursor's place after a UTF-8 character, and
// the window's size.
TEST(DoctorInTerminal, ChecksTheTerminalItRunsIn) {
  struct Case {
    int columns;
    int rows;
    const char* line;
  } const cases[] = {
      {80, 25, "ok  terminal: TERM="},
      {60, 20, "no  terminal: the window is 60 x 20, smaller than the 80 x 25 TUNEMILL needs"},
  };
  for (const Case& c : cases) {
    TempDir folder;
    TmuxSession session(ShellQuote(kBinary) + " doctor; sleep 60", folder.Path(), c.columns,
                        c.rows);
    ASSERT_TRUE(session.WaitFor("printer:", 15000)) << session.Capture();
    // The lines as printed, whatever the window wrapped.
    std::string screen = session.Capture();
    std::erase(screen, '\n');
    EXPECT_NE(screen.find(c.line), std::string::npos) << screen;
    EXPECT_NE(screen.find("ok  UTF-8: the terminal reads UTF-8"), std::string::npos) << screen;
    // Nothing of the terminal's answers is echoed onto the screen.
    EXPECT_EQ(screen.find("[?"), std::string::npos) << screen;
  }
}
