#include "support/pulse_server.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Starting the server and parec's first samples take seconds on a loaded machine.
constexpr auto kServerStartLimit = std::chrono::seconds(20);
constexpr auto kRecordingStartLimit = std::chrono::seconds(30);
// A tenth of a second of samples in the file: parec is under way.
constexpr std::uintmax_t kFlowingBytes = 4800 * sizeof(float);

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs argv with exactly `environment`, its output to `out` and its errors to `err`.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const std::filesystem::path& out, const std::filesystem::path& err) {
  // Everything the child needs is made before the fork: a test may run threads of its own.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (const std::string& setting : environment) env.push_back(const_cast<char*>(setting.c_str()));
  env.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // A test that crashes or is killed takes its server and parec with it.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(127);
  const int null_in = open("/dev/null", O_RDONLY);
  const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (null_in < 0 || out_fd < 0 || err_fd < 0) _exit(127);
  dup2(null_in, STDIN_FILENO);
  dup2(out_fd, STDOUT_FILENO);
  dup2(err_fd, STDERR_FILENO);
  // Nothing of the test's own descriptors or blocked signals goes with it.
  for (int fd = 3; fd < 1024; ++fd) close(fd);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execvpe(args[0], args.data(), env.data());
  _exit(127);
}

// Ends a child: asked with `signal` first, killed if it takes longer than a few seconds.
void End(pid_t pid, int signal) {
  if (pid <= 0) return;
  kill(pid, signal);
  const auto limit = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < limit) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

bool Answers(const std::filesystem::path& socket_path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

std::string PathVariable() {
  const char* path = std::getenv("PATH");
  return std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin");
}

}  // namespace

const char* SoundServerName(SoundServerKind kind) {
  switch (kind) {
    case SoundServerKind::kPulseAudio:
      return "PulseAudio";
    case SoundServerKind::kPipeWire:
      return "PipeWire";
    case SoundServerKind::kPipeWirePulseLayer:
      return "PipeWirePulseLayer";
  }
  return "";
}

namespace {

// The graph: a null sink and the driver that clocks it when nothing else does, without the
// system's devices; access for every client, as a desktop session grants it.
constexpr const char* kPipeWireGraph = R"(context.properties = {
    core.daemon = true
    core.name = pipewire-0
    default.clock.rate = 48000
    default.clock.allowed-rates = [ 48000 ]
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.* = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-rt args = { nice.level = -11 } flags = [ ifexists nofail ] }
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
    { name = libpipewire-module-access }
    { name = libpipewire-module-profiler }
]
context.objects = [
    { factory = metadata args = { metadata.name = default } }
    { factory = spa-node-factory
      args = { factory.name = support.node.driver node.name = Dummy-Driver
               node.group = pipewire.dummy priority.driver = 20000 } }
    { factory = adapter
      args = { factory.name = support.null-audio-sink node.name = tunemill
               node.description = tunemill media.class = Audio/Sink
               audio.format = F32 audio.rate = 48000 audio.channels = 1
               audio.position = [ MONO ] object.linger = true
               monitor.channel-volumes = true } }
]
)";

// Its PulseAudio layer, as pipewire-pulse runs it, on the private socket.
std::string PipeWirePulseLayer(const std::filesystem::path& socket_path) {
  return R"(context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.* = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-rt args = { nice.level = -11 } flags = [ ifexists nofail ] }
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-protocol-pulse
      args = { server.address = [ "unix:)" +
         socket_path.string() + R"(" ] } }
]
)";
}

// WirePlumber without the machine's devices: only the graph's own sink.
constexpr const char* kWirePlumberNoDevices =
    "alsa_monitor.enabled = false\n"
    "v4l2_monitor.enabled = false\n"
    "libcamera_monitor.enabled = false\n";

// Runs argv to its end with `environment`; what it printed.
std::string Output(const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment,
                   const std::filesystem::path& folder) {
  const std::filesystem::path out = folder / "output.txt";
  const pid_t pid = Spawn(argv, environment, out, folder / "output-errors.txt");
  waitpid(pid, nullptr, 0);
  return ReadFile(out);
}

}  // namespace

