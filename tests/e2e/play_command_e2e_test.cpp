#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "shell/workspace.h"
#include "sound/speaker_synth.h"
#include "support/audio_analysis.h"
#include "support/fake_pc.h"
#include "support/heard_tune.h"
#include "support/pulse_server.h"
#include "support/tmux_session.h"

namespace {

const std::string kBinary = TUNEMILL_BINARY;

// `tunemill play` with the sound settings of `audio` (by default SDL's disk driver, which
// writes what it plays to sound.raw); the shell notes the terminal's modes before and after,
// and the exit status.
std::string PlayInShell(const std::string& args, const std::string& audio =
                                                     "env SDL_AUDIODRIVER=disk "
                                                     "SDL_DISKAUDIOFILE=sound.raw ") {
  return audio + "sh -c " +
         ShellQuote("stty -a > before.txt; " + ShellQuote(kBinary) + " play " + args +
                    "; echo $? > status.txt; stty -a > after.txt");
}

// Waits for the shell's notes; the pane stays after it ends.
std::string WaitForStatus(TmuxSession& session) {
  EXPECT_TRUE(session.WaitForExit(20000));
  return ReadWholeFile("status.txt");
}

void ExpectTerminalRestored() {
  std::string before = ReadWholeFile("before.txt");
  EXPECT_NE(before.find("icanon"), std::string::npos);
  EXPECT_EQ(ReadWholeFile("after.txt"), before);
}

}  // namespace

// Heard through a sound server, PulseAudio and PipeWire, and measured in real time: it runs
// with the other timed tests, one at a time.
class PlayInTerminalTiming : public testing::TestWithParam<SoundServerKind> {};
INSTANTIATE_TEST_SUITE_P(Servers, PlayInTerminalTiming, testing::ValuesIn(kSoundServerKinds),
                         [](const auto& info) { return SoundServerName(info.param); });

TEST_P(PlayInTerminalTiming, PlaysTheSlotsAskedForAndShowsItsProgress) {
  PulseServer server(GetParam());
  ASSERT_TRUE(server.Running()) << server.Error();
  TempDir folder;
  // 40 slots of A4, then 64 of A5: --from 41 plays 2 s of A5 alone.
  const std::vector<heard_tune::Group> groups = {{0x39, 40}, {0x45, 64}};
  WriteWholeFile("tune.ntz", heard_tune::NoteBytes(groups));
  PulseRecording recording(server);
  ASSERT_TRUE(recording.Flowing());
  TmuxSession session(PlayInShell("tune.ntz --from 41", server.EnvPrefix()), folder.Path());
  EXPECT_TRUE(session.WaitFor("/ 0:02.0  [", 3000)) << session.Capture();
  EXPECT_NE(session.Capture().find("slot "), std::string::npos);
  EXPECT_EQ(WaitForStatus(session), "0\n");
  ExpectTerminalRestored();
  // The progress line is gone once the music is.
  EXPECT_EQ(session.Capture().find("slot "), std::string::npos) << session.Capture();

  // A5 alone, its 64 slots long.
  const std::vector<heard_tune::Stretch> heard = heard_tune::Stretches(recording.Stop(), groups);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].code, 0x45);
  EXPECT_NEAR((heard[0].last - heard[0].first) / kSynthRateHz, 64 * 0.031, 0.005);
}

// SPACE, q and Ctrl-C stop the music at once and give the terminal back as it was.
TEST(PlayInTerminal, SpaceQAndCtrlCStopIt) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Space", "0\n"}, {"q", "0\n"}, {"C-c", "130\n"}};
  for (const auto& [key, status] : cases) {
    SCOPED_TRACE(key);
    TempDir folder;
    WriteWholeFile("long.ntz", std::string(2000, '\x39'));  // 62 s
    TmuxSession session(PlayInShell("long.ntz"), folder.Path());
    ASSERT_TRUE(session.WaitFor("/ 1:02.0  [", 3000)) << session.Capture();
    auto pressed = std::chrono::steady_clock::now();
    session.SendKeys({key});
    EXPECT_EQ(WaitForStatus(session), status);
    // A loaded machine may be slow to start the shell's stty; the music itself is far longer.
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(10));
    ExpectTerminalRestored();
  }
}
