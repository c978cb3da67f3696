#include "sound/pulse_speaker.h"

#include <gtest/gtest.h>

#include <memory>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/monotonic_clock.h"
#include "shell/workspace.h"
#include "sound/pipewire_speaker.h"
#include "sound/sound_card_speaker.h"
#include "sound/speaker_synth.h"
#include "support/heard_tune.h"
#include "support/pulse_server.h"
#include "support/scoped_env.h"

namespace {

using Settings = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The server's, and the speakers' own buffers: a buffer asked for by an earlier test in this
// process (SdlSpeaker's) is taken back.
Settings ClientSettings(const PulseServer& server) {
  Settings settings = {{"PULSE_LATENCY_MSEC", std::nullopt}, {"PIPEWIRE_LATENCY", std::nullopt}};
  for (const std::string& setting : server.ClientEnvironment()) {
    const size_t equals = setting.find('=');
    settings.push_back({setting.substr(0, equals), setting.substr(equals + 1)});
  }
  return settings;
}

// The calls a speaker rendered after the sample their time asked for.
int64_t LateCalls(const Speaker& speaker) {
  if (const auto* pulse = dynamic_cast<const PulseSpeaker*>(&speaker)) {
    return pulse->ReadStats().calls_late;
  }
  return dynamic_cast<const PipeWireSpeaker&>(speaker).ReadStats().calls_late;
}

}  // namespace

TEST(PulseSpeaker, OpensNothingWithoutAServerOrWhenSdlIsAskedFor) {
  PulseServer server;
  ASSERT_TRUE(server.Running()) << server.Error();
  Settings no_server = ClientSettings(server);
  Settings disk = ClientSettings(server);
  for (auto& [name, value] : no_server) {
    if (name == "PULSE_SERVER") value = "unix:/no-such-folder/native";
  }
  for (auto& [name, value] : disk) {
    if (name == "SDL_AUDIODRIVER") value = "disk";
  }
  for (const Settings& settings : {no_server, disk}) {
    ScopedEnv env(settings);
    EXPECT_EQ(PulseSpeaker::Open(), nullptr);
  }
  ScopedEnv env(ClientSettings(server));
  EXPECT_NE(PulseSpeaker::Open(), nullptr);
}

TEST(PipeWireSpeaker, OpensNothingWithoutPipeWireOrWhenAnotherDriverIsAskedFor) {
  PulseServer server(SoundServerKind::kPipeWire);
  ASSERT_TRUE(server.Running()) << server.Error();
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"PIPEWIRE_RUNTIME_DIR", "/no-such-folder"}, {"SDL_AUDIODRIVER", "pulseaudio"}}) {
    Settings settings = ClientSettings(server);
    for (auto& setting : settings) {
      if (setting.first == name) setting.second = value;
    }
    ScopedEnv env(settings);
    EXPECT_EQ(PipeWireSpeaker::Open(), nullptr) << name << "=" << value;
  }
  ScopedEnv env(ClientSettings(server));
  EXPECT_NE(PipeWireSpeaker::Open(), nullptr);
}

// Music made ahead of its time through each server, by the speaker the program chooses there
// (libpulse, or PipeWire's own protocol): its first tone sounds at once and each call at its
// time; a call for now silences it, dropping what the speaker held of it.
class ServerSpeakerTiming : public testing::TestWithParam<SoundServerKind> {};
INSTANTIATE_TEST_SUITE_P(Servers, ServerSpeakerTiming, testing::ValuesIn(kSoundServerKinds),
                         [](const auto& info) { return SoundServerName(info.param); });

TEST_P(ServerSpeakerTiming, MusicMadeAheadSoundsOnTimeAndACallForNowStopsIt) {
  PulseServer server(GetParam());
  ASSERT_TRUE(server.Running()) << server.Error();
  ScopedEnv env(ClientSettings(server));
  PulseRecording recording(server);
  ASSERT_TRUE(recording.Flowing());
  std::unique_ptr<Speaker> speaker = OpenSoundCard();
  ASSERT_NE(speaker, nullptr);
  if (GetParam() == SoundServerKind::kPipeWire) {
    ASSERT_NE(dynamic_cast<PipeWireSpeaker*>(speaker.get()), nullptr);
  } else {
    ASSERT_NE(dynamic_cast<PulseSpeaker*>(speaker.get()), nullptr);
  }
  ASSERT_GT(speaker->LeadNs(), 62'000'000);

  // 100 ms of one tone and 100 ms of the next, both called at once; 50 ms into the second an
  // off for now, and a stamped third tone after it that must never sound.
  const int64_t start_ns = MonotonicNs();
  speaker->Tone(FrequencyTable[79], start_ns);
  speaker->Tone(FrequencyTable[84], start_ns + 100'000'000);
  speaker->Tone(FrequencyTable[91], start_ns + 200'000'000);
  std::this_thread::sleep_until(
      std::chrono::steady_clock::time_point(std::chrono::nanoseconds(start_ns + 150'000'000)));
  const int64_t off_ns = MonotonicNs();
  speaker->Off(kSoundNow);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int64_t late_calls = LateCalls(*speaker);
  speaker.reset();
  const std::vector<float> samples = recording.Stop();

  EXPECT_EQ(late_calls, 0);
  const std::vector<heard_tune::Group> groups = {{79, 1}, {84, 1}, {91, 1}};
  const std::vector<heard_tune::Stretch> heard = heard_tune::Stretches(samples, groups);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].code, 79);
  EXPECT_EQ(heard[1].code, 84);
  // The first tone lasts its 100 ms to the change; the second is cut by the off, which the
  // server plays out within its cycle. The music itself sounds up to about 10 ms after its
  // time (where the server took up the stream, later on a loaded machine), and the cut comes
  // that much sooner after the second tone's start.
  const double first_ms = (heard[1].first - heard[0].first) * 1e3 / kSynthRateHz;
  EXPECT_NEAR(first_ms, 100.0, 1.0);
  const double second_ms = (heard[1].last - heard[1].first) * 1e3 / kSynthRateHz;
  const double off_after_ms = static_cast<double>(off_ns - start_ns - 100'000'000) / 1e6;
  EXPECT_GT(second_ms, off_after_ms - 12.0);
  EXPECT_LT(second_ms, off_after_ms + 25.0);
}

// Through PipeWire the stream rests once nothing has sounded for a while, so that an idle
// program is not woken every cycle, and the next call wakes it and is made at once.
TEST(PipeWireSpeakerTiming, RestsWhileSilentAndWakesOnTheNextCall) {
  PulseServer server(SoundServerKind::kPipeWire);
  ASSERT_TRUE(server.Running()) << server.Error();
  ScopedEnv env(ClientSettings(server));
  std::unique_ptr<PipeWireSpeaker> speaker = PipeWireSpeaker::Open();
  ASSERT_NE(speaker, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  const int64_t resting = speaker->ReadStats().cycles;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(speaker->ReadStats().cycles, resting);

  const int64_t called_ns = MonotonicNs();
  speaker->Tone(FrequencyTable[79], kSoundNow);
  while (speaker->ReadStats().calls_rendered == 0 && MonotonicNs() - called_ns < 1'000'000'000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Within a few cycles, on a loaded machine too.
  EXPECT_LT(MonotonicNs() - called_ns, 100'000'000);
  speaker->Off(kSoundNow);
}
