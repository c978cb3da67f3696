#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "shell/commands.h"
#include "support/fake_pc.h"

namespace {

using Command = void (*)();

struct Writer {
  const char* menu_key;
  Command command;
};
const Writer kWriters[] = {{"D", WriteComProgram}, {"H", WriteA86Source}};

void PrepareInputs(size_t note_count) {
  WriteWholeFile("t.scn", std::string(1920, '\xb0'));
  WriteWholeFile("n.ntz", std::string(note_count, '\x30'));
}

// Runs a writer that is expected to fail, with the ENTER that answers the report.
void RunFailing(FakePc& pc, Command command, std::string_view out_name) {
  pc.keyboard.TypeLine("t.scn");
  pc.keyboard.TypeLine("n.ntz");
  pc.keyboard.TypeLine(out_name);
  pc.keyboard.TypeLine("");
  command();
}

void RunSucceeding(FakePc& pc, Command command, std::string_view out_name) {
  pc.keyboard.TypeLine("t.scn");
  pc.keyboard.TypeLine("n.ntz");
  pc.keyboard.TypeLine(out_name);
  command();
}

// Files this process writes may grow to `bytes`; a write past it fails with EFBIG
// instead of ending the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_handler_);
  }

 private:
  rlimit saved_{};
  void (*previous_handler_)(int) = nullptr;
};

}  // namespace

TEST(OutputWriters, EveryFailureIsAWriteFailureWithTheTypedName) {
  struct Case {
    const char* what;
    const char* name;
  };
  const Case cases[] = {
      {"missing directory", "nodir/lied.out"},
      {"a directory", "sub"},
      {"a device that takes no bytes", "/dev/full"},
      {"a printer that fails", "prn"},
  };
  std::string saved_command = Machine().printer_command;
  for (const Writer& writer : kWriters) {
    for (const Case& c : cases) {
      FakePc pc;
      PrepareInputs(3);
      std::filesystem::create_directory("sub");
      Machine().printer_command = "false";
      RunFailing(pc, writer.command, c.name);
      Machine().printer_command = saved_command;
      std::string screen = pc.ScreenText();
      EXPECT_NE(screen.find(std::string("Error writing\n") + c.name + "\nPress ENTER to continue."),
                std::string::npos)
          << writer.menu_key << ", " << c.what << "\n"
          << screen;
      EXPECT_EQ(pc.screen().BellCount(), 1u) << writer.menu_key << ", " << c.what;
      EXPECT_EQ(pc.keyboard.Left(), 0u) << writer.menu_key << ", " << c.what;
      EXPECT_FALSE(std::filesystem::exists("nodir"));
    }
  }
}

// The output is written beside its file and renamed into place when whole: a failure half
// way leaves the older file as it was and no half file.
TEST(OutputWriters, AFailureHalfWayLeavesTheOlderFileAlone) {
  for (const Writer& writer : kWriters) {
    FakePc pc;
    PrepareInputs(60514);
    RunSucceeding(pc, writer.command, "whole");
    std::string whole = ReadWholeFile("whole");
    WriteWholeFile("part", "an older output");
    const auto files = std::distance(std::filesystem::directory_iterator("."),
                                     std::filesystem::directory_iterator());
    // Past the image for D, past the first buffer of text for H.
    const size_t limit = whole.size() / 3;
    {
      FileSizeLimit file_size_limit(limit);
      RunFailing(pc, writer.command, "part");
    }
    EXPECT_EQ(ReadWholeFile("part"), "an older output") << writer.menu_key;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                            std::filesystem::directory_iterator()),
              files);
    EXPECT_NE(pc.ScreenText().find("Error writing\npart\n"), std::string::npos) << writer.menu_key;
  }
}
