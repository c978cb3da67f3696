// A signal that ends the program in the middle of saving the user's work.
#include <gtest/gtest.h>

#include <csignal>

#include "faults/fault_support.h"
#include "platform/dos_file.h"
#include "platform/exit_guard.h"
#include "shell/commands.h"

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

// A file with a second name is written in place; a signal on the way copies its old
// content back, and the copy goes.
TEST(InterruptedSave, InPlacePutsTheOldContentBack) {
  FakePc pc;
  WriteWholeFile("song.ntz", "the last good copy");
  fs::create_hard_link("song.ntz", "second name.ntz");
  EXPECT_EXIT(
      {
        InstallExitSignalHandlers();
        DosFile file;
        if (file.CreateReplacing("song.ntz", DosFile::Replacement::kSameFile) &&
            file.WriteText("half")) {
          std::raise(SIGTERM);
        }
        std::_Exit(0);
      },
      testing::ExitedWithCode(128 + SIGTERM), "");
  EXPECT_EQ(ContentsOf(pc.folder.Path()).entries,
            (std::map<std::string, std::string>{{"second name.ntz", "the last good copy"},
                                                {"song.ntz", "the last good copy"}}));
}

// Blank staff paper is written beside its file while the count is asked and the pages
// go out; SIGTERM then leaves the old file and nothing else.
TEST(InterruptedSave, StaffPaperLeavesNoPartialFile) {
  FakePc pc;
  WriteWholeFile("blank.stf", "old pages");
  EXPECT_EXIT(
      {
        InstallExitSignalHandlers();
        pc.keyboard.TypeLine("blank.stf");
        pc.keyboard.TypeLine("9");
        pc.keyboard.before_read = [&] {
          if (pc.keyboard.Left() == 1) std::raise(SIGTERM);  // at the count's ENTER
        };
        WriteStaffPaper();
        std::_Exit(0);
      },
      testing::ExitedWithCode(128 + SIGTERM), "");
  EXPECT_EQ(ContentsOf(pc.folder.Path()).entries,
            (std::map<std::string, std::string>{{"blank.stf", "old pages"}}));
}