PulseServer::PulseServer(SoundServerKind kind) : kind_(kind) {
  std::string pattern = (std::filesystem::temp_directory_path() / "tunemill-pulse-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    error_ = "no folder for the audio server";
    return;
  }
  folder_ = pattern;
  const std::filesystem::path runtime = folder_ / "runtime";
  for (const char* name : {"runtime", "state", "home", "config"}) {
    std::filesystem::create_directory(folder_ / name);
    std::filesystem::permissions(folder_ / name, std::filesystem::perms::owner_all);
  }
  const std::filesystem::path socket_path = runtime / "native";
  const std::filesystem::path cookie = folder_ / "cookie";
  std::ofstream(folder_ / "client.conf") << "autospawn = no\n";
  std::ofstream(cookie, std::ios::binary) << std::string(256, 'T');

  // A clean environment: no DISPLAY, and a session bus of its own (PipeWire's) or one that
  // cannot be reached (PulseAudio's), so that the server announces itself nowhere.
  const std::vector<std::string> server_environment = {
      PathVariable(),
      "LANG=C",
      "HOME=" + (folder_ / "home").string(),
      "XDG_RUNTIME_DIR=" + runtime.string(),
      "PIPEWIRE_RUNTIME_DIR=" + runtime.string(),
      "XDG_CONFIG_HOME=" + (folder_ / "config").string(),
      "XDG_STATE_HOME=" + (folder_ / "state").string(),
      "PULSE_RUNTIME_PATH=" + runtime.string(),
      "PULSE_STATE_PATH=" + (folder_ / "state").string(),
      "PULSE_CONFIG=" + (folder_ / "daemon.conf").string(),
      "PULSE_CLIENTCONFIG=" + (folder_ / "client.conf").string(),
      "DBUS_SESSION_BUS_ADDRESS=" + (IsPipeWire(kind)
                                         ? "unix:path=" + (runtime / "bus").string()
                                         : std::string("disabled:")),
  };
  client_environment_ = {
      "PULSE_SERVER=unix:" + socket_path.string(),
      "PULSE_CLIENTCONFIG=" + (folder_ / "client.conf").string(),
      "PULSE_COOKIE=" + cookie.string(),
      // PipeWire's own socket is looked for in the private folder only: with PulseAudio
      // there is none there.
      "PIPEWIRE_RUNTIME_DIR=" + runtime.string(),
      std::string("SDL_AUDIODRIVER=") +
          (kind == SoundServerKind::kPipeWire ? "pipewire" : "pulseaudio"),
  };
  if (IsPipeWire(kind)) {
    StartPipeWire(server_environment);
  } else {
    StartPulseAudio(server_environment);
  }
  if (!error_.empty()) return;

  const std::filesystem::path log = folder_ / "server.log";
  const auto limit = Clock::now() + kServerStartLimit;
  std::vector<std::string> pactl_environment = client_environment_;
  pactl_environment.push_back(PathVariable());
  pactl_environment.push_back("HOME=" + (folder_ / "home").string());
  // PipeWire's layer answers before WirePlumber has made the null sink the default one.
  const auto ready = [&] {
    if (!Answers(socket_path)) return false;
    return kind == SoundServerKind::kPulseAudio ||
           Output({"pactl", "get-default-sink"}, pactl_environment, folder_) ==
               std::string(kSinkName) + "\n";
  };
  while (!ready()) {
    for (pid_t& pid : pids_) {
      if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == pid) {
        pid = -1;
        error_ = std::string(SoundServerName(kind)) + " did not start: " + ReadFile(log);
        return;
      }
    }
    if (Clock::now() > limit) {
      error_ = std::string(SoundServerName(kind)) + " did not answer: " + ReadFile(log);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void PulseServer::StartPulseAudio(const std::vector<std::string>& environment) {
  const std::filesystem::path socket_path = folder_ / "runtime" / "native";
  // Its own settings, in place of the system's daemon.conf and client.conf.
  std::ofstream(folder_ / "daemon.conf") << "default-sample-format = float32le\n"
                                            "default-sample-rate = 48000\n"
                                            "default-sample-channels = 1\n";
  // -n: none of the system's default.pa; only the two modules given. As root pulseaudio
  // warns that it is meant for --system, which would be the machine's shared server.
  pids_.push_back(
      Spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "--log-target=stderr",
             std::string("--load=module-null-sink sink_name=") + kSinkName +
                 " rate=48000 channels=1 format=float32le",
             "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_path.string() +
                 " auth-cookie=" + (folder_ / "cookie").string()},
            environment, "/dev/null", folder_ / "server.log"));
}

