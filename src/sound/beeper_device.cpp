#include "sound/beeper_device.h"

#include <fcntl.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

BeeperOpening FindBeeper(const fs::path& input_folder, int console_fd, const BeeperProbe& probe) {
  std::vector<fs::path> candidates;
  const fs::path link = input_folder / kPcspkrLink;
  std::error_code error;
  if (fs::exists(link, error)) candidates.push_back(link);
  for (fs::path& node : EventNodes(input_folder)) candidates.push_back(std::move(node));

  // Why the nodes that could not be opened were refused; the pcspkr node's own reason is
  // the one that tells the user what to do.
  std::string pcspkr_refused;
  int refused = 0;
  int refused_errno = 0;
  for (const fs::path& path : candidates) {
    const int fd = OpenForWriting(path);
    if (fd < 0) {
      if (path == link) {
        pcspkr_refused = std::strerror(errno);
      } else {
        ++refused;
        refused_errno = errno;
      }
      continue;
    }
    std::optional<uint32_t> bits = probe.sound_bits(fd);
    if (bits && (*bits >> SND_TONE) & 1) {
      return {std::make_unique<BeeperSpeaker>(fd, BeeperProtocol::InputEvents, path.string()), ""};
    }
    ::close(fd);
  }

  if (console_fd >= 0 && probe.console_off(console_fd)) {
    const int fd = ::fcntl(console_fd, F_DUPFD_CLOEXEC, 0);
    if (fd >= 0)
      return {std::make_unique<BeeperSpeaker>(fd, BeeperProtocol::ConsoleIoctl, "the console"), ""};
  }

  if (!pcspkr_refused.empty()) {
    return {nullptr, "cannot write to " + link.string() + " (" + pcspkr_refused +
                         "); join the input group or give the node to your user with a udev rule"};
  }
  std::string failure = "no device under " + input_folder.string() + " sounds tones";
  if (refused > 0) {
    failure += " (" + std::to_string(refused) +
               " could not be opened for writing: " + std::strerror(refused_errno) + ")";
  } else {
    failure += " (is the pcspkr module loaded?)";
  }
  return {nullptr, failure + ", and the terminal is no Linux virtual console"};
}

BeeperOpening OpenNamedBeeper(const fs::path& path) {
  const int fd = OpenForWriting(path);
  if (fd < 0) {
    return {nullptr, "cannot write to " + path.string() + " (" + std::strerror(errno) + ")"};
  }
  return {std::make_unique<BeeperSpeaker>(fd, BeeperProtocol::InputEvents, path.string()), ""};
}
