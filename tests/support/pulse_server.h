#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// The sound servers a Linux desktop runs: PulseAudio, or PipeWire (most desktops today),
// which programs reach by its own protocol or through its PulseAudio layer. The program takes
// PipeWire's own where it can; kPipeWirePulseLayer leads it to the layer (SDL_AUDIODRIVER),
// for comparisons.
enum class SoundServerKind { kPulseAudio, kPipeWire, kPipeWirePulseLayer };
// The servers as the program reaches them: the live-sound tests run on each.
constexpr SoundServerKind kSoundServerKinds[] = {SoundServerKind::kPulseAudio,
                                                 SoundServerKind::kPipeWire};
constexpr SoundServerKind kSoundServerRoutes[] = {
    SoundServerKind::kPulseAudio, SoundServerKind::kPipeWire,
    SoundServerKind::kPipeWirePulseLayer};
constexpr bool IsPipeWire(SoundServerKind kind) { return kind != SoundServerKind::kPulseAudio; }
const char* SoundServerName(SoundServerKind kind);

// A sound server of the test's own, as people hear the program through: a null sink, which
// runs on the system clock as steadily as a sound card's crystal, reached on a private PulseAudio
// socket. Nothing of the user's is read or touched: the server has its own runtime, state and
// configuration folders, HOME, cookie and session bus, is never the user's own server and never
// starts one (autospawn off). It works for root (CI) as for a user. The samples are 48 kHz mono
// floats, as the program's speaker renders them, so nothing is resampled on the way.
// PipeWire is four processes: the graph with the null sink, its PulseAudio layer, WirePlumber
// (which links each new stream to the sink, as on a desktop) and a session bus for WirePlumber.
class PulseServer {
 public:
  explicit PulseServer(SoundServerKind kind = SoundServerKind::kPulseAudio);
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  // Whether it answers; if not, why not (the server's own words included).
  bool Running() const { return error_.empty(); }
  const std::string& Error() const { return error_; }

  // What leads a client there (PipeWire's socket, the PulseAudio socket, SDL's driver), as
  // NAME=value words.
  const std::vector<std::string>& ClientEnvironment() const { return client_environment_; }
  // The same as a shell command's beginning: "env NAME=value ... ".
  std::string EnvPrefix() const;
  // Sets them in this process, for a speaker opened here.
  void ApplyToThisProcess() const;

  const std::filesystem::path& Folder() const { return folder_; }
  SoundServerKind Kind() const { return kind_; }
  static constexpr const char* kSinkName = "tunemill";

 private:
  void StartPulseAudio(const std::vector<std::string>& environment);
  void StartPipeWire(const std::vector<std::string>& environment);

  SoundServerKind kind_;
  std::filesystem::path folder_;
  std::vector<pid_t> pids_;  // started first, ended last
  std::string error_;
  std::vector<std::string> client_environment_;
};

// The null sink's monitor recorded with parec, from when it is made to Stop.
class PulseRecording {
 public:
  // Starts parec and waits until samples flow (parec can take seconds to start); Flowing()
  // says whether they did.
  explicit PulseRecording(const PulseServer& server);
  ~PulseRecording();
  PulseRecording(const PulseRecording&) = delete;
  PulseRecording& operator=(const PulseRecording&) = delete;

  bool Flowing() const { return flowing_; }
  // Ends the recording and gives what it heard.
  std::vector<float> Stop();

 private:
  std::filesystem::path file_;
  pid_t pid_ = -1;
  bool flowing_ = false;
};