void PulseServer::StartPipeWire(const std::vector<std::string>& environment) {
  const std::filesystem::path runtime = folder_ / "runtime";
  const std::filesystem::path log = folder_ / "server.log";
  std::ofstream(folder_ / "graph.conf") << kPipeWireGraph;
  std::ofstream(folder_ / "pulse-layer.conf") << PipeWirePulseLayer(runtime / "native");
  for (const char* part : {"main.lua.d", "bluetooth.lua.d"}) {
    std::filesystem::create_directories(folder_ / "config" / "wireplumber" / part);
  }
  std::ofstream(folder_ / "config" / "wireplumber" / "main.lua.d" / "51-tunemill.lua")
      << kWirePlumberNoDevices;
  std::ofstream(folder_ / "config" / "wireplumber" / "bluetooth.lua.d" / "51-tunemill.lua")
      << "bluez_monitor.enabled = false\n";
  const auto wait_for = [&](const std::filesystem::path& socket_path) {
    const auto limit = Clock::now() + kServerStartLimit;
    while (!Answers(socket_path)) {
      if (Clock::now() > limit || waitpid(pids_.back(), nullptr, WNOHANG) == pids_.back()) {
        error_ = "PipeWire did not start: " + ReadFile(log);
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  };
  // WirePlumber will not run without a session bus.
  pids_.push_back(Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                         "--address=unix:path=" + (runtime / "bus").string()},
                        environment, "/dev/null", log));
  if (!wait_for(runtime / "bus")) return;
  pids_.push_back(
      Spawn({"pipewire", "-c", (folder_ / "graph.conf").string()}, environment, "/dev/null", log));
  if (!wait_for(runtime / "pipewire-0")) return;
  pids_.push_back(Spawn({"pipewire", "-c", (folder_ / "pulse-layer.conf").string()}, environment,
                        "/dev/null", log));
  pids_.push_back(Spawn({"wireplumber"}, environment, "/dev/null", log));
}

PulseServer::~PulseServer() {
  for (auto pid = pids_.rbegin(); pid != pids_.rend(); ++pid) End(*pid, SIGTERM);
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

std::string PulseServer::EnvPrefix() const {
  std::string prefix = "env ";
  // The folder comes from mkdtemp under the temporary folder: no quoting is needed.
  for (const std::string& setting : client_environment_) prefix += setting + " ";
  return prefix;
}

void PulseServer::ApplyToThisProcess() const {
  for (const std::string& setting : client_environment_) {
    const size_t equals = setting.find('=');
    setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
  }
}

PulseRecording::PulseRecording(const PulseServer& server) {
  static int recordings = 0;
  file_ = server.Folder() / ("recording-" + std::to_string(recordings++) + ".raw");
  std::vector<std::string> environment = server.ClientEnvironment();
  environment.push_back(PathVariable());
  environment.push_back("HOME=" + (server.Folder() / "home").string());
  // Short fragments; on PipeWire, which runs its whole graph at the shortest cycle a stream asks
  // for, long enough to leave that cycle to the program (10.7 ms).
  const char* fragment = IsPipeWire(server.Kind()) ? "--latency-msec=25" : "--latency-msec=10";
  pid_ = Spawn({"parec", std::string("--device=") + PulseServer::kSinkName + ".monitor", "--raw",
                "--format=float32le", "--rate=48000", "--channels=1", fragment},
               environment, file_, server.Folder() / "parec.log");
  // A recorder held up by a loaded machine loses samples, which would show as a broken tone:
  // where the system allows it (root, an rtprio limit), parec keeps up at a realtime priority.
  sched_param param{};
  param.sched_priority = 6;
  sched_setscheduler(pid_, SCHED_RR, &param);
  const auto limit = Clock::now() + kRecordingStartLimit;
  while (Clock::now() < limit) {
    std::error_code missing;
    const std::uintmax_t size = std::filesystem::file_size(file_, missing);
    if (!missing && size >= kFlowingBytes) {
      flowing_ = true;
      return;
    }
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

PulseRecording::~PulseRecording() { Stop(); }

std::vector<float> PulseRecording::Stop() {
  End(pid_, SIGINT);
  pid_ = -1;
  const std::string bytes = ReadFile(file_);
  std::error_code ignored;
  std::filesystem::remove(file_, ignored);
  std::vector<float> samples(bytes.size() / sizeof(float));
  // Nothing to copy on a second Stop (the destructor's): memcpy takes no null pointer.
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}
