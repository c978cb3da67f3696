// A signal that ends the program in the middle of saving the user's work.
#include <gtest/gtest.h>

#include <csignal>

#include "faults/fault_support.h"
#include "platform/dos_file.h"
#include "platform/exit_guard.h"

using namespace faults;

TEST(InterruptedSave, LeavesTheOldFileAndNoTemporaryFileBehind) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal_number);
    FakePc pc;
    WriteWholeFile("song.ntz", "the last good copy");
    EXPECT_EXIT(
        {
          InstallExitSignalHandlers();
          DosFile file;
          if (file.CreateReplacing("song.ntz") && file.WriteText("half of the new")) {
            std::raise(signal_number);
          }
          std::_Exit(0);
        },
        testing::ExitedWithCode(128 + signal_number), "");
    EXPECT_EQ(ContentsOf(pc.folder.Path()).entries,
              (std::map<std::string, std::string>{{"song.ntz", "the last good copy"}}));
  }
}
