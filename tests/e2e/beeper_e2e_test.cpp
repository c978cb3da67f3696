// The machine's beeper, played by the real binary into a FIFO that stands in for the pcspkr
// node: whatever ends the program, the last event the beeper gets is off.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/workspace.h"
#include "support/beeper_fifo.h"
#include "support/fake_pc.h"
#include "support/tmux_session.h"

namespace fs = std::filesystem;

namespace {

const std::string kBinary = TUNEMILL_BINARY;

// Every event is a tone event; the first (sent on opening) and the last are off, and the
// music sounded in between.
void ExpectOffFirstAndLast(const std::vector<input_event>& events) {
  ASSERT_GE(events.size(), 3u);
  for (const input_event& event : events) {
    EXPECT_EQ(event.type, EV_SND);
    EXPECT_EQ(event.code, SND_TONE);
  }
  EXPECT_EQ(events.front().value, 0);
  EXPECT_NE(events[1].value, 0);
  EXPECT_EQ(events.back().value, 0) << "the beeper was left sounding";
}

std::string WithBeeper(const std::string& device) {
  return "TUNEMILL_SPEAKER=beeper TUNEMILL_BEEPER_DEVICE=" + ShellQuote(device) + " ";
}

}  // namespace

TEST(BeeperInTerminal, EverySignalSilencesTheBeeperBeforeTheProgramEnds) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT}) {
    SCOPED_TRACE(strsignal(signal_number));
    TempDir folder;
    WriteWholeFile("long.ntz", std::string(62515, '\x30'));  // 32 minutes of music
    BeeperFifo beeper(folder.Path() / "beeper");
    // A shell stays in the pane and records how the program ended; a crash dumps no core.
    TmuxSession session(
        "sh -c " + ShellQuote("ulimit -c 0; " + WithBeeper("beeper") + ShellQuote(kBinary) +
                              "; echo $? > status; exec sleep 600"),
        folder.Path());
    ASSERT_TRUE(OpenNoteEditor(session, "long.ntz"));
    session.SendKeys({"Enter"});
    ASSERT_TRUE(beeper.WaitForTone());

    const int program = ProgramUnder(session.ProgramPid());
    ASSERT_NE(program, 0);
    ASSERT_EQ(kill(program, signal_number), 0);
    ASSERT_TRUE(beeper.WaitForClose());
    ExpectOffFirstAndLast(beeper.Events());
    // The shell creates the file before it writes the status into it: wait for the line.
    std::string status;
    for (int i = 0; i < 100 && !status.ends_with('\n'); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      status = ReadWholeFile(folder.Path() / "status");
    }
    // The crash signals still end the program as crashes.
    EXPECT_EQ(status, std::to_string(128 + signal_number) + "\n");
  }
}

TEST(BeeperInTerminal, PlaybackEndsWithOffAtOnceAndSoDoesTheProgram) {
  TempDir folder;
  // Two groups and a rest: the rest is sent as off, the end of the music as off again.
  WriteWholeFile("song.ntz", std::string(8, 57) + std::string(8, 69) + std::string(4, '\x8f'));
  WriteWholeFile("long.ntz", std::string(62515, '\x30'));
  BeeperFifo beeper(folder.Path() / "beeper");
  // The command line's choice goes before the environment's.
  TmuxSession session("TUNEMILL_SPEAKER=off TUNEMILL_BEEPER_DEVICE=beeper " + ShellQuote(kBinary) +
                          " --speaker beeper",
                      folder.Path());
  ASSERT_TRUE(OpenNoteEditor(session, "song.ntz"));
  session.SendKeys({"Enter"});
  ASSERT_TRUE(beeper.WaitForEvents(5));
  std::vector<int32_t> values;
  for (const input_event& event : beeper.Events()) values.push_back(event.value);
  EXPECT_EQ(values, (std::vector<int32_t>{0, FrequencyTable[57], FrequencyTable[69], 0, 0}));
  ASSERT_TRUE(session.WaitFor("[   17]"));

  // SPACE stops the music: off at once, with the program still running.
  session.SendKeys({"Escape"});
  ASSERT_TRUE(session.WaitFor("Q - Quit TUNEMILL 1.0"));
  session.SendKeys({"B"});
  ASSERT_TRUE(session.WaitFor("Press ENTER to load \"notes\" from"));
  session.SendText("long.ntz");
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor("COMMAND SUMMARY:"));
  session.SendKeys({"Enter"});
  ASSERT_TRUE(beeper.WaitForTone());
  session.SendKeys({"Space"});
  ASSERT_TRUE(beeper.WaitForEvents(1));
  EXPECT_EQ(beeper.Events().back().value, 0);

  session.SendKeys({"Escape"});
  ASSERT_TRUE(session.WaitFor("Q - Quit TUNEMILL 1.0"));
  session.SendKeys({"Q"});
  EXPECT_EQ(session.WaitForExit(), 0);
  ASSERT_TRUE(beeper.WaitForClose());
  ExpectOffFirstAndLast(beeper.Events());
}

TEST(BeeperInTerminal, SaysBeforeAndAfterTheScreenWhyItPlaysThroughTheSoundCard) {
  struct Case {
    std::string environment;
    std::string notice;
  } const cases[] = {
      {"TUNEMILL_SPEAKER=bepper ",
       "tunemill: TUNEMILL_SPEAKER=bepper is none of auto, card, beeper, off; taken as auto"},
      {WithBeeper("/no-such-folder/beeper"),
       "tunemill: no beeper: cannot write to /no-such-folder/beeper (No such file or "
       "directory); playing through the sound card"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment);
    TempDir folder;
    TmuxSession session(c.environment + ShellQuote(kBinary) + " 2> err", folder.Path());
    ASSERT_TRUE(ReachMainMenu(session));
    // Said once before the screen was taken over, and again when the program ended.
    EXPECT_EQ(ReadWholeFile(folder.Path() / "err"), c.notice + "\n");
    session.SendKeys({"Q"});
    EXPECT_EQ(session.WaitForExit(), 0);
    EXPECT_EQ(ReadWholeFile(folder.Path() / "err"), c.notice + "\n" + c.notice + "\n");
  }
}
