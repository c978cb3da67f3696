#include "sound/beeper_device.h"

#include <fcntl.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Where udev links the pcspkr driver's node.
constexpr const char* kPcspkrLink = "by-path/platform-pcspkr-event-spkr";

// Non-blocking: a write must never hold up playback, nor the silencing in a signal handler.
int OpenForWriting(const fs::path& path) {
  return ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

// event0, event1, ... event10 in the kernel's order.
std::vector<fs::path> EventNodes(const fs::path& input_folder) {
  std::vector<std::pair<long, fs::path>> numbered;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(input_folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("event", 0) != 0 || name.size() == 5) continue;
    if (name.find_first_not_of("0123456789", 5) != std::string::npos) continue;
    numbered.emplace_back(std::stol(name.substr(5)), entry.path());
  }
  std::sort(numbered.begin(), numbered.end());
  std::vector<fs::path> nodes;
  for (auto& [number, path] : numbered) nodes.push_back(std::move(path));
  return nodes;
}

// Whether sysfs says that an input node sounds tones: its capabilities can be read by
// anyone, the node itself often only by root. The snd word is one hexadecimal number.
bool SysfsSoundsTones(const fs::path& root, const fs::path& node) {
  std::error_code error;
  const fs::path name = fs::canonical(node, error).filename();
  if (error) return false;
  std::ifstream capabilities(root / "sys/class/input" / name / "device/capabilities/snd");
  unsigned long bits = 0;
  if (!(capabilities >> std::hex >> bits)) return false;
  return (bits >> SND_TONE) & 1;
}

// The one line that says why there is no beeper, and what the user can do about it. The
// kernel makes a platform device "pcspkr" on a machine that has the PC speaker's timer
// port; the driver that binds it shows in /sys/module once loaded (or built in).
std::string WhyNoBeeper(const fs::path& root, const fs::path& input_folder,
                        const std::optional<fs::path>& refused, int refused_errno) {
  if (refused) {
    return "cannot write to " + refused->string() + " (" + std::strerror(refused_errno) +
           "): join the input group, or give the node to your user with a udev rule that adds "
           "TAG+=\"uaccess\"";
  }
  std::error_code error;
  const fs::path platform_devices = root / "sys/bus/platform/devices";
  if (!fs::is_directory(platform_devices, error)) {
    return "no device under " + input_folder.string() +
           " sounds tones (is the pcspkr module loaded?)";
  }
  if (!fs::exists(platform_devices / "pcspkr", error)) {
    return "this machine has no PC speaker (most laptops have none; use --speaker card)";
  }
  if (!fs::exists(root / "sys/module/pcspkr", error)) {
    return "the pcspkr module is not loaded (load it with: sudo modprobe pcspkr)";
  }
  return "the pcspkr module is loaded, but no device under " + input_folder.string() +
         " sounds tones";
}

}  // namespace

BeeperProbe RealBeeperProbe() {
  return {
      [](int fd) -> std::optional<uint32_t> {
        unsigned long bits[SND_MAX / (8 * sizeof(unsigned long)) + 1] = {};
        if (::ioctl(fd, EVIOCGBIT(EV_SND, sizeof bits), bits) < 0) return std::nullopt;
        return static_cast<uint32_t>(bits[0]);
      },
      [](int fd) { return ::ioctl(fd, KIOCSOUND, 0UL) == 0; },
  };
}

BeeperOpening FindBeeper(const fs::path& root, int console_fd, const BeeperProbe& probe) {
  const fs::path input_folder = root / "dev/input";
  std::vector<fs::path> candidates;
  const fs::path link = input_folder / kPcspkrLink;
  std::error_code error;
  if (fs::exists(link, error)) candidates.push_back(link);
  for (fs::path& node : EventNodes(input_folder)) candidates.push_back(std::move(node));

  // The first node that sounds tones but could not be opened, and why: most users may
  // not open any input node, so only a beeper's refusal says anything.
  std::optional<fs::path> refused;
  int refused_errno = 0;
  for (const fs::path& path : candidates) {
    const int fd = OpenForWriting(path);
    if (fd < 0) {
      const int open_errno = errno;
      if (!refused && (path == link || SysfsSoundsTones(root, path))) {
        refused = path;
        refused_errno = open_errno;
      }
      continue;
    }
    std::optional<uint32_t> bits = probe.sound_bits(fd);
    if (bits && (*bits >> SND_TONE) & 1) {
      return {std::make_unique<BeeperSpeaker>(fd, BeeperProtocol::InputEvents, path.string()), ""};
    }
    ::close(fd);
  }

  // The console's KIOCSOUND is played by the same tone devices, but it needs no right to
  // /dev/input.
  if (console_fd >= 0 && probe.console_off(console_fd)) {
    const int fd = ::fcntl(console_fd, F_DUPFD_CLOEXEC, 0);
    if (fd >= 0)
      return {std::make_unique<BeeperSpeaker>(fd, BeeperProtocol::ConsoleIoctl, "the console"), ""};
  }
  return {nullptr, WhyNoBeeper(root, input_folder, refused, refused_errno)};
}

BeeperOpening OpenNamedBeeper(const fs::path& path) {
  const int fd = OpenForWriting(path);
  if (fd < 0) {
    return {nullptr, "cannot write to " + path.string() + " (" + std::strerror(errno) + ")"};
  }
  return {std::make_unique<BeeperSpeaker>(fd, BeeperProtocol::InputEvents, path.string()), ""};
}
