/*
 * Tests the doctor command's report and the beeper check behind one of its lines, replacing what
 * they look at with things the test controls. Environment variables choose the PATH, the sound
 * driver and the beeper device, and a private sound server stands in for the machine's. The report
 * has one line per check, which LineOf() picks out by name. CheckBeeper() is also called directly,
 * with a made-up root folder and probe functions.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_tunemill.h"
#include "sound/beeper_check.h"
#include "support/fake_pc.h"
#include "support/pulse_server.h"

namespace fs = std::filesystem;

namespace {

// The line of the check named `name`, or "" when there is none.
std::string LineOf(const std::string& output, const std::string& name) {
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    // The four characters skipped are the verdict, "ok  " or "no  ", so a shorter line would make
    // substr() throw. The colon keeps a name from matching a longer one that begins with it.
    if (line.substr(4).starts_with(name + ":")) return line;
  }
  return "";
}

}  // namespace

TEST(DoctorCommand, SaysWhatIsWrongAndWhatToDoWithoutATerminal) {
  TempDir folder;
  // An empty ordinary file is enough for the beeper to be reported as found.
  WriteWholeFile(folder.Path() / "beeper", "");
  // A PATH without lp, and a sound driver that plays nothing.
  const TunemillRun run =
      RunTunemill({"doctor"}, {"PATH=" + folder.Path().string(), "SDL_AUDIODRIVER=dummy",
                               "TUNEMILL_BEEPER_DEVICE=" + (folder.Path() / "beeper").string()});
  // The beeper's line is ok, but the checks that fail still make the status 1.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "");
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(line.starts_with("ok  ") || line.starts_with("no  ")) << line;
  }
  EXPECT_TRUE(LineOf(run.out, "sound card").starts_with("no  sound card: SDL's dummy driver"))
      << run.out;
  EXPECT_TRUE(LineOf(run.out, "beeper").starts_with("ok  beeper: found: ")) << run.out;
  EXPECT_EQ(LineOf(run.out, "printer"),
            "no  printer: no lp command on PATH: the name prn cannot print; install it (sudo "
            "apt install cups-client)");
  EXPECT_TRUE(LineOf(run.out, "terminal").starts_with("no  terminal: no terminal here")) << run.out;
  EXPECT_TRUE(LineOf(run.out, "piano recording").starts_with("no  piano recording: ")) << run.out;
}

TEST(DoctorCommand, AFailedWriteToStandardOutputIsAnError) {
  TempDir folder;
  const fs::path err = folder.Path() / "err";
  std::string binary = TUNEMILL_BINARY;
  std::string command = "doctor";
  // posix_spawn() takes pointers to writable characters, hence the std::string copies above, which
  // must outlive the call. The null pointer ends the list.
  char* argv[] = {binary.data(), command.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
  // Standard error goes to a file, which is read after the program has ended.
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT, 0600);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  // Waiting comes before both checks: it fills in status and ensures the error file is complete.
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(ReadWholeFile(err).find("tunemill: standard output: No space left on device"),
            std::string::npos)
      << ReadWholeFile(err);
}

TEST(BeeperCheck, SaysWhyThereIsNoneInTheWordsOfTheSpeakerChoice) {
  TempDir folder;
  fs::create_directories(folder.Path() / "root/dev/input");
  // The root has the speaker's platform device but an empty dev/input, the state that the expected
  // advice about the module describes.
  fs::create_directories(folder.Path() / "root/sys/bus/platform/devices/pcspkr");
  // A device named in the caller's environment could otherwise take the place of the made-up root.
  unsetenv("TUNEMILL_BEEPER_DEVICE");
  const int console = open("/dev/null", O_WRONLY | O_CLOEXEC);
  // Both functions ignore their descriptor and answer no, so the result does not depend on real
  // hardware.
  const BeeperProbe probe{[](int) { return std::nullopt; }, [](int) { return false; }};
  const HostCheck check = CheckBeeper(folder.Path() / "root", console, probe);
  close(console);
  EXPECT_FALSE(check.ok);
  EXPECT_EQ(check.detail,
            "no beeper: the pcspkr module is not loaded (load it with: sudo modprobe pcspkr)");
}

// Through a sound server of the test's own, the sound card's line is ok and says which of the
// server's protocols the program plays through.
TEST(DoctorCommand, FindsTheSoundServer) {
  // PipeWire appears twice, since a client can reach it by its own protocol or through its
  // PulseAudio layer; the latter must read like PulseAudio itself.
  const struct {
    SoundServerKind kind;
    const char* said;
  } cases[] = {
      {SoundServerKind::kPulseAudio, "answers through libpulse"},
      {SoundServerKind::kPipeWire, "PipeWire plays the program's stream through its own protocol"},
      {SoundServerKind::kPipeWirePulseLayer, "answers through libpulse"},
  };
  for (const auto& [kind, said] : cases) {
    SCOPED_TRACE(SoundServerName(kind));
    // Each turn has its own server, which lives until the end of the loop body and so outlasts the
    // run that connects to it.
    PulseServer server(kind);
    ASSERT_TRUE(server.Running()) << server.Error();
    const TunemillRun run = RunTunemill({"doctor"}, server.ClientEnvironment());
    EXPECT_TRUE(LineOf(run.out, "sound card").starts_with("ok  sound card: ")) << run.out;
    EXPECT_NE(LineOf(run.out, "sound card").find(said), std::string::npos) << run.out;
  }
}
