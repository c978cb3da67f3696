#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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

// The binary under SDL's disk driver, which writes what it would play to a file: raw 32-bit
// floats, mono, 48 kHz, as the speaker opens its device.
std::string WithDiskAudio(const std::filesystem::path& file) {
  return "env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + ShellQuote(file.string()) + " " +
         ShellQuote(kBinary);
}

std::vector<float> ReadSamples(const std::filesystem::path& path) {
  const std::string bytes = ReadWholeFile(path);
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

}  // namespace

TEST(SpeakerInTerminal, WithoutASoundDeviceTheProgramRunsTheSame) {
  TempDir folder;
  TmuxSession with_device(kBinary, folder.Path());
  // ALSA without its configuration: no device on any machine.
  TmuxSession without_device(
      "env SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH=/no-such-folder/alsa.conf " + ShellQuote(kBinary),
      folder.Path());
  for (TmuxSession* session : {&with_device, &without_device}) {
    ASSERT_TRUE(session->WaitFor("press ENTER to continue..."));
  }
  EXPECT_EQ(without_device.Capture(), with_device.Capture());
  for (TmuxSession* session : {&with_device, &without_device}) {
    session->SendKeys({"Enter"});
    ASSERT_TRUE(session->WaitFor("Do you need instructions [y/n]?"));
    session->SendKeys({"n"});
    ASSERT_TRUE(session->WaitFor("Q - Quit TUNEMILL 1.0"));
  }
  EXPECT_EQ(without_device.Capture(), with_device.Capture());
  for (TmuxSession* session : {&with_device, &without_device}) {
    session->SendKeys({"Q"});
    EXPECT_EQ(session->WaitForExit(), 0);
  }
}

TEST(SpeakerInTerminal, TheSoundCardIsOpenAndQuietAtTheMenu) {
  TempDir folder;
  const std::filesystem::path audio = folder.Path() / "speaker.raw";
  {
    TmuxSession session(WithDiskAudio(audio), folder.Path());
    ASSERT_TRUE(ReachMainMenu(session));
    // The start-up no longer waits for anything: stay at the menu for a while of audio.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    session.SendKeys({"Q"});
    ASSERT_EQ(session.WaitForExit(), 0);
  }
  const std::vector<float> samples = ReadSamples(audio);
  EXPECT_GT(samples.size(), kSynthRateHz / 10u);
  EXPECT_EQ(audio_analysis::Peak(samples, 0, samples.size()), 0.0);
}

// The note editor's ENTER heard through a sound server of the test's own, PulseAudio and
// PipeWire: every tone of a tune of tones and rests in its place, none broken by a silence, on
// time and at tempo.
class SpeakerTiming : public testing::TestWithParam<SoundServerKind> {};
INSTANTIATE_TEST_SUITE_P(Servers, SpeakerTiming, testing::ValuesIn(kSoundServerKinds),
                         [](const auto& info) { return SoundServerName(info.param); });

TEST_P(SpeakerTiming, PlaybackSoundsTheNotesOfTheFileOnTime) {
  PulseServer server(GetParam());
  ASSERT_TRUE(server.Running()) << server.Error();
  TempDir folder;
  // 4 s; 1.5 s of it before the editor's status line changes.
  const std::vector<heard_tune::Group> groups = heard_tune::Tune(130, 11);
  WriteWholeFile(folder.Path() / "song.ntz", heard_tune::NoteBytes(groups));
  std::vector<float> samples;
  {
    TmuxSession session(server.EnvPrefix() + ShellQuote(kBinary), folder.Path());
    ASSERT_TRUE(OpenNoteEditor(session, "song.ntz"));
    PulseRecording recording(server);
    ASSERT_TRUE(recording.Flowing());
    session.SendKeys({"Enter"});
    // Played to the end, the cursor rests on the first note of the last group.
    const int last_group = 131 - groups.back().slots;
    ASSERT_TRUE(session.WaitFor("[  " + std::to_string(last_group) + "]", 15000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    samples = recording.Stop();
    session.SendKeys({"Escape"});
    ASSERT_TRUE(session.WaitFor("Q - Quit TUNEMILL 1.0"));
    session.SendKeys({"Q"});
    ASSERT_EQ(session.WaitForExit(), 0);
  }
  const heard_tune::Heard heard = heard_tune::Hear(samples, groups);
  ASSERT_TRUE(heard.AllThere()) << heard.stretches_heard << " tones of " << heard.stretches_expected
                                << ", first wrong at " << heard.first_disagreement_s << " s";
  // Idle, every start and length holds within 1 ms from the first note and the tempo within
  // 0.01 % (doc/benchmarks.md); the bounds leave room for a loaded machine. A 31.25 ms slot
  // would be 0.8 % slow.
  EXPECT_LT(heard.WorstStartMs(), 5.0);
  EXPECT_LT(heard.WorstLengthMs(), 3.0);
  EXPECT_LT(std::abs(heard.tempo_error), 1e-3);
}

// A cursor key's confirmation tone, heard: the note it lands on, for 62 ms.
TEST_P(SpeakerTiming, TheConfirmationToneLastsItsSixtyTwoMilliseconds) {
  PulseServer server(GetParam());
  ASSERT_TRUE(server.Running()) << server.Error();
  TempDir folder;
  // Groups of four high tones; each "3" moves a group on and sounds its note.
  const std::vector<heard_tune::Group> groups = {{79, 8}, {84, 8}, {88, 8}, {91, 8}};
  WriteWholeFile(folder.Path() / "song.ntz", heard_tune::NoteBytes(groups));
  std::vector<float> samples;
  {
    TmuxSession session(server.EnvPrefix() + ShellQuote(kBinary), folder.Path());
    ASSERT_TRUE(OpenNoteEditor(session, "song.ntz"));
    PulseRecording recording(server);
    ASSERT_TRUE(recording.Flowing());
    for (const char* position : {"[    9]", "[   17]", "[   25]"}) {
      session.SendKeys({"3"});
      ASSERT_TRUE(session.WaitFor(position));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    samples = recording.Stop();
    session.SendKeys({"Escape"});
    ASSERT_TRUE(session.WaitFor("Q - Quit TUNEMILL 1.0"));
    session.SendKeys({"Q"});
    ASSERT_EQ(session.WaitForExit(), 0);
  }
  // Each tone against a 62 ms one rendered offline.
  const std::vector<heard_tune::Stretch> heard = heard_tune::Stretches(samples, groups);
  ASSERT_EQ(heard.size(), 3u);
  for (size_t i = 0; i < heard.size(); ++i) {
    SCOPED_TRACE(i);
    const uint8_t code = groups[i + 1].code;
    EXPECT_EQ(heard[i].code, code);
    const std::vector<SpeakerEvent> exact = {
        {SampleTime(1000), SpeakerEvent::Kind::kTone, FrequencyTable[code]},
        {SampleTime(1000 + 62 * 48), SpeakerEvent::Kind::kOff, 0}};
    const std::vector<heard_tune::Stretch> rendered =
        heard_tune::Stretches(RenderSpeakerCalls(exact, 10000), groups);
    ASSERT_EQ(rendered.size(), 1u);
    const double length_ms = (heard[i].last - heard[i].first) * 1e3 / kSynthRateHz;
    const double expected_ms = (rendered[0].last - rendered[0].first) * 1e3 / kSynthRateHz;
    EXPECT_NEAR(length_ms, expected_ms, 2.0);
  }
}
