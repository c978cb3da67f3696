#include "keyport/evdev_key_port.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// How often the reader looks up to see whether it should stop, in ms.
constexpr int kStopCheckMs = 5;

// The grey keys, which the PC sends behind an E0 prefix with the second byte given here.
struct GreyKey {
  uint16_t linux_code;
  uint8_t make_code;
};
constexpr std::array<GreyKey, 14> kGreyKeys = {{
    {KEY_KPENTER, 28},
    {KEY_RIGHTCTRL, 29},
    {KEY_KPSLASH, 53},
    {KEY_RIGHTALT, 56},
    {KEY_HOME, 71},
    {KEY_UP, 72},
    {KEY_PAGEUP, 73},
    {KEY_LEFT, 75},
    {KEY_RIGHT, 77},
    {KEY_END, 79},
    {KEY_DOWN, 80},
    {KEY_PAGEDOWN, 81},
    {KEY_INSERT, 82},
    {KEY_DELETE, 83},
}};
static_assert(KEY_ESC == 1 && KEY_SPACE == 57 && KEY_F12 == 88 && KEY_102ND == 86);

std::optional<uint8_t> MakeCodeOf(uint16_t code) {
  // 84 and 85 are no PC keys; 86 is the extra key of ISO keyboards, as on the PC.
  if ((code >= 1 && code <= 83) || (code >= 86 && code <= 88)) return static_cast<uint8_t>(code);
  for (const GreyKey& key : kGreyKeys) {
    if (key.linux_code == code) return key.make_code;
  }
  return std::nullopt;
}

bool SessionIsLocal() {
  for (const char* name : {"SSH_CONNECTION", "SSH_CLIENT", "SSH_TTY"}) {
    if (std::getenv(name) != nullptr) return false;
  }
  return true;
}

bool HasBit(const unsigned long* bits, int bit) {
  constexpr int kBitsPerLong = 8 * sizeof(unsigned long);
  return (bits[bit / kBitsPerLong] >> (bit % kBitsPerLong)) & 1;
}

// A device that has the keys a piano player needs, not a mouse or a power button.
bool IsKeyboard(int fd) {
  unsigned long keys[KEY_MAX / (8 * sizeof(unsigned long)) + 1] = {};
  if (ioctl(fd, EVIOCGBIT(EV_KEY, sizeof keys), keys) < 0) return false;
  for (int key : {KEY_ESC, KEY_Q, KEY_A, KEY_Z, KEY_SPACE}) {
    if (!HasBit(keys, key)) return false;
  }
  return true;
}

std::vector<int> OpenKeyboards() {
  std::vector<int> devices;
  DIR* folder = opendir("/dev/input");
  if (folder == nullptr) return devices;
  while (dirent* entry = readdir(folder)) {
    if (std::strncmp(entry->d_name, "event", 5) != 0) continue;
    std::string path = std::string("/dev/input/") + entry->d_name;
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // The kernel stamps events on CLOCK_REALTIME unless told otherwise; a realtime stamp
    // would move with every change of the wall clock.
    int clock_id = CLOCK_MONOTONIC;
    if (IsKeyboard(fd) && ioctl(fd, EVIOCSCLOCKID, &clock_id) == 0) {
      devices.push_back(fd);
    } else {
      ::close(fd);
    }
  }
  closedir(folder);
  return devices;
}

}  // namespace

std::optional<uint8_t> EvdevPortByte(uint16_t type, uint16_t code, int32_t value) {
  if (type != EV_KEY) return std::nullopt;
  std::optional<uint8_t> make_code = MakeCodeOf(code);
  if (!make_code) return std::nullopt;
  switch (value) {
    case 0:
      return static_cast<uint8_t>(*make_code + 128);
    case 1:
    case 2:
      return make_code;
    default:
      return std::nullopt;
  }
}

bool PumpEvdevEvents(int fd, PortTimeline& timeline) {
  for (;;) {
    std::array<input_event, 64> events;
    ssize_t count = ::read(fd, events.data(), sizeof events);
    if (count < 0) return errno == EAGAIN || errno == EINTR;
    if (count == 0) return false;
    for (size_t i = 0; i < static_cast<size_t>(count) / sizeof(input_event); ++i) {
      const input_event& event = events[i];
      if (auto byte = EvdevPortByte(event.type, event.code, event.value)) {
        timeline.Push(EvdevEventNs(event.input_event_sec, event.input_event_usec), *byte);
      }
    }
    if (static_cast<size_t>(count) < sizeof events) return true;
  }
}

bool EvdevKeyPort::Start(PortTimeline& timeline) {
  if (!SessionIsLocal()) return false;
  devices_ = OpenKeyboards();
  if (devices_.empty()) return false;
  reader_.Start([this, &timeline] { Run(timeline); });
  return true;
}

void EvdevKeyPort::Stop() {
  if (!reader_.Stop()) return;
  for (int fd : devices_) ::close(fd);
  devices_.clear();
}

void EvdevKeyPort::Run(PortTimeline& timeline) {
  while (reader_.Running()) {
    std::vector<pollfd> requests;
    for (int fd : devices_) requests.push_back({fd, POLLIN, 0});
    requests.push_back({terminal_fd_, POLLIN, 0});
    if (::poll(requests.data(), requests.size(), kStopCheckMs) <= 0) continue;
    for (size_t i = 0; i + 1 < requests.size(); ++i) {
      // A keyboard unplugged during the recording is simply no longer heard.
      if (requests[i].revents != 0 && !PumpEvdevEvents(requests[i].fd, timeline)) {
        ::close(devices_[i]);
        devices_[i] = -1;
      }
    }
    std::erase_if(devices_, [](int fd) { return fd < 0; });
    // The same keys reach the terminal: they are not kept, as the BIOS buffer was emptied.
    if (requests.back().revents != 0) tcflush(terminal_fd_, TCIFLUSH);
  }
}
