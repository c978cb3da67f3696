#include "sound/sound_card_check.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sound/pipewire_speaker.h"
#include "sound/pulse_speaker.h"
#include "sound/quiet_stderr.h"
#include "sound/sdl_speaker.h"

namespace {

namespace fs = std::filesystem;

// The silent test stream: long enough that a server which takes the stream and never plays
// it is seen to stall, short enough that the doctor stays quick.
constexpr int kTestRateHz = 48000;
constexpr int kTestMs = 100;
constexpr int kTestWaitLimitMs = 1000;

void SDLCALL IgnoreLog(void*, int, SDL_LogPriority, const char*) {}

// The sound servers whose sockets are in the user's runtime folder: PipeWire's own, and the
// PulseAudio protocol's (PulseAudio itself, or PipeWire's PulseAudio layer beside it).
std::string ServerOnTheSockets() {
  if (const char* server = std::getenv("PULSE_SERVER"); server != nullptr && *server != '\0') {
    return std::string("the PulseAudio server named by PULSE_SERVER (") + server + ")";
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return "";
  std::error_code error;
  const bool pulse = fs::exists(fs::path(runtime) / "pulse/native", error);
  const bool pipewire = fs::exists(fs::path(runtime) / "pipewire-0", error);
  if (pulse && pipewire) return "PipeWire, through its PulseAudio layer";
  if (pulse) return "a PulseAudio server";
  if (pipewire) return "PipeWire, without its PulseAudio layer (pipewire-pulse)";
  return "";
}

class SdlAudio {
 public:
  SdlAudio() {
    SDL_LogSetOutputFunction(IgnoreLog, nullptr);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "TUNEMILL doctor");
    started_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  }
  ~SdlAudio() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  }
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  bool Started() const { return started_; }

  // Opens the default device; "" or SDL's reason why not.
  std::string Open() {
    SDL_AudioSpec wanted{};
    wanted.freq = kTestRateHz;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = 512;
    SDL_AudioSpec obtained{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    return device_ != 0 ? "" : SDL_GetError();
  }

  // Queues the silent stream and waits until the device has taken all of it.
  bool PlaySilence() {
    std::vector<int16_t> silence(kTestRateHz * kTestMs / 1000, 0);
    if (SDL_QueueAudio(device_, silence.data(),
                       static_cast<Uint32>(silence.size() * sizeof silence[0])) != 0) {
      return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    for (int waited_ms = 0; waited_ms < kTestWaitLimitMs; waited_ms += 10) {
      if (SDL_GetQueuedAudioSize(device_) == 0) return true;
      SDL_Delay(10);
    }
    return false;
  }

 private:
  bool started_ = false;
  SDL_AudioDeviceID device_ = 0;
};

}  // namespace

HostCheck CheckSoundCard() {
  HostCheck check{.name = "sound card"};
  // Where PipeWire plays, the program plays through its own protocol: one stream, made a
  // cycle at a time on a realtime thread.
  if (std::unique_ptr<PipeWireSpeaker> graph = PipeWireSpeaker::Open()) {
    const double cycle_ms = static_cast<double>(graph->CycleNs()) / 1e6;
    graph.reset();
    check.ok = true;
    char cycle[32];
    std::snprintf(cycle, sizeof cycle, "%.1f", cycle_ms);
    check.detail = std::string("PipeWire plays the program's stream through its own protocol, ") +
                   cycle + " ms a cycle";
    return check;
  }
  // Where a PulseAudio server answers, the program plays through it directly, two streams
  // that the server mixes: the short one for what answers a key, the long one for music.
  const std::string server = ServerOnTheSockets();
  if (std::unique_ptr<PulseSpeaker> pulse = PulseSpeaker::Open()) {
    pulse.reset();
    check.ok = true;
    check.detail = (server.empty() ? std::string("a sound server") : server) +
                   " answers through libpulse: key tones on a short stream, music on a long one";
    return check;
  }
  // The same buffer the program asks for, unless the user has set one.
  SdlSpeaker::AskForServerBuffer();
  const std::string buffer_ms = std::getenv("PULSE_LATENCY_MSEC");
  QuietStderr quiet;
  SdlAudio audio;
  const char* driver = audio.Started() ? SDL_GetCurrentAudioDriver() : nullptr;
  if (driver == nullptr) {
    check.detail = "SDL finds no audio driver that works here";
    check.fix = server.empty()
                    ? "start the desktop's sound server (systemctl --user start pipewire-pulse, "
                      "or pulseaudio --start), or give the user the audio group for ALSA"
                    : "SDL cannot reach " + server +
                          "; is SDL_AUDIODRIVER set to a driver this system lacks?";
    return check;
  }
  const std::string name = driver;
  if (name == "dummy" || name == "disk") {
    check.detail = "SDL's " + name + " driver plays nothing you can hear";
    check.fix = "unset SDL_AUDIODRIVER, or set it to pulseaudio, pipewire or alsa";
    return check;
  }
  check.detail = "SDL's " + name + " driver";
  if (name == "pulseaudio" || name == "pipewire") {
    check.detail += ", " + (server.empty() ? std::string("a sound server") : server) +
                    " answers, a " + buffer_ms + " ms server buffer asked for";
  } else if (!server.empty()) {
    check.detail += " (" + server + " is running, but SDL does not use it)";
  }
  if (std::string failure = audio.Open(); !failure.empty()) {
    check.detail += ", which opens no sound device (" + failure + ")";
    check.fix = server.empty() ? "start the desktop's sound server (systemctl --user start "
                                 "pipewire-pulse, or pulseaudio --start)"
                               : "see whether another program holds the sound card";
    return check;
  }
  if (!audio.PlaySilence()) {
    check.detail += "; the device opened but did not play a short silent stream";
    check.fix = "see whether another program holds the sound card, or restart the sound server";
    return check;
  }
  check.ok = true;
  check.detail += ", a silent test stream played";
  return check;
}
